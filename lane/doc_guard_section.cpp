// VnDocGuard.dll as Office's COM client reaches it: DllGetClassObject for the
// class, the class object's CreateInstance, the two interfaces of the object
// and DllCanUnloadNow, all stdcall by COM's rule. No scan: the lane has no
// engine.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>

// An anti-virus vendor's view of the header: the interface, not Office's exports.
#define AVVENDOR
#include <msoav.h>

#include "kov/library_export.h"
#include "kov/win_handles.h"
#include "office_antivirus_ids.h"

namespace lane {
namespace {

typedef HRESULT(__stdcall* GetClassObjectFn)(REFCLSID clsid, REFIID iid, void** out);
typedef HRESULT(__stdcall* CanUnloadNowFn)();

TEST(LaneDocGuard, ClassObjectMakesTheScannerWithBothInterfaces) {
  kov::ScopedLibrary library(::LoadLibraryA("VnDocGuard.dll"));
  auto get_class = kov::GetExport<GetClassObjectFn>(library.Get(), "DllGetClassObject");
  auto can_unload = kov::GetExport<CanUnloadNowFn>(library.Get(), "DllCanUnloadNow");
  ASSERT_TRUE(get_class && can_unload);
  IClassFactory* factory = nullptr;
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
            get_class(kov::kIidIKOfficeAntiVirus, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
  ASSERT_EQ(S_OK,
            get_class(kov::kClsidKOfficeAntiVirus, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
  ASSERT_NE(nullptr, factory);
  // IOfficeAntiVirus's IID is the Office anti-virus category's id.
  IOfficeAntiVirus* scanner = nullptr;
  EXPECT_EQ(S_OK,
            factory->CreateInstance(nullptr, kov::kCatidOfficeAntiVirus, reinterpret_cast<void**>(&scanner)));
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
  EXPECT_EQ(through_scanner, through_dual) << "one object behind both interfaces";
  through_scanner->Release();
  through_dual->Release();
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
  info->ReleaseTypeAttr(attributes);
  info->Release();

  EXPECT_EQ(1u, dual->Release());
  EXPECT_EQ(S_FALSE, can_unload()) << "the scanner is still held";
  EXPECT_EQ(0u, scanner->Release());
  EXPECT_EQ(S_OK, can_unload()) << "no object lives";
}

}  // namespace
}  // namespace lane
