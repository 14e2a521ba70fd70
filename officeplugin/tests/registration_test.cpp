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

// Relative to HKEY_CLASSES_ROOT, like every key passed to KeyExists.
const std::string kClassKey = std::string("CLSID\\") + office_test::kClsidText;
// Belongs to the scanner category and not to this class, so it has to outlive an unregistration.
const char kCategoryKey[] = "Component Categories\\{56FFCC30-D398-11D0-B2AE-00A0C908FA49}";

// Any failure to open the key counts as absent, so a false answer does not tell a missing key from
// one that may not be read.
bool KeyExists(const std::string& key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  RegCloseKey(opened);
  return true;
}

// Every key and value below HKCR\`key` as text ("<missing>" when absent), to
// compare the system's entries before and after.
std::string KeySnapshot(HKEY parent, const std::string& key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(parent, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return "<missing>";
  std::string text = "[" + key + "]";
  char name[256];
  BYTE data[1024];
  for (DWORD i = 0;; ++i) {
    // Set anew in every round, because each call replaces the buffer sizes with the lengths it
    // found; the next, longer name would otherwise be refused.
    DWORD name_size = sizeof(name), data_size = sizeof(data), type = 0;
    if (RegEnumValueA(opened, i, name, &name_size, nullptr, &type, data, &data_size) != ERROR_SUCCESS) break;
    // The type number and the raw bytes both go into the text, so a value that changes only its
    // type still makes two snapshots differ.
    text += std::string(" ") + name + "=" + std::to_string(type) + ":" +
            std::string(reinterpret_cast<char*>(data), data_size);
  }
  for (DWORD i = 0;; ++i) {
    DWORD name_size = sizeof(name);
    if (RegEnumKeyExA(opened, i, name, &name_size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    // The open key becomes the parent, so the name just read is enough to reach the subkey. Every
    // level appends its own text, and the whole tree ends up in one comparable string.
    text += "\n" + KeySnapshot(opened, name);
  }
  RegCloseKey(opened);
  return text;
}

std::string ModulePath() {
  // Finds the DLL only while it is loaded and does not load it. With a null handle the next call
  // would give the test program's own path, so the caller has to hold the library.
  HMODULE module = GetModuleHandleA(office_test::kPluginDll);
  char path[MAX_PATH] = {};
  GetModuleFileNameA(module, path, MAX_PATH);
  return path;
}

// Gives each test an initialised COM apartment and leaves the plug-in unregistered. The
// unregistration also runs after a failed test, and comes before CoUninitialize because COM must
// still be available to it.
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
  // CallPluginExport has already freed the DLL, and ModulePath in the table below needs it in
  // memory.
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
    // These entries are keys whose presence is the whole point, so no value is read from them.
    if (c.value == "*") {
      EXPECT_TRUE(KeyExists(c.key)) << c.key;
    } else {
      EXPECT_TRUE(kov_test::ReadRegistryText(HKEY_CLASSES_ROOT, c.key, c.name, &value))
          << c.key << " " << c.name;
      // Letter case is ignored because paths and GUID texts may be written either way and still
      // mean the same thing.
      EXPECT_STRCASEEQ(c.value.c_str(), value.c_str()) << c.key << " " << c.name;
    }
  }
  FreeLibrary(plugin);
}

TEST_F(Registration, CreatedByProgIdAndClsidAndFoundByCategory) {
  ASSERT_EQ(S_OK, office_test::CallPluginExport("DllRegisterServer"));
  CLSID by_prog_id = {};
  // The name without a version has to lead to the same class as the versioned one checked next;
  // the first goes through the plain key, the second through the key ending in ".1".
  ASSERT_EQ(S_OK, CLSIDFromProgID(L"VnDocGuard.KOfficeAntiVirus", &by_prog_id));
  EXPECT_TRUE(IsEqualCLSID(kov::kClsidKOfficeAntiVirus, by_prog_id));
  ASSERT_EQ(S_OK, CLSIDFromProgID(L"VnDocGuard.KOfficeAntiVirus.1", &by_prog_id));
  EXPECT_TRUE(IsEqualCLSID(kov::kClsidKOfficeAntiVirus, by_prog_id));

  // The last row uses the category's id as an interface id: the scanner category and
  // IOfficeAntiVirus share one GUID.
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
  // IUnknown is the one interface an aggregating caller may ask for, so the refusal can only be
  // about the outer object and not about the requested interface.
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
  // A required count of -1 turns off the filter on required categories, so classes are listed
  // whatever they demand of their host.
  ASSERT_EQ(S_OK, categories->EnumClassesOfCategories(1, &wanted, static_cast<ULONG>(-1), nullptr, &classes));
  bool found = false;
  CLSID clsid;
  // Other scanners on the machine may be in the list too, so the test looks for its own class
  // among them and does not expect it to be the only one.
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
  // Index -1 asks for the library's own name and description, not for one of its types.
  ASSERT_EQ(S_OK, library->GetDocumentation(-1, &name, &doc, nullptr, nullptr));
  EXPECT_STREQ(L"VNDOCGUARDLib", name);
  EXPECT_STREQ(L"VnDocGuard 1.0 Type Library", doc);
  SysFreeString(name);
  SysFreeString(doc);

  // A dual interface is listed as TKIND_DISPATCH in a type library, and the dual flag tells it
  // from a pure dispatch interface. That is why the flag is checked below for that row only.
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
    // The attributes belong to the type info that handed them out, so they go back before it is
    // released.
    info->ReleaseTypeAttr(attributes);
    BSTR text = nullptr;
    // MEMBERID_NIL asks for the description of the type itself, where other ids would name one of
    // its members.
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
  // The object's own type description must be that of its interface, so a script host calling by
  // name sees the methods the library declares.
  EXPECT_TRUE(IsEqualGUID(kov::kIidIKOfficeAntiVirus, attributes->guid));
  info->ReleaseTypeAttr(attributes);
  info->Release();
  dispatch->Release();
}

TEST_F(Registration, UnregisterRemovesTheClassAndKeepsTheCategory) {
  ASSERT_EQ(S_OK, office_test::CallPluginExport("DllRegisterServer"));
  ASSERT_EQ(S_OK, office_test::CallPluginExport("DllUnregisterServer"));
  // "CLSID" is the parent shared by all classes of the system and the category key serves other
  // scanners, so both must survive while the plug-in's own keys go.
  const struct {
    std::string key;
    bool kept;
  } cases[] = {{"VnDocGuard.KOfficeAntiVirus.1", false},
               {"VnDocGuard.KOfficeAntiVirus", false},
               {kClassKey, false},
               {"CLSID", true},
               {kCategoryKey, true}};
  for (const auto& c : cases) EXPECT_EQ(c.kept, KeyExists(c.key)) << c.key;
  // Loading by id looks the library up in the registry, so failure here shows that its
  // registration went along with the class.
  ITypeLib* library = nullptr;
  EXPECT_NE(S_OK, LoadRegTypeLib(kov::kLibidVnDocGuard, 1, 0, LOCALE_NEUTRAL, &library));
  if (library) library->Release();
  // Registering again after an unregister works.
  EXPECT_EQ(S_OK, office_test::CallPluginExport("DllRegisterServer"));
  EXPECT_TRUE(KeyExists(kClassKey));
}

// The two keys belong to IDispatch and IUnknown, on which all of COM relies. A library that
// carried its own copies could overwrite them when registered and take them away when
// unregistered, so they are compared at three moments.
TEST_F(Registration, BaseInterfacesComeFromTheSystemAndTheirKeysStayAsTheyWere) {
  const std::string system_keys[] = {"Interface\\{00020400-0000-0000-C000-000000000046}",
                                     "Interface\\{00000000-0000-0000-C000-000000000046}"};
  std::string before[2], registered[2], unregistered[2];
  for (int i = 0; i < 2; ++i) before[i] = KeySnapshot(HKEY_CLASSES_ROOT, system_keys[i]);
  ASSERT_EQ(S_OK, office_test::CallPluginExport("DllRegisterServer"));
  for (int i = 0; i < 2; ++i) registered[i] = KeySnapshot(HKEY_CLASSES_ROOT, system_keys[i]);

  // The library holds its own interface and class only; the interface's
  // base is stdole2's IDispatch.
  ITypeLib* library = nullptr;
  ASSERT_EQ(S_OK, LoadRegTypeLib(kov::kLibidVnDocGuard, 1, 0, LOCALE_NEUTRAL, &library));
  EXPECT_EQ(2u, library->GetTypeInfoCount());
  ITypeInfo* own = nullptr;
  // Not finding IDispatch here proves that the library refers to the system's interface and does
  // not define one itself.
  EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, library->GetTypeInfoOfGuid(IID_IDispatch, &own));
  ASSERT_EQ(S_OK, library->GetTypeInfoOfGuid(kov::kIidIKOfficeAntiVirus, &own));
  HREFTYPE base_reference = 0;
  ITypeInfo* base = nullptr;
  ITypeLib* base_library = nullptr;
  UINT index = 0;
  // Follows the inheritance: reference 0 is the first base, which is resolved to its type info and
  // from there to the library that contains it. The library may differ from the plug-in's own, and
  // that is the point being tested.
  ASSERT_EQ(S_OK, own->GetRefTypeOfImplType(0, &base_reference));
  ASSERT_EQ(S_OK, own->GetRefTypeInfo(base_reference, &base));
  ASSERT_EQ(S_OK, base->GetContainingTypeLib(&base_library, &index));
  TLIBATTR* base_attributes = nullptr;
  ASSERT_EQ(S_OK, base_library->GetLibAttr(&base_attributes));
  // The well-known id of stdole2, the system's library for the OLE Automation types.
  const GUID stdole2 = {0x00020430, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  EXPECT_TRUE(IsEqualGUID(stdole2, base_attributes->guid)) << "the base interface is not stdole2's";
  TYPEATTR* base_type = nullptr;
  ASSERT_EQ(S_OK, base->GetTypeAttr(&base_type));
  EXPECT_TRUE(IsEqualGUID(IID_IDispatch, base_type->guid));
  base->ReleaseTypeAttr(base_type);
  base_library->ReleaseTLibAttr(base_attributes);
  base_library->Release();
  base->Release();
  own->Release();
  library->Release();

  ASSERT_EQ(S_OK, office_test::CallPluginExport("DllUnregisterServer"));
  for (int i = 0; i < 2; ++i) unregistered[i] = KeySnapshot(HKEY_CLASSES_ROOT, system_keys[i]);
  // Compared only after both steps, so the message tells whether registering or unregistering
  // changed a key.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(before[i], registered[i]) << system_keys[i] << " changed by registration";
    EXPECT_EQ(before[i], unregistered[i]) << system_keys[i] << " changed by unregistration";
  }
}

