// The callback the scan middle layer calls, fed with synthetic events: its
// answers without a question, its counters (the summary record's virus and
// removed fields, Scan's answer) and the log records it writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kov/appmgr.h"
#include "kov/vnlog.h"
#include "scan_callback.h"
#include "scan_rules.h"

namespace {

// The texts are held as strings rather than pointers, so a test can compare them after the
// callback has returned and its own buffers are gone.
struct Record {
  uint32_t virus_id, virus_field, event_type;
  std::string folder, file_name;
};

class RecordingLog : public kov::IVnLog {
 public:
  // Checks the module on each call, so a wrong one fails whichever test caused the write. The last
  // argument is dropped unchecked. Both texts must be non-null, because a std::string is built
  // from each of them.
  int __stdcall WriteEventRecord(uint32_t virus_id, uint32_t virus_field, uint32_t event_type,
                                 const char* folder, const char* file_name, uint32_t module,
                                 uint32_t) override {
    EXPECT_EQ(kov::kLogModuleOffice, module);
    records.push_back({virus_id, virus_field, event_type, folder, file_name});
    return 1;
  }
  // ADD_FAILURE marks the test as failed but lets it run on, so the checks after an unexpected
  // summary are still reported.
  int __stdcall WriteSummaryRecord(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {
    ADD_FAILURE() << "the callback writes no summary";
    return 1;
  }
  std::vector<Record> records;
};

// One synthetic event: the object, the result (absent: a null result) and the no-question flag.
struct Event {
  kov::VNScanResult result;
  bool has_result;
  int no_question;
};

// The returned record points into *event and at the object text, so both must outlive it. With
// has_result false the result pointer is null even though event->result is filled in, which lets a
// case prove that its values are not used. Fields not set here stay zero.
kov::VNScanEvent MakeEvent(const char* object, Event* event) {
  kov::VNScanEvent record = {};
  record.size = sizeof(record);
  record.container = "";
  record.object = object;
  record.result = event->has_result ? &event->result : nullptr;
  record.no_question = event->no_question;
  return record;
}

// The configured action picks the answer only while a question is wanted: action 2 gives delete
// with no_question 0, but no answer with no_question 1. Action 0 appears only with no_question 1,
// since no dialog may open during a test run.
TEST(ScanCallback, BackupFailedAnswersWithoutAsking) {
  const struct {
    const char* name;
    int backup_fail_action;
    int no_question;
    int answer;
  } cases[] = {
      {"action 1 removes the virus", 1, 0, kov::kReactClean},
      {"action 2 deletes the file", 2, 0, kov::kReactDelete},
      {"action 3 ignores", 3, 0, kov::kReactIgnore},
      {"an unlisted action ignores", 9, 0, kov::kReactIgnore},
      {"no question wanted: no answer, even for action 0", 0, 1, kov::kReactNone},
      {"no question wanted, action 2", 2, 1, kov::kReactNone},
  };
  for (const auto& c : cases) {
    kov::DocScanSettings settings;
    settings.backup_fail_action = c.backup_fail_action;
    kov::DialogServices services;
    kov::ScanCallback callback(settings, services);
    Event event = {{7, 0, kov::kScanEventBackupFailed}, true, c.no_question};
    kov::VNScanEvent record = MakeEvent("C:\\docs\\a.doc", &event);
    EXPECT_EQ(c.answer, callback.OnBackupFailed(&record)) << c.name;
    // The event carries virus id 7, yet a failed backup must not raise the virus counter.
    EXPECT_EQ(0, callback.Viruses()) << c.name;
  }
  kov::DocScanSettings settings;
  kov::DialogServices services;
  kov::ScanCallback callback(settings, services);
  EXPECT_EQ(kov::kReactNone, callback.OnBackupFailed(nullptr)) << "no event";
}

// Each case feeds its results to a fresh callback and then compares the answers, the counters, the
// value Scan would return and the log. In the two-result case, kind 5 sets viruses and removed to
// 1 and the answer to S_FALSE; the following kind 17 is logged, but changes neither the counters
// nor that answer.
TEST(ScanCallback, ResultsCountAndDecideTheAnswer) {
  const uint16_t kNotScanned = kov::kScanEventNotScanned;
  const struct {
    const char* name;
    // At least one entry is needed, because the first one also serves as the event for OnScanFile.
    std::vector<Event> results;  // reported one after another for one file
    // One answer for each result: the loop below uses the same index for both and does not compare
    // the lengths.
    std::vector<int> answers;
    int viruses, removed;
    HRESULT scan_answer;
    // Event types expected in the log, in order of writing; empty where nothing may be logged, as
    // for the null result.
    std::vector<uint32_t> logged_types;
  } cases[] = {
      {"virus deleted", {{{11, 2, kov::kScanEventDeleted}, true, 0}}, {0}, 1, 1, S_FALSE, {5}},
      {"virus cleaned", {{{11, 2, kov::kScanEventCleaned}, true, 0}}, {0}, 1, 1, S_FALSE, {3}},
      {"virus ignored", {{{11, 2, kov::kScanEventIgnored}, true, 0}}, {0}, 1, 0, E_FAIL, {2}},
      {"virus inside an archive (15)",
       {{{11, 2, kov::kScanEventNeedsUnpacking}, true, 0}},
       {kov::kReactGiveUp},
       1,
       0,
       E_FAIL,
       {15}},
      {"virus left undecided (16)",
       {{{11, 2, kov::kScanEventOther}, true, 0}},
       {kov::kReactGiveUp},
       1,
       0,
       E_FAIL,
       {16}},
      {"could not be scanned: engine unreachable",
       {{{0, kov::kNotScannedEngineUnreachable, kNotScanned}, true, 0}},
       {0},
       0,
       0,
       S_OK,
       {17}},
      {"could not be scanned after a removed virus keeps S_FALSE",
       {{{11, 2, kov::kScanEventDeleted}, true, 0}, {{0, kov::kNotScannedTooLarge, kNotScanned}, true, 0}},
       {0, 0},
       1,
       1,
       S_FALSE,
       {5, 17}},
      {"a null result counts nothing", {{{11, 2, kov::kScanEventIgnored}, false, 0}}, {0}, 0, 0, S_OK, {}},
  };
  for (const auto& c : cases) {
    kov::DocScanSettings settings;
    settings.log_on = 1;
    kov::DialogServices services;
    kov::ScanCallback callback(settings, services);
    RecordingLog log;
    callback.SetLog(&log);
    // Copied because the case is const, while MakeEvent takes a pointer to a modifiable Event. The
    // copy also stays alive for the log checks further down.
    std::vector<Event> results = c.results;
    kov::VNScanEvent scanned = MakeEvent("C:\\docs\\report.doc", &results[0]);
    // Announced once per case, before the results, so the file counter is the same for one result
    // as for two.
    EXPECT_EQ(0, callback.OnScanFile(&scanned)) << c.name;
    for (size_t i = 0; i < results.size(); ++i) {
      kov::VNScanEvent record = MakeEvent("C:\\docs\\report.doc", &results[i]);
      EXPECT_EQ(c.answers[i], callback.OnScanResult(&record)) << c.name << ", result " << i;
    }
    EXPECT_EQ(c.viruses, callback.Viruses()) << c.name;
    EXPECT_EQ(c.removed, callback.Removed()) << c.name;
    EXPECT_EQ(2, callback.Files()) << c.name << ": one file reported (plus the start value)";
    EXPECT_EQ(c.scan_answer, kov::ScanResultOfKind(callback.LastKind())) << c.name;
    // ASSERT rather than EXPECT: the loop below indexes logged_types by the number of records
    // written, so unequal lengths must stop the test first.
    ASSERT_EQ(c.logged_types.size(), log.records.size()) << c.name;
    for (size_t i = 0; i < log.records.size(); ++i) {
      EXPECT_EQ(c.logged_types[i], log.records[i].event_type) << c.name;
      EXPECT_EQ("C:\\docs", log.records[i].folder) << c.name;
      EXPECT_EQ("report.doc", log.records[i].file_name) << c.name;
      if (log.records[i].event_type == kNotScanned) {
        EXPECT_EQ(0u, log.records[i].virus_id) << c.name;
        // Record i is matched with result i. This holds because in the cases with a not-scanned
        // event each result writes exactly one record: in the {5, 17} case, record 1 carries the
        // reason of result 1.
        EXPECT_EQ(results[i].result.virus_field, log.records[i].virus_field) << c.name << ": the reason";
      }
    }
  }
}

// Switching the log off must not stop the counting. One callback receives both events: the deleted
// one counts as a virus even with virus id 0, the not-scanned one does not, so Viruses() ends at
// 1.
TEST(ScanCallback, LogSwitchedOffWritesNoRecords) {
  kov::DocScanSettings settings;
  settings.log_on = 0;
  kov::DialogServices services;
  kov::ScanCallback callback(settings, services);
  RecordingLog log;
  callback.SetLog(&log);
  for (uint16_t kind : {kov::kScanEventDeleted, kov::kScanEventNotScanned}) {
    Event event = {{0, 1, kind}, true, 0};
    kov::VNScanEvent record = MakeEvent("C:\\docs\\a.doc", &event);
    callback.OnScanResult(&record);
  }
  EXPECT_TRUE(log.records.empty());
  EXPECT_EQ(1, callback.Viruses());
}

}  // namespace
