// What the scan middle layer's tests share: a callback that records every
// call and answers as told, and a fixture with a product folder, engine
// settings for a clamd and one whole scan through VNAPPMGR.DLL.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config_store.h"
#include "kov/appmgr.h"
#include "kov/quarantine_store.h"
#include "kov/scan_session.h"
#include "kov_test/temp_dir.h"
#include "scan_samples.h"

namespace kov {

// One callback call as the test saw it.
struct Call {
  char op;  // 'S' OnScanFile, 'V' OnVirusFound, 'R' OnScanResult, 'B' OnBackupFailed
  uint16_t kind;
  std::string object;
  uint32_t virus_id;
  uint16_t field;
};

inline std::string Sequence(const std::vector<Call>& calls) {
  std::string text;
  for (const Call& call : calls) text += call.op + std::to_string(call.kind) + " ";
  return text;
}

class RecordingCallback : public IVNScanCallback {
 public:
  int virus_answer = kReactIgnore;
  int clean_failed_answer = kReactIgnore;
  std::function<int()> backup_answer = [] { return kReactIgnore; };
  std::vector<Call> calls;

  int __stdcall OnScanFile(VNScanEvent* event) override { return Record('S', event, 0); }
  int __stdcall OnVirusFound(VNScanEvent* event) override { return Record('V', event, virus_answer); }
  int __stdcall OnScanResult(VNScanEvent* event) override {
    return Record('R', event, event->result->result_kind == kScanEventCleanFailed ? clean_failed_answer : 0);
  }
  int __stdcall OnReserved4(VNScanEvent*) override { return 0; }
  int __stdcall OnBackupFailed(VNScanEvent* event) override { return Record('B', event, backup_answer()); }
  int __stdcall OnReserved6(VNScanEvent*) override { return 0; }
  int __stdcall OnReserved7(VNScanEvent*) override { return 0; }
  int __stdcall OnReserved8(VNScanEvent*) override { return 1; }
  void __stdcall Destroy() override {}

 private:
  int Record(char op, VNScanEvent* event, int answer) {
    EXPECT_EQ(sizeof(VNScanEvent), event->size);
    EXPECT_NE(nullptr, event->container);
    calls.push_back(
        {op, event->result->result_kind, event->object, event->result->virus_id, event->result->virus_field});
    return answer;
  }
};

class ScanMiddleLayerTest : public ::testing::Test {
 protected:
  // The clamd the tests scan with; by default the one of the fixture "clamd".
  virtual int EnginePort() { return kov_test::FixtureClamdPort(); }

  void SetUp() override {
    port_ = EnginePort();
    ASSERT_NE(0, port_) << "no clamd from the test fixture (scripts/clamd.sh)";
    quarantine_ = product_.DataFile("Quarantine");
    log_file_ = product_.DataFile("scan.log");
    kov_test::WriteEngineSettings(product_.DataDir(), port_, quarantine_, log_file_);
    ASSERT_EQ(kCfgOk, ConfigStore::Replace(product_.DataFile("VnConfig.cfg"), ConfigTree()));
  }

  // One whole scan of `paths` (UTF-16 targets, as the Office plug-in hands them).
  int Scan(const std::vector<std::wstring>& paths, RecordingCallback* callback, int* started = nullptr) {
    ScanSession session;
    std::string why;
    IVNScanMiddle* middle = session.Open(nullptr, product_.DataFile("VnConfig.cfg"), 0x400E, &why);
    EXPECT_NE(nullptr, middle) << why;
    if (!middle) return 0;
    int ready = middle->ScanStart(0, kVirusLibraryTag, 0);
    if (started) *started = ready;
    if (!ready) return 0;
    EXPECT_EQ(1, middle->SetScanCallback(callback));
    std::vector<VNScanTarget> targets;
    for (const std::wstring& path : paths)
      targets.push_back({1, 1, static_cast<uint32_t>((path.size() + 1) * sizeof(wchar_t)), path.c_str()});
    int result = middle->ScanTargets(targets.data(), static_cast<uint32_t>(targets.size()));
    middle->ScanFinish();
    return result;
  }

  size_t QuarantineCount() { return QuarantineStore(quarantine_).List().size(); }

  kov_test::ProductFolders product_;
  kov_test::TempDir files_;
  int port_ = 0;
  std::string quarantine_, log_file_;
};

}  // namespace kov
