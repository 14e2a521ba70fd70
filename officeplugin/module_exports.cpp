// VnDocGuard.dll's exports: the four entry points of an in-process COM server.
#include <windows.h>
#include <ole2.h>
#include <comcat.h>

#include <new>
#include <string>

#include "kov/debug_log.h"
#include "office_antivirus.h"
#include "office_antivirus_ids.h"
#include "registry_script.h"
#include "vndocguard_resource.h"

const kov::LogProfile kov::kLogProfile = kov::kVnDocGuardLogProfile;

namespace {

std::wstring ModulePathW() {
  wchar_t path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(kov::g_module, path, MAX_PATH);
  return (length == 0 || length >= MAX_PATH) ? std::wstring() : std::wstring(path, length);
}

std::string ModulePathA() {
  char path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(kov::g_module, path, MAX_PATH);
  return (length == 0 || length >= MAX_PATH) ? std::string() : std::string(path, length);
}

// The class enters CATID_MSOfficeAntiVirus, where Office looks for scanners.
HRESULT RegisterCategory() {
  ICatRegister* categories = nullptr;
  HRESULT result = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_ICatRegister, reinterpret_cast<void**>(&categories));
  if (FAILED(result)) return result;
  CATEGORYINFO info = {};
  info.catid = kov::kCatidOfficeAntiVirus;
  info.lcid = 0x409;
  lstrcpynW(info.szDescription, L"Microsoft Office Antivirus", 128);
  result = categories->RegisterCategories(1, &info);
  CATID catid = kov::kCatidOfficeAntiVirus;
  if (SUCCEEDED(result))
    result = categories->RegisterClassImplCategories(kov::kClsidKOfficeAntiVirus, 1, &catid);
  categories->Release();
  return result;
}

// Runs `work` with COM initialised on this thread (regsvr32 does not).
template <class Work>
HRESULT WithCom(Work work) {
  HRESULT initialised = CoInitialize(nullptr);
  HRESULT result = work();
  if (SUCCEEDED(initialised)) CoUninitialize();
  return result;
}

// Removes the keys, the type library's registration and the class's
// category entry; the first failure decides the answer. A type library that
// is not registered (no path recorded) is left alone.
HRESULT UnregisterServer() {
  std::string script = kov::ResourceText(kov::g_module, "REGISTRY", IDR_REGISTRY);
  HRESULT result = kov::UnregisterScript(script, ModulePathA());
  const SYSKIND system = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
  BSTR registered = nullptr;
  if (SUCCEEDED(QueryPathOfRegTypeLib(kov::kLibidVnDocGuard, 1, 0, LOCALE_NEUTRAL, &registered))) {
    SysFreeString(registered);
    HRESULT library = UnRegisterTypeLib(kov::kLibidVnDocGuard, 1, 0, LOCALE_NEUTRAL, system);
    if (SUCCEEDED(result) && FAILED(library)) result = library;
  }
  return result;
}

// Writes the keys, registers the type library and enters the class in the
// category; a failure on the way removes what was written before it.
HRESULT RegisterServer() {
  std::string script = kov::ResourceText(kov::g_module, "REGISTRY", IDR_REGISTRY);
  HRESULT result = kov::RegisterScript(script, ModulePathA());
  if (SUCCEEDED(result)) {
    std::wstring path = ModulePathW();
    ITypeLib* library = nullptr;
    result = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library);
    if (SUCCEEDED(result)) {
      result = RegisterTypeLib(library, const_cast<OLECHAR*>(path.c_str()), nullptr);
      library->Release();
    }
  }
  if (SUCCEEDED(result)) result = RegisterCategory();
  if (FAILED(result)) UnregisterServer();
  return result;
}

// What an export answers for a C++ exception of its own: none may reach the
// caller (regsvr32, an installer, COM).
template <class Work>
HRESULT Guarded(Work work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    kov::g_module = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

extern "C" HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  return Guarded([&] { return kov::GetClassObject(clsid, iid, out); });
}

extern "C" HRESULT __stdcall DllCanUnloadNow() { return kov::LiveObjectsAndLocks() == 0 ? S_OK : S_FALSE; }

extern "C" HRESULT __stdcall DllRegisterServer() {
  return Guarded([] { return WithCom(RegisterServer); });
}

extern "C" HRESULT __stdcall DllUnregisterServer() {
  return Guarded([] { return WithCom(UnregisterServer); });
}
