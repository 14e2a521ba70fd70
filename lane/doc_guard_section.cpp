// VnDocGuard.dll as Office's COM client reaches it: DllGetClassObject for the
// class, the class object's CreateInstance, the two interfaces of the object
// and DllCanUnloadNow, all stdcall by COM's rule; then Scan with Office's
// MSOAVINFO records as 32-bit code lays them out. The lane has no engine:
// every document answers S_OK.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>

// An anti-virus vendor's view of the header: the interface, not Office's exports.
#define AVVENDOR
#include <msoav.h>

#include <string>

#include "kov/library_export.h"
#include "kov/win_handles.h"
#include "office_antivirus_ids.h"

namespace lane {
namespace {

// On 32-bit x86 a stdcall function pops its own arguments, so these types must name the
// convention; a cdecl call would leave the stack pointer wrong after a call with arguments.
typedef HRESULT(__stdcall* GetClassObjectFn)(REFCLSID clsid, REFIID iid, void** out);
typedef HRESULT(__stdcall* CanUnloadNowFn)();

TEST(LaneDocGuard, ClassObjectMakesTheScannerWithBothInterfaces) {
  kov::ScopedLibrary library(::LoadLibraryA("VnDocGuard.dll"));
  auto get_class = kov::GetExport<GetClassObjectFn>(library.Get(), "DllGetClassObject");
  auto can_unload = kov::GetExport<CanUnloadNowFn>(library.Get(), "DllCanUnloadNow");
  ASSERT_TRUE(get_class && can_unload);
  IClassFactory* factory = nullptr;
  // An interface id passed as the class id must be refused, before the class's own id is tried.
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
            get_class(kov::kIidIKOfficeAntiVirus, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
  ASSERT_EQ(S_OK,
            get_class(kov::kClsidKOfficeAntiVirus, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
  ASSERT_NE(nullptr, factory);
  // IOfficeAntiVirus's IID is the Office anti-virus category's id.
  IOfficeAntiVirus* scanner = nullptr;
  EXPECT_EQ(S_OK,
            factory->CreateInstance(nullptr, kov::kCatidOfficeAntiVirus, reinterpret_cast<void**>(&scanner)));
  // The factory is released first, so the S_FALSE below is owed to the scanner alone.
  factory->Release();
  ASSERT_NE(nullptr, scanner);
  EXPECT_EQ(S_FALSE, can_unload()) << "an object lives";

  kov::IKOfficeAntiVirus* dual = nullptr;
  ASSERT_EQ(S_OK, scanner->QueryInterface(kov::kIidIKOfficeAntiVirus, reinterpret_cast<void**>(&dual)));
  ASSERT_NE(nullptr, dual);
  IUnknown* through_scanner = nullptr;
  IUnknown* through_dual = nullptr;
  ASSERT_EQ(S_OK, scanner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&through_scanner)));
  ASSERT_EQ(S_OK, dual->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&through_dual)));
  // COM's identity rule: asking any interface of one object for IUnknown must give the same
  // pointer.
  EXPECT_EQ(through_scanner, through_dual) << "one object behind both interfaces";
  through_scanner->Release();
  through_dual->Release();
  // The pointer starts non-null so that the null check proves the refused QueryInterface cleared
  // it.
  void* none = &none;
  EXPECT_EQ(E_NOINTERFACE, scanner->QueryInterface(IID_IClassFactory, &none));
  EXPECT_EQ(nullptr, none);

  // The dual interface answers from the type library built into the module.
  UINT count = 0;
  EXPECT_EQ(S_OK, dual->GetTypeInfoCount(&count));
  EXPECT_EQ(1u, count);
  ITypeInfo* info = nullptr;
  ASSERT_EQ(S_OK, dual->GetTypeInfo(0, 0, &info));
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&attributes));
  EXPECT_TRUE(IsEqualIID(attributes->guid, kov::kIidIKOfficeAntiVirus));
  // The attributes belong to the type info, so they are handed back before it is released.
  info->ReleaseTypeAttr(attributes);
  info->Release();

  // The references so far: CreateInstance makes 1, the dual interface 2, the two IUnknown pointers
  // 4, and their releases bring it back to 2. Both interfaces share the count, so this release
  // returns 1 and the scanner's returns 0.
  EXPECT_EQ(1u, dual->Release());
  EXPECT_EQ(S_FALSE, can_unload()) << "the scanner is still held";
  EXPECT_EQ(0u, scanner->Release());
  EXPECT_EQ(S_OK, can_unload()) << "no object lives";
}

TEST(LaneDocGuard, ScanAnswersOfficeWithoutAnEngine) {
  kov::ScopedLibrary library(::LoadLibraryA("VnDocGuard.dll"));
  auto get_class = kov::GetExport<GetClassObjectFn>(library.Get(), "DllGetClassObject");
  ASSERT_NE(nullptr, get_class);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(S_OK,
            get_class(kov::kClsidKOfficeAntiVirus, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
  IOfficeAntiVirus* scanner = nullptr;
  ASSERT_EQ(S_OK,
            factory->CreateInstance(nullptr, kov::kCatidOfficeAntiVirus, reinterpret_cast<void**>(&scanner)));
  factory->Release();

  wchar_t folder[MAX_PATH] = {};
  ASSERT_NE(0u, GetTempPathW(MAX_PATH, folder));
  // GetTempPathW ends the folder with a backslash, so file names are appended directly.
  std::wstring document = std::wstring(folder) + L"lane-document.doc";
  HANDLE file = CreateFileW(document.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  DWORD written = 0;
  // Eleven bytes are the text without its terminator. The handle, opened with no sharing, is
  // closed before Scan so that it cannot keep another open of the document from succeeding.
  WriteFile(file, "Dear reader", 11, &written, nullptr);
  CloseHandle(file);
  std::wstring normal = std::wstring(folder) + L"NORMAL.DOT";
  IStorage* storage = nullptr;  // an embedded document, handed over as a storage
  // With no name given, a temporary file backs the storage, and STGM_DELETEONRELEASE removes it
  // when the storage is released at the end.
  ASSERT_EQ(S_OK, StgCreateDocfile(nullptr,
                                   STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_DELETEONRELEASE,
                                   0, &storage));

  const struct {
    const char* name;
    const std::wstring* path;
    bool file_path;
  } cases[] = {
      {"the template NORMAL.DOT is never scanned", &normal, true},
      {"a storage (fPath clear) is not scanned", &document, false},
      {"a document, no engine", &document, true},
  };
  for (const auto& c : cases) {
    // Each row gets a writable copy; pwzFullPath points into it, so it has to live until Scan
    // returns.
    std::wstring path = *c.path;
    MSOAVINFO info = {};
    info.cbsize = sizeof(info);
    // fPath tells the scanner which union member is valid, so the flag and the member must be set
    // together.
    info.fPath = c.file_path ? 1 : 0;
    if (c.file_path)
      info.u.pwzFullPath = &path[0];
    else
      info.u.lpstg = storage;
    info.pwzHostName = const_cast<wchar_t*>(L"Microsoft Word");
    EXPECT_EQ(S_OK, scanner->Scan(&info)) << c.name;
  }
  // Zero shows that none of the three Scan calls left a reference on the scanner.
  EXPECT_EQ(0u, scanner->Release());
  storage->Release();
  DeleteFileW(document.c_str());
}

}  // namespace
}  // namespace lane
