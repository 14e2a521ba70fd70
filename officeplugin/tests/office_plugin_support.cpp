// IID_IOfficeAntiVirus is defined here (the import libraries lack it).
#include <windows.h>
#include <ole2.h>
#include <initguid.h>

#include "office_plugin_support.h"

namespace office_test {

std::string ConfigText(const OfficeSettings& s) {
  auto number = [](int value) { return std::to_string(value); };
  // Each bracketed line opens a node and the lines below it are its items. The switched-off list
  // is put between the quotes as it stands, so it must not contain a quote itself.
  return "[1 3]\n3 = text \"Ostrel VnConfig 1\"\n[0xFFFFFFFF 2]\n"
         "[0xFFFFFFFF 2 2]\n2 = text \"" +
         s.switched_off +
         "\"\n"
         "[0xFFFFFFFF 2 3]\n97 = int 0\n[0xFFFFFFFF 2 4]\n2 = text \"\"\n"
         "[0x400E]\n3 = int " +
         number(s.monitor_on) + "\n9 = int " + number(s.office_on) + "\n10 = int " + number(s.virus) +
         "\n11 = int " + number(s.kill_fail) + "\n109 = int " + number(s.backup_fail) +
         "\n4 = text \"Office\"\n[0x4001 2]\n33 = int " + number(s.log_on) + "\n";
}

HRESULT CallPluginExport(const char* name) {
  // Loaded and freed within the call, so a caller that needs the DLL afterwards must load it
  // itself.
  HMODULE library = LoadLibraryA(kPluginDll);
  if (!library) return E_NOTIMPL;
  auto call = reinterpret_cast<HRESULT(__stdcall*)()>(reinterpret_cast<void*>(GetProcAddress(library, name)));
  HRESULT result = call ? call() : E_NOTIMPL;
  FreeLibrary(library);
  return result;
}

ScanThread::ScanThread(const std::wstring& path, bool file_path) : path_(path), file_path_(file_path) {
  // Starting the thread comes last, because Run uses the members through `this` from its first
  // moment.
  thread_ = CreateThread(nullptr, 0, Run, this, 0, &id_);
}

ScanThread::~ScanThread() {
  // Run writes its result into this object, so the thread has to finish before the members go
  // away.
  Wait();
  if (thread_) CloseHandle(thread_);
}

HRESULT ScanThread::Wait(DWORD wait_ms) {
  if (!thread_) return E_FAIL;
  // The result is read only once the thread has ended, which is why it needs no lock.
  return WaitForSingleObject(thread_, wait_ms) == WAIT_OBJECT_0 ? result_ : E_ABORT;
}

DWORD WINAPI ScanThread::Run(void* self) {
  auto* scan = static_cast<ScanThread*>(self);
  CoInitialize(nullptr);
  CLSID clsid = {};
  wchar_t clsid_text[64] = {};
  MultiByteToWideChar(CP_ACP, 0, kClsidText, -1, clsid_text, 64);
  CLSIDFromString(clsid_text, &clsid);
  IOfficeAntiVirus* scanner = nullptr;
  HRESULT result = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOfficeAntiVirus,
                                    reinterpret_cast<void**>(&scanner));
  if (SUCCEEDED(result)) {
    MSOAVINFO info = {};
    info.cbsize = sizeof(info);
    info.fPath = scan->file_path_ ? 1 : 0;
    info.u.pwzFullPath = &scan->path_[0];
    info.pwzHostName = const_cast<wchar_t*>(L"Microsoft Word");
    result = scanner->Scan(&info);
    scanner->Release();
  } else {
    result = E_UNEXPECTED;  // not registered: no answer Scan itself gives
  }
  // Stored before the thread ends, since Wait reads it right after that.
  scan->result_ = result;
  CoUninitialize();
  return 0;
}

HRESULT ScanNow(const std::wstring& path) { return ScanThread(path).Wait(); }

}  // namespace office_test
