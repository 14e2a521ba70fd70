// The plug-in as a COM server: registration keys, creation by ProgID and
// CLSID, the type library, unregistration and DllCanUnloadNow.
#include <gtest/gtest.h>
#include <windows.h>
#include <ole2.h>
#include <comcat.h>

#include <string>

#include "kov_test/registry_keys.h"
#include "office_antivirus_ids.h"
#include "office_plugin_support.h"

namespace {

const std::string kClassKey = std::string("CLSID\\") + office_test::kClsidText;
const char kCategoryKey[] = "Component Categories\\{56FFCC30-D398-11D0-B2AE-00A0C908FA49}";

bool KeyExists(const std::string& key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  RegCloseKey(opened);
  return true;
}

std::string ModulePath() {
  HMODULE module = GetModuleHandleA(office_test::kPluginDll);
  char path[MAX_PATH] = {};
  GetModuleFileNameA(module, path, MAX_PATH);
  return path;
}

class Registration : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override {
    office_test::CallPluginExport("DllUnregisterServer");
    CoUninitialize();
  }
};

TEST_F(Registration, KeysAfterRegisterServer) {
  ASSERT_EQ(S_OK, office_test::CallPluginExport("DllRegisterServer"));
  HMODULE plugin = LoadLibraryA(office_test::kPluginDll);  // for its path
  ASSERT_NE(nullptr, plugin);
  const std::string cls = kClassKey;
  const struct {
    std::string key, name, value;  // value "*": exists, any value
  } cases[] = {
      {"VnDocGuard.KOfficeAntiVirus.1", "", "KOfficeAntiVirus Class"},
      {"VnDocGuard.KOfficeAntiVirus.1\\CLSID", "", office_test::kClsidText},
      {"VnDocGuard.KOfficeAntiVirus", "", "KOfficeAntiVirus Class"},
      {"VnDocGuard.KOfficeAntiVirus\\CLSID", "", office_test::kClsidText},
      {"VnDocGuard.KOfficeAntiVirus\\CurVer", "", "VnDocGuard.KOfficeAntiVirus.1"},
      {cls, "", "KOfficeAntiVirus Class"},
      {cls + "\\ProgID", "", "VnDocGuard.KOfficeAntiVirus.1"},
      {cls + "\\VersionIndependentProgID", "", "VnDocGuard.KOfficeAntiVirus"},
      {cls + "\\InprocServer32", "", ModulePath()},
      {cls + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {cls + "\\TypeLib", "", "{9F1C4E2A-7B3D-4A86-B5E0-1D8C6F2A4B97}"},
      {cls + "\\Programmable", "", "*"},
      {cls + "\\Implemented Categories\\{56FFCC30-D398-11D0-B2AE-00A0C908FA49}", "", "*"},
      {kCategoryKey, "", "*"},
  };
  for (const auto& c : cases) {
    std::string value;
    if (c.value == "*") {
      EXPECT_TRUE(KeyExists(c.key)) << c.key;
    } else {
      EXPECT_TRUE(kov_test::ReadRegistryText(HKEY_CLASSES_ROOT, c.key, c.name, &value))
          << c.key << " " << c.name;
      EXPECT_STRCASEEQ(c.value.c_str(), value.c_str()) << c.key << " " << c.name;
    }
  }
  FreeLibrary(plugin);
}

TEST_F(Registration, CreatedByProgIdAndClsidAndFoundByCategory) {
  ASSERT_EQ(S_OK, office_test::CallPluginExport("DllRegisterServer"));
  CLSID by_prog_id = {};
  ASSERT_EQ(S_OK, CLSIDFromProgID(L"VnDocGuard.KOfficeAntiVirus", &by_prog_id));
  EXPECT_TRUE(IsEqualCLSID(kov::kClsidKOfficeAntiVirus, by_prog_id));
  ASSERT_EQ(S_OK, CLSIDFromProgID(L"VnDocGuard.KOfficeAntiVirus.1", &by_prog_id));
  EXPECT_TRUE(IsEqualCLSID(kov::kClsidKOfficeAntiVirus, by_prog_id));

  const struct {
    const char* name;
    const IID* iid;
  } interfaces[] = {{"IUnknown", &IID_IUnknown},
                    {"IDispatch", &IID_IDispatch},
                    {"IKOfficeAntiVirus", &kov::kIidIKOfficeAntiVirus},
                    {"IOfficeAntiVirus", &kov::kCatidOfficeAntiVirus}};
  for (const auto& i : interfaces) {
    IUnknown* object = nullptr;
    EXPECT_EQ(S_OK, CoCreateInstance(by_prog_id, nullptr, CLSCTX_INPROC_SERVER, *i.iid,
                                     reinterpret_cast<void**>(&object)))
        << i.name;
    if (object) object->Release();
  }
  IUnknown* aggregated = nullptr;
  IUnknown* outer = reinterpret_cast<IUnknown*>(&by_prog_id);  // never called: refused first
  EXPECT_EQ(CLASS_E_NOAGGREGATION, CoCreateInstance(kov::kClsidKOfficeAntiVirus, outer, CLSCTX_INPROC_SERVER,
                                                    IID_IUnknown, reinterpret_cast<void**>(&aggregated)));

  // Office's way to find scanners.
  ICatInformation* categories = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ICatInformation, reinterpret_cast<void**>(&categories)));
  CATID wanted = kov::kCatidOfficeAntiVirus;
  IEnumCLSID* classes = nullptr;
  ASSERT_EQ(S_OK, categories->EnumClassesOfCategories(1, &wanted, static_cast<ULONG>(-1), nullptr, &classes));
  bool found = false;
  CLSID clsid;
  while (classes->Next(1, &clsid, nullptr) == S_OK)
    found = found || IsEqualCLSID(clsid, kov::kClsidKOfficeAntiVirus);
  classes->Release();
  categories->Release();
  EXPECT_TRUE(found) << "the class is not in CATID_MSOfficeAntiVirus";
}

