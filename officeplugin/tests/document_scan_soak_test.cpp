// Office keeps the plug-in for days and calls Scan for every document it
// opens; each call loads and unloads the configuration manager, the common
// library, the hub client and the log library. Thousands of calls in one
// process must leave its TLS slots, handles and memory as they were.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "config_store.h"
#include "config_text.h"
#include "kov/appmgr.h"
#include "kov/wide_text.h"
#include "kov_test/process_resources.h"
#include "kov_test/temp_dir.h"
#include "office_plugin_support.h"
#include "scan_samples.h"

namespace {

constexpr int kScans = 2000;
constexpr int kWarmUpScans = 20;  // the heaps and Wine's caches settle first
constexpr int kInfectedEvery = 250;
constexpr DWORD kHandleSlack = 8;
// Half a KB a call. Each library loaded once took 73 KB (about 300 KB a
// call); a guarded static in a per-call library kept about 0.6 KB a load
// (1.25 KB a call in all). Under Wine about 128 KB in all is seen now.
constexpr size_t kMemorySlack = 1024 * 1024;

HRESULT Scan(IOfficeAntiVirus* scanner, std::wstring path) {
  MSOAVINFO info = {};
  info.cbsize = sizeof(info);
  info.fPath = 1;
  info.u.pwzFullPath = &path[0];
  info.pwzHostName = const_cast<wchar_t*>(L"Microsoft Word");
  return scanner->Scan(&info);
}

TEST(DocumentScanSoak, ThousandsOfScansKeepTlsSlotsHandlesAndMemory) {
  int port = kov_test::FixtureClamdPort();
  ASSERT_NE(0, port) << "no clamd from the test fixture (scripts/clamd.sh)";
  kov_test::ProductFolders product;
  kov_test::TempDir temp;
  kov_test::WriteEngineSettings(product.DataDir(), port, product.DataFile("Quarantine"),
                                product.DataFile("debug.log"));
  office_test::OfficeSettings settings;
  settings.virus = 3;  // ignore: the infected document stays and answers E_FAIL
  settings.kill_fail = 3;
  kov::ConfigTree tree;
  std::string error;
  ASSERT_TRUE(kov::ParseConfigText(office_test::ConfigText(settings), &tree, &error)) << error;
  ASSERT_EQ(kov::kCfgOk, kov::ConfigStore::Replace(product.DataFile("VnConfig.cfg"), tree));
  std::wstring clean = kov::ToWide(temp.File("letter.doc"));
  std::wstring infected = kov::ToWide(temp.File("eicar.doc"));
  ASSERT_TRUE(kov_test::WriteFileText(temp.File("letter.doc"), "Dear reader"));
  ASSERT_TRUE(kov_test::WriteFileText(temp.File("eicar.doc"), kov_test::EicarBytes()));

  ASSERT_EQ(S_OK, office_test::CallPluginExport("DllRegisterServer"));
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  IOfficeAntiVirus* scanner = nullptr;
  CLSID clsid = {};
  CLSIDFromString(kov::ToWide(office_test::kClsidText).c_str(), &clsid);
  ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOfficeAntiVirus,
                                   reinterpret_cast<void**>(&scanner)));
  for (int i = 0; i < kWarmUpScans; ++i) ASSERT_EQ(S_OK, Scan(scanner, clean)) << "warm-up scan " << i;

  kov_test::ProcessResources before = kov_test::ReadProcessResources();
  int clean_answers = 0, virus_answers = 0;
  for (int i = 1; i <= kScans; ++i) {
    // Now and then a virus shows that the engine still scans.
    bool virus = i % kInfectedEvery == 0;
    HRESULT answer = Scan(scanner, virus ? infected : clean);
    if (answer == (virus ? E_FAIL : S_OK)) {
      ++(virus ? virus_answers : clean_answers);
    } else {
      ADD_FAILURE() << "scan " << i << " answered 0x" << std::hex << answer;
      break;
    }
  }
  kov_test::ProcessResources after = kov_test::ReadProcessResources();
  scanner->Release();
  CoUninitialize();
  office_test::CallPluginExport("DllUnregisterServer");

  EXPECT_EQ(kScans - kScans / kInfectedEvery, clean_answers);
  EXPECT_EQ(kScans / kInfectedEvery, virus_answers);
  std::string change = kov_test::Describe(before, after);
  EXPECT_EQ(before.first_free_tls_slot, after.first_free_tls_slot) << change;
  EXPECT_LE(after.handles, before.handles + kHandleSlack) << change;
  EXPECT_LE(after.first_free_handle, before.first_free_handle + kHandleSlack * 4) << change;
  EXPECT_LE(after.committed_private_bytes, before.committed_private_bytes + kMemorySlack) << change;
  printf("%d scans: %s\n", kScans, change.c_str());
}

}  // namespace