TEST_F(Registration, FailuresAreReportedAndAHalfRegistrationIsRemoved) {
  // The registered type library's file is gone: its registration cannot be
  // removed, and unregistering says so.
  ASSERT_EQ(S_OK, office_test::CallPluginExport("DllRegisterServer"));
  // The path below the library's id is version, language and platform. The platform follows the
  // pointer size, since a 64-bit plug-in registers under win64 and a 32-bit one under win32.
  const std::string library_key = std::string("TypeLib\\{9F1C4E2A-7B3D-4A86-B5E0-1D8C6F2A4B97}\\1.0\\0\\") +
                                  (sizeof(void*) == 8 ? "win64" : "win32");
  std::string registered_path;
  // Kept so the entry can be put back; without the right path the next unregistration would fail
  // as well.
  ASSERT_TRUE(kov_test::ReadRegistryText(HKEY_CLASSES_ROOT, library_key, "", &registered_path));
  ASSERT_TRUE(kov_test::SetRegistryText(HKEY_CLASSES_ROOT, library_key, "", "C:\\missing\\VnDocGuard.dll"));
  EXPECT_TRUE(FAILED(office_test::CallPluginExport("DllUnregisterServer")));
  ASSERT_TRUE(kov_test::SetRegistryText(HKEY_CLASSES_ROOT, library_key, "", registered_path));
  EXPECT_EQ(S_OK, office_test::CallPluginExport("DllUnregisterServer"));
  EXPECT_FALSE(KeyExists(kClassKey));
  // A second unregistration finds no keys and must still succeed, so an uninstaller may repeat it.
  EXPECT_EQ(S_OK, office_test::CallPluginExport("DllUnregisterServer")) << "nothing left to remove";

  // A volatile key where the script wants a lasting one below it: the
  // registration fails half-way and removes the keys it wrote before.
  HKEY blocker = nullptr;
  // The unregistration above has removed this key, so it is really created here. An existing key
  // would just be opened and stay a lasting one, and the registration would not fail.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, "VnDocGuard.KOfficeAntiVirus", 0, nullptr,
                                           REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &blocker, nullptr));
  RegCloseKey(blocker);
  EXPECT_TRUE(FAILED(office_test::CallPluginExport("DllRegisterServer")));
  // The versioned name is expected among the keys written before the failure, and the others must
  // not exist either. The blocking key is left out of the list because the test made it.
  const std::string written[] = {"VnDocGuard.KOfficeAntiVirus.1", "VnDocGuard.KOfficeAntiVirus\\CLSID",
                                 kClassKey};
  for (const auto& key : written) EXPECT_FALSE(KeyExists(key)) << key << " left by a failed registration";
  ITypeLib* library = nullptr;
  EXPECT_NE(S_OK, LoadRegTypeLib(kov::kLibidVnDocGuard, 1, 0, LOCALE_NEUTRAL, &library));
  if (library) library->Release();
  // Closing the handle does not remove a volatile key; it would stay until the system restarts and
  // block the registration that follows.
  RegDeleteKeyA(HKEY_CLASSES_ROOT, "VnDocGuard.KOfficeAntiVirus");
  EXPECT_EQ(S_OK, office_test::CallPluginExport("DllRegisterServer"));
  EXPECT_TRUE(KeyExists(kClassKey));
}