TEST_F(Registration, TypeLibraryDescribesCoclassAndDualInterface) {
  ASSERT_EQ(S_OK, office_test::CallPluginExport("DllRegisterServer"));
  ITypeLib* library = nullptr;
  ASSERT_EQ(S_OK, LoadRegTypeLib(kov::kLibidVnDocGuard, 1, 0, LOCALE_NEUTRAL, &library));
  BSTR name = nullptr, doc = nullptr;
  ASSERT_EQ(S_OK, library->GetDocumentation(-1, &name, &doc, nullptr, nullptr));
  EXPECT_STREQ(L"VNDOCGUARDLib", name);
  EXPECT_STREQ(L"VnDocGuard 1.0 Type Library", doc);
  SysFreeString(name);
  SysFreeString(doc);

  const struct {
    const char* what;
    const GUID* guid;
    TYPEKIND kind;
    const wchar_t* doc;
  } cases[] = {{"coclass", &kov::kClsidKOfficeAntiVirus, TKIND_COCLASS, L"KOfficeAntiVirus Class"},
               {"interface", &kov::kIidIKOfficeAntiVirus, TKIND_DISPATCH, L"IKOfficeAntiVirus Interface"}};
  for (const auto& c : cases) {
    ITypeInfo* info = nullptr;
    ASSERT_EQ(S_OK, library->GetTypeInfoOfGuid(*c.guid, &info)) << c.what;
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(S_OK, info->GetTypeAttr(&attributes)) << c.what;
    EXPECT_EQ(c.kind, attributes->typekind) << c.what;
    if (c.kind == TKIND_DISPATCH) {
      EXPECT_NE(0, attributes->wTypeFlags & TYPEFLAG_FDUAL) << c.what;
    }
    info->ReleaseTypeAttr(attributes);
    BSTR text = nullptr;
    ASSERT_EQ(S_OK, info->GetDocumentation(MEMBERID_NIL, nullptr, &text, nullptr, nullptr)) << c.what;
    EXPECT_STREQ(c.doc, text) << c.what;
    SysFreeString(text);
    info->Release();
  }
  library->Release();

  // The object answers IDispatch from the same description.
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(kov::kClsidKOfficeAntiVirus, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   reinterpret_cast<void**>(&dispatch)));
  UINT count = 0;
  EXPECT_EQ(S_OK, dispatch->GetTypeInfoCount(&count));
  EXPECT_EQ(1u, count);
  ITypeInfo* info = nullptr;
  ASSERT_EQ(S_OK, dispatch->GetTypeInfo(0, 0, &info));
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&attributes));
  EXPECT_TRUE(IsEqualGUID(kov::kIidIKOfficeAntiVirus, attributes->guid));
  info->ReleaseTypeAttr(attributes);
  info->Release();
  dispatch->Release();
}

TEST_F(Registration, UnregisterRemovesTheClassAndKeepsTheCategory) {
  ASSERT_EQ(S_OK, office_test::CallPluginExport("DllRegisterServer"));
  ASSERT_EQ(S_OK, office_test::CallPluginExport("DllUnregisterServer"));
  const struct {
    std::string key;
    bool kept;
  } cases[] = {{"VnDocGuard.KOfficeAntiVirus.1", false},
               {"VnDocGuard.KOfficeAntiVirus", false},
               {kClassKey, false},
               {"CLSID", true},
               {kCategoryKey, true}};
  for (const auto& c : cases) EXPECT_EQ(c.kept, KeyExists(c.key)) << c.key;
  ITypeLib* library = nullptr;
  EXPECT_NE(S_OK, LoadRegTypeLib(kov::kLibidVnDocGuard, 1, 0, LOCALE_NEUTRAL, &library));
  if (library) library->Release();
  // Registering again after an unregister works.
  EXPECT_EQ(S_OK, office_test::CallPluginExport("DllRegisterServer"));
  EXPECT_TRUE(KeyExists(kClassKey));
}

TEST_F(Registration, CanUnloadNowOnlyWithoutObjectsOrLocks) {
  HMODULE plugin = LoadLibraryA(office_test::kPluginDll);
  ASSERT_NE(nullptr, plugin);
  auto can_unload = reinterpret_cast<HRESULT(__stdcall*)()>(
      reinterpret_cast<void*>(GetProcAddress(plugin, "DllCanUnloadNow")));
  auto get_class = reinterpret_cast<HRESULT(__stdcall*)(REFCLSID, REFIID, void**)>(
      reinterpret_cast<void*>(GetProcAddress(plugin, "DllGetClassObject")));
  ASSERT_TRUE(can_unload && get_class);
  EXPECT_EQ(S_OK, can_unload()) << "nothing alive yet";

  IClassFactory* factory = nullptr;
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
            get_class(IID_IDispatch, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
  ASSERT_EQ(S_OK,
            get_class(kov::kClsidKOfficeAntiVirus, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
  IUnknown* object = nullptr;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)));
  EXPECT_EQ(S_FALSE, can_unload()) << "an object lives";
  object->Release();
  EXPECT_EQ(S_OK, can_unload()) << "the object is gone";
  factory->LockServer(TRUE);
  EXPECT_EQ(S_FALSE, can_unload()) << "locked";
  factory->LockServer(FALSE);
  EXPECT_EQ(S_OK, can_unload()) << "unlocked";
  factory->Release();
  FreeLibrary(plugin);
}

}  // namespace