TEST_F(Registration, CanUnloadNowOnlyWithoutObjectsOrLocks) {
  // Held for the whole test, so the object and lock counts live on from one call to the next. A
  // library unloaded in between would start again from zero.
  HMODULE plugin = LoadLibraryA(office_test::kPluginDll);
  ASSERT_NE(nullptr, plugin);
  auto can_unload = reinterpret_cast<HRESULT(__stdcall*)()>(
      reinterpret_cast<void*>(GetProcAddress(plugin, "DllCanUnloadNow")));
  auto get_class = reinterpret_cast<HRESULT(__stdcall*)(REFCLSID, REFIID, void**)>(
      reinterpret_cast<void*>(GetProcAddress(plugin, "DllGetClassObject")));
  ASSERT_TRUE(can_unload && get_class);
  EXPECT_EQ(S_OK, can_unload()) << "nothing alive yet";

  IClassFactory* factory = nullptr;
  // An interface id stands in for a class the plug-in does not know. The refusal must name the
  // class as unavailable, and the factory pointer is free for the real request below.
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
            get_class(IID_IDispatch, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
  ASSERT_EQ(S_OK,
            get_class(kov::kClsidKOfficeAntiVirus, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
  IUnknown* object = nullptr;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)));
  EXPECT_EQ(S_FALSE, can_unload()) << "an object lives";
  object->Release();
  EXPECT_EQ(S_OK, can_unload()) << "the object is gone";
  // Refused at zero, so the count stays there: the next lock makes it 1 and unloading is denied,
  // and the unlock after it brings it back to 0. Had it dropped to -1, that lock would only reach
  // 0 and the plug-in could be unloaded while locked.
  EXPECT_EQ(E_UNEXPECTED, factory->LockServer(FALSE)) << "an unlock without a lock";
  EXPECT_EQ(S_OK, can_unload()) << "an unmatched unlock changes nothing";
  EXPECT_EQ(S_OK, factory->LockServer(TRUE));
  EXPECT_EQ(S_FALSE, can_unload()) << "locked (the count did not go below zero before)";
  EXPECT_EQ(S_OK, factory->LockServer(FALSE));
  EXPECT_EQ(S_OK, can_unload()) << "unlocked";
  // The class object counts its references; they do not hold the module.
  ULONG held = factory->AddRef();
  EXPECT_EQ(held - 1, factory->Release());
  EXPECT_EQ(S_OK, can_unload());
  // The last reference goes before the library is freed, because Release itself runs code inside
  // the plug-in.
  factory->Release();
  FreeLibrary(plugin);
}

}  // namespace
