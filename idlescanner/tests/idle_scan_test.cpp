// The idle scanner's scan control in one process: the command-line rule, the
// target lists, the scans ScanType starts, the waits of Scan (injected) and
// the decisions of the engine sink, with a scan page component of the test's
// own and settings of the test's own.
#include <gtest/gtest.h>
#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kov/hub_client.h"
#include "kov/idle/command_line.h"
#include "kov/idle/idle_program.h"
#include "kov/idle/kov_idler_scan.h"
#include "kov/idle/target_list.h"
#include "kov/program_folder.h"

namespace {

using kov::CKovIdlerScan;
using Lists = std::vector<std::vector<std::wstring>>;

TEST(IdleCommandLine, OnlyTheScreenSaverSwitchStartsAScan) {
  const struct {
    const wchar_t* line;
    bool accepted;
  } cases[] = {
      {L"KovIdle.exe -ScreenSaver", true},
      {L"KovIdle.exe /screensaver", true},
      {L"KovIdle.exe +SCREENSAVER", true},
      {L"KovIdle.exe \\ScreenSaver", true},
      {L"\"C:\\Program Files\\Kov\\KovIdle.exe\" other \"-ScreenSaver\"", true},
      {L"KovIdle.exe -ScreenSaverX", false},
      {L"KovIdle.exe ScreenSaver", false},
      {L"KovIdle.exe --ScreenSaver", false},
      {L"KovIdle.exe \"-Screen Saver\"", false},
      {L"KovIdle.exe \"x -ScreenSaver\"", false},  // quoted: one argument
      {L"-ScreenSaver", false},                    // the program name is not an argument
      {L"KovIdle.exe", false},
      {L"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.accepted, kov::HasScreenSaverSwitch(c.line)) << c.line;
  EXPECT_FALSE(kov::HasScreenSaverSwitch(nullptr));
}

// Drives C: fixed, D: CD-ROM, E: fixed, F: removable; documents in C:\Docs.
class TestPlaces : public kov::SystemPlaces {
 public:
  // The length is given because the text contains zeros, and a plain constructor would stop at the
  // first. Four roots of three characters and a 0 make 16, and the list's own ending 0 makes 17.
  // The lower-case letters check that roots are upper-cased before use.
  std::wstring LogicalDrives() const override { return std::wstring(L"c:\\\0D:\\\0e:\\\0f:\\\0\0", 17); }
  UINT DriveType(const std::wstring& root) const override {
    if (root == L"C:\\" || root == L"E:\\") return DRIVE_FIXED;
    if (root == L"D:\\") return DRIVE_CDROM;
    if (root == L"F:\\") return DRIVE_REMOVABLE;
    return DRIVE_UNKNOWN;  // e.g. a root that was not upper-cased
  }
  std::wstring DocumentsFolder() const override { return L"C:\\Docs"; }
};

TEST(IdleTargetList, KeywordsExpandInTheDriveListsOrder) {
  TestPlaces places;
  // A keyword must match the whole target in any case, so "DISCS" stays plain text. "MEM" is
  // passed through unchanged, an empty target adds nothing, and expanded drives stand where their
  // keyword was added.
  const struct {
    std::vector<std::wstring> added;
    const wchar_t* joined;
  } cases[] = {
      {{L"DISC"}, L"C:\\|E:\\"},
      {{L"disc"}, L"C:\\|E:\\"},
      {{L"CDROM"}, L"D:\\"},
      {{L"RemoveDisk"}, L"F:\\"},
      {{L"MYDOCUMENT"}, L"C:\\Docs"},
      {{L"D:\\data", L"MEM"}, L"D:\\data|MEM"},
      {{L"DISC", L"D:\\data", L"MYDOCUMENT"}, L"C:\\|E:\\|D:\\data|C:\\Docs"},
      {{L"DISCS", L""}, L"DISCS"},
  };
  for (const auto& c : cases) {
    kov::TargetList list(&places);
    for (const std::wstring& target : c.added) list.Add(target);
    EXPECT_EQ(c.joined, list.Joined(L'|')) << c.joined;
  }
}

TEST(IdleTargetList, AddingSkipsTargetsWhenFewerThan20BytesAreLeft) {
  TestPlaces places;
  kov::TargetList list(&places);
  const std::wstring nine(9, L'x');  // 20 bytes with its 0
  int added = 0;
  for (int i = 0; i < 100; ++i) added += list.AddText(nine) ? 1 : 0;
  // Each string takes 10 characters after the leading one; adding stops once
  // fewer than 20 bytes would remain before the string.
  const size_t characters = kov::TargetList::kBytes / sizeof(wchar_t);
  // Repeats the limit by hand. The 1560 bytes are 780 characters, and `used` goes 1, 11, 21 and so
  // on. At 761 a string still fits, at 771 only 18 bytes are left, so 77 strings are expected. The
  // + 2 is the string's own 0 and the 0 that ends the list.
  int expected = 0;
  for (size_t used = 1; (characters - used) * sizeof(wchar_t) >= kov::TargetList::kMinFreeBytes &&
                        used + nine.size() + 2 <= characters;
       used += nine.size() + 1)
    ++expected;
  EXPECT_EQ(expected, added);
  // Keeps the test from passing when both counts are wrong in the same way, such as both being 0.
  EXPECT_LT(70, added);
  // The list still ends with an empty string inside its 1560 bytes.
  const wchar_t* at = list.First();
  int strings = 0;
  while (*at != 0) {
    EXPECT_EQ(nine, std::wstring(at));
    at += wcslen(at) + 1;
    ++strings;
  }
  EXPECT_EQ(added, strings);
  // Counts the leading empty character and the final 0 too: 1 + 77 * 10 + 1 = 772 characters, or
  // 1544 bytes.
  EXPECT_LE(static_cast<size_t>(at - (list.First() - 1) + 1) * sizeof(wchar_t), kov::TargetList::kBytes);
}

// Settings of node {0x4015, 2} held in memory.
class TestSettings : public kov::CVnCfgManager {
 public:
  std::map<uint32_t, int> ints;
  std::string extra;
  int initialized = 0, uninitialized = 0;

  int Initialize(const char*, int, const char*) override { return ++initialized, 1; }
  // The path is a list of numbers ended by 0, so exactly {0x4015, 2} matches. For other nodes and
  // for items not in the map the caller's default comes back, which is how a test leaves a setting
  // out.
  int GetItemInt(const uint32_t* path, uint32_t item, int def) override {
    if (path[0] != 0x4015 || path[1] != 2 || path[2] != 0) return def;
    auto found = ints.find(item);
    return found == ints.end() ? def : found->second;
  }
  int GetItemString(const uint32_t* path, uint32_t item, const char* def, char* buffer, int size) override {
    // The choice yields a temporary std::string that this reference keeps alive to the end of the
    // function. lstrcpynA then cuts the text to size - 1 characters and ends it with 0.
    const std::string& text = (path[0] == 0x4015 && item == kov::kIdleItemExtraTargets) ? extra : def;
    lstrcpynA(buffer, text.c_str(), size);
    return 1;
  }
  int Uninitialize() override { return ++uninitialized, 1; }
};

// The callback the component had before; its answers are recognisable.
class PreviousCallback : public kov::IScanPageCallback {
 public:
  static constexpr uint32_t kAnswer = 0x1234;
  int calls = 0;
  uint32_t OnScanObject(kov::VNScanEvent*) override { return ++calls, kAnswer; }
  uint32_t OnVirusFound(kov::VNScanEvent*) override { return ++calls, kAnswer; }
  uint32_t OnScanResult(kov::VNScanEvent*) override { return ++calls, kAnswer; }
  uint32_t OnReserved4(kov::VNScanEvent*) override { return ++calls, kAnswer; }
  // Differs by one from the other answers, so a test can see that a failed backup was passed on to
  // this operation and not to OnVirusFound.
  uint32_t OnBackupFailed(kov::VNScanEvent*) override { return ++calls, kAnswer + 1; }
  uint32_t OnReserved6(kov::VNScanEvent*) override { return ++calls, kAnswer; }
  uint32_t OnReserved7(kov::VNScanEvent*) override { return ++calls, kAnswer; }
  uint32_t OnReserved8(kov::VNScanEvent*) override { return ++calls, kAnswer; }
  uint32_t OnMessage(const char*, uint32_t) override { return ++calls, kAnswer; }
  uint32_t OnReserved10(uintptr_t) override { return ++calls, kAnswer; }
  uint32_t OnReserved11(uintptr_t) override { return ++calls, kAnswer; }
  uint32_t OnReserved12(uintptr_t) override { return ++calls, kAnswer; }
  uint32_t OnReserved13(uintptr_t) override { return ++calls, kAnswer; }
  uint32_t OnReserved14(uintptr_t) override { return ++calls, kAnswer; }
  uint32_t ScanStart() override { return ++calls, kAnswer; }
  uint32_t ScanEnd() override { return ++calls, kAnswer; }
};

// A scan page component that records the lists and acts as told.
class TestEngine : public kov::IScanPageEngine {
 public:
  // What ScanList reports to the callback before it returns: a started object, an end message in
  // one of three forms, or nothing, so that the start wait runs out.
  enum OnList { kNothing, kReportStart, kSayScanEnd, kSayScanEndLowerCase, kSayScanEndEmpty };
  OnList on_list = kReportStart;
  // Makes Stop answer with "ScanEnd" at once. Turned off, the component ignores the order and the
  // wait for the end has to run out.
  bool end_on_stop = true;
  // Runs inside ScanList after the list was taken.
  std::function<void()> during_list;

  Lists lists;
  int stops = 0, releases = 0;
  int stops_after_a_list = 0;  // Stop calls made outside ScanList once a list was given
  // Set while during_list runs, so that a Stop made from inside the handover is not counted in
  // stops_after_a_list.
  bool in_list = false;
  std::string caller;
  kov::IScanPageCallback* callback = nullptr;
  PreviousCallback previous;
  // Stays set after the first list. It is set after the report to the callback, so a thread that
  // waits for it knows that the start was reported.
  kov::ScopedHandle list_given{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};

  int SetCallerName(const char* name) override { return caller = name, 1; }
  int AddRef() override { return 2; }
  int QueryValue(uint32_t, uintptr_t* value) override { return *value = 1, 1; }
  int Release() override { return ++releases, 0; }
  int ScanList(const wchar_t* targets, uint32_t application, const char* by) override {
    EXPECT_EQ(0x4015u, application);
    EXPECT_STREQ("Kovidle", by);
    EXPECT_EQ(0, targets[-1]) << "the list keeps an empty character in front";
    std::vector<std::wstring> list;
    // The strings stand one behind the other, each with its 0, and an empty string ends the list.
    // They are copied, because the test looks at them after the call.
    for (const wchar_t* at = targets; *at != 0; at += wcslen(at) + 1) list.push_back(at);
    lists.push_back(list);
    in_list = true;
    if (during_list) during_list();
    in_list = false;
    kov::VNScanResult result = {};
    kov::VNScanEvent start = {sizeof(start), "", "", {}, &result, 0};
    switch (on_list) {
      case kReportStart:
        callback->OnScanObject(&start);
        break;
      case kSayScanEnd:
        callback->OnMessage("ScanEnd", 7);
        break;
      case kSayScanEndLowerCase:
        callback->OnMessage("scanend", 7);
        break;
      case kSayScanEndEmpty:
        callback->OnMessage("ScanEnd", 0);
        break;
      case kNothing:
        break;
    }
    ::SetEvent(list_given.Get());
    return 1;
  }
  int Stop() override {
    ++stops;
    if (!in_list && !lists.empty()) ++stops_after_a_list;
    // The end is reported inside the call, so the caller must be ready for its own callback while
    // it is still in Stop. Before Scan has installed a callback there is nobody to tell.
    if (end_on_stop && callback) callback->OnMessage("ScanEnd", 7);
    return 1;
  }
  int SetCallback(kov::IScanPageCallback* installed) override { return callback = installed, 1; }
  // Hands out `previous` whatever is installed, so the tests know which callback has to come back
  // in Uninit.
  int GetCallback(kov::IScanPageCallback** installed) override { return *installed = &previous, 1; }
};

// The factory is a plain function without a context argument, so the test's component reaches it
// through this global. Tests with an engine of their own set it again before Init.
TestEngine* g_engine = nullptr;

void* __stdcall TestFactory(int id, int reserved) {
  return id == kov::kScanPageEngineObject && reserved == 0 ? kov::HandOutObject(g_engine) : nullptr;
}

class IdleScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_engine = &engine_;
    options_.page_factory = TestFactory;
    // A folder without a hub: Init must succeed without one, and these tests call OnHubMessage
    // directly.
    options_.hub_folder = "C:\\no-hub-here";
    options_.settings = &settings_;
    options_.places = &places_;
    // A wait of 0 ms only looks at the event, so the tests run through both time limits without
    // sleeping.
    options_.start_wait_ms = 0;
    options_.end_wait_ms = 0;
  }
  // An engine local to a test is gone by now, so the pointer must not outlive the test.
  void TearDown() override { g_engine = nullptr; }

  TestEngine engine_;
  TestSettings settings_;
  TestPlaces places_;
  kov::IdleScanOptions options_;
};

TEST_F(IdleScanTest, EachScanOfScanTypeStartsFromAnEmptyList) {
  const std::wstring long_piece(300, L'p');
  // Bits 0x01, 0x02 and 0x04 share one list, the fixed drives of 0x10 get a second and the extra
  // targets of 0x20 a third, so 0x3F makes three. Bit 0x08 alone hands over an empty list, while
  // 0x00 and 0x40 hand over none and ScanType answers 0.
  const struct {
    uint32_t bits;
    const char* extra;
    Lists lists;
  } cases[] = {
      {0x08, "", {{}}},
      {0x01 | 0x04, "", {{L"BOOT", L"MEM"}}},
      {0x02, "", {{L"MAIL"}}},
      {0x10, "", {{L"C:\\", L"E:\\"}}},
      {0x20, "DISC|D:\\data|MYDOCUMENT", {{L"C:\\", L"E:\\", L"D:\\data", L"C:\\Docs"}}},
      {0x20, "", {{}}},
      {0x20, "a||b|", {{L"a", L"b"}}},
      {0x3F, "x", {{L"BOOT", L"MAIL", L"MEM"}, {L"C:\\", L"E:\\"}, {L"x"}}},
      {0x30, "CDROM", {{L"C:\\", L"E:\\"}, {L"D:\\"}}},
      {0x00, "x", {}},
      {0x40, "x", {}},
  };
  engine_.on_list = TestEngine::kNothing;  // no sink is installed here
  for (const auto& c : cases) {
    engine_.lists.clear();
    CKovIdlerScan scan(options_);
    ASSERT_EQ(1, scan.Init());
    EXPECT_EQ(c.lists.empty() ? 0 : 1, scan.ScanType(c.bits, c.extra)) << std::hex << c.bits;
    EXPECT_EQ(c.lists, engine_.lists) << std::hex << c.bits << " " << c.extra;
    scan.Uninit();
  }
  // A piece longer than 259 characters is cut.
  CKovIdlerScan scan(options_);
  scan.Init();
  engine_.lists.clear();
  scan.ScanType(0x20, std::string(long_piece.begin(), long_piece.end()).c_str());
  ASSERT_EQ(1u, engine_.lists.size());
  EXPECT_EQ((std::vector<std::wstring>{long_piece.substr(0, 259)}), engine_.lists[0]);
  scan.Uninit();
  EXPECT_EQ("Kovidle", engine_.caller);
}

TEST_F(IdleScanTest, ScanWaitsForTheComponentsStartAndEnd) {
  // Both waits are 0 ms here. An end message counts even if no start came before it, so no Stop is
  // needed then. Without either, Scan calls Stop once and returns 1 even if the component stays
  // silent. It returns 0 only for scan type 0; with 0x40 it still installs its sink but hands over
  // no list.
  const struct {
    const char* name;
    int bits;
    TestEngine::OnList on_list;
    bool end_on_stop;
    int result;
    int lists;
    int stops;  // 1: stopped after the start wait ran out
  } cases[] = {
      {"no screen-saver scan set up", 0, TestEngine::kReportStart, true, 0, 0, 0},
      {"ScanEnd ends the wait", 0x08, TestEngine::kSayScanEnd, true, 1, 1, 0},
      {"ScanEnd in any case", 0x08, TestEngine::kSayScanEndLowerCase, true, 1, 1, 0},
      {"an empty message is no end", 0x08, TestEngine::kSayScanEndEmpty, true, 1, 1, 1},
      {"no start: stopped, then ends", 0x08, TestEngine::kNothing, true, 1, 1, 1},
      {"no start, no end: both waits run out", 0x08, TestEngine::kNothing, false, 1, 1, 1},
      {"nothing to start", 0x40, TestEngine::kNothing, true, 1, 0, 0},
  };
  for (const auto& c : cases) {
    engine_.lists.clear();
    engine_.stops = 0;
    engine_.on_list = c.on_list;
    engine_.end_on_stop = c.end_on_stop;
    settings_.ints[kov::kIdleItemScanType] = c.bits;
    CKovIdlerScan scan(options_);
    ASSERT_EQ(1, scan.Init()) << c.name;
    EXPECT_EQ(c.result, scan.Scan()) << c.name;
    EXPECT_EQ(c.lists, static_cast<int>(engine_.lists.size())) << c.name;
    EXPECT_EQ(c.stops, engine_.stops) << c.name;
    // With result 0 the test makes no claim about the callback, as no scan was set up.
    if (c.result) {
      EXPECT_EQ(scan.Sink(), engine_.callback) << c.name;
    }
    scan.Uninit();
    if (c.result) {
      EXPECT_EQ(&engine_.previous, engine_.callback) << c.name << ": the old callback is put back";
    }
  }
}

struct ScanRun {
  CKovIdlerScan* scan;
  // Stays -1 until Scan has returned. The test reads it only after waiting for the thread, so the
  // two threads don't touch it at the same time.
  int result = -1;
};

DWORD WINAPI RunScan(void* context) {
  auto* run = static_cast<ScanRun*>(context);
  run->result = run->scan->Scan();
  return 0;
}

TEST_F(IdleScanTest, HubMessage100StopsTheRunningScan) {
  settings_.ints[kov::kIdleItemScanType] = 0x20;
  settings_.extra = "C:\\data";
  engine_.on_list = TestEngine::kReportStart;
  options_.start_wait_ms = 60000;  // the start comes at once
  CKovIdlerScan scan(options_);
  ASSERT_EQ(1, scan.Init());
  ScanRun run{&scan};
  kov::ScopedHandle thread(::CreateThread(nullptr, 0, RunScan, &run, 0, nullptr));
  ASSERT_TRUE(thread);
  // The component has taken the list and reported its start by now, so the messages below meet a
  // running scan and not one that is still starting.
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(engine_.list_given.Get(), 60000));
  // Other messages, and data without an ending 0, leave the scan running.
  const char unended[3] = {'a', 'b', 'c'};
  EXPECT_EQ(0, scan.OnHubMessage(101, unended, 3));
  EXPECT_EQ(0, scan.OnHubMessage(99, nullptr, 0));
  // A limit of 0 only asks whether the thread has ended. It must still wait for the end of the
  // scan, although end_wait_ms is 0.
  EXPECT_EQ(WAIT_TIMEOUT, ::WaitForSingleObject(thread.Get(), 0));
  EXPECT_EQ(0, engine_.stops);
  // The data is a single 0 byte. The component's Stop answers with "ScanEnd", and that lets Scan
  // return on its thread.
  EXPECT_EQ(0, scan.OnHubMessage(kov::kIdleStopMessage, "", 1));
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(thread.Get(), 60000));
  EXPECT_EQ(1, run.result);
  EXPECT_EQ(1, engine_.stops);
  scan.Uninit();
  EXPECT_EQ(1, engine_.releases);
}

TEST_F(IdleScanTest, DecisionsComeFromTheSettingsOrThePreviousCallback) {
  constexpr uint32_t kPassedOn = PreviousCallback::kAnswer;
  constexpr uint32_t kBackupPassedOn = PreviousCallback::kAnswer + 1;
  // The record's type picks the item: 1 reads item 10, 4 reads 11 and 19 reads 109, whichever
  // operation was called. The values 1, 2 and 3 become the answers 6, 7 and 5. A value of -1, a
  // missing item, type 0 or no record passes the question on, while another value or type answers
  // 0xFFFFFFFF.
  const struct {
    const char* name;
    bool backup;  // OnBackupFailed instead of OnVirusFound
    bool record;  // the call record points to a virus record
    uint16_t type;
    // A value other than 0 passes a failed backup on even though item 109 holds a decision.
    int32_t no_question;
    uint32_t item;  // 0: no setting
    int value;
    uint32_t answer;
  } cases[] = {
      {"virus, clean", false, true, 1, 0, 10, 1, 6},
      {"virus, delete", false, true, 1, 0, 10, 2, 7},
      {"virus, ignore", false, true, 1, 0, 10, 3, 5},
      {"virus, -1 passes on", false, true, 1, 0, 10, -1, kPassedOn},
      {"virus, no setting passes on", false, true, 1, 0, 0, 0, kPassedOn},
      {"virus, another value", false, true, 1, 0, 10, 9, 0xFFFFFFFF},
      {"clean failed, delete", false, true, 4, 0, 11, 2, 7},
      {"clean failed reads item 11 only", false, true, 4, 0, 10, 2, kPassedOn},
      {"backup failed, ignore", true, true, 19, 0, 109, 3, 5},
      {"backup failed, clean", true, true, 19, 0, 109, 1, 6},
      {"backup failed, no question: passed on", true, true, 19, 1, 109, 3, kBackupPassedOn},
      {"type 0 passes on", false, true, 0, 0, 10, 1, kPassedOn},
      {"no record passes on", false, false, 1, 0, 10, 1, kPassedOn},
      {"another type", false, true, 7, 0, 10, 1, 0xFFFFFFFF},
      {"type 19 through the virus operation", false, true, 19, 0, 109, 2, 7},
  };
  settings_.ints[kov::kIdleItemScanType] = 0x08;
  engine_.on_list = TestEngine::kSayScanEnd;
  for (const auto& c : cases) {
    // The settings are shared by all cases, so a value left over from the case before could answer
    // for this one.
    settings_.ints.erase(10), settings_.ints.erase(11), settings_.ints.erase(109);
    if (c.item) settings_.ints[c.item] = c.value;
    CKovIdlerScan scan(options_);
    scan.Init();
    scan.Scan();  // fetches the previous callback and installs the sink
    kov::VNScanResult result = {0x77, 0, c.type};
    kov::VNScanEvent event = {sizeof(event), "", "C:\\x.exe", {}, c.record ? &result : nullptr,
                              c.no_question};
    kov::IScanPageCallback* sink = scan.Sink();
    EXPECT_EQ(c.answer, c.backup ? sink->OnBackupFailed(&event) : sink->OnVirusFound(&event)) << c.name;
    scan.Uninit();
  }
}

TEST_F(IdleScanTest, SinkPassesOtherOperationsOnAndAnswersItsOwn) {
  settings_.ints[kov::kIdleItemScanType] = 0x08;
  engine_.on_list = TestEngine::kSayScanEnd;
  CKovIdlerScan scan(options_);
  scan.Init();
  scan.Scan();
  kov::IScanPageCallback* sink = scan.Sink();
  kov::VNScanResult result = {};
  kov::VNScanEvent event = {sizeof(event), "", "C:\\x.exe", {}, &result, 0};
  const uint32_t passed = PreviousCallback::kAnswer;
  // Taken after Scan, so that calls made to the previous callback during the scan don't count
  // towards the cases.
  const int calls_before = engine_.previous.calls;
  // The sink is called while this table is filled, in the order of the rows and before Uninit. The
  // loop further down only compares the stored answers.
  const struct {
    const char* name;
    uint32_t answer;
    uint32_t expected;
    int previous_calls;  // calls the previous callback got
  } cases[] = {
      {"1 object", sink->OnScanObject(&event), passed, 1},
      {"3 result", sink->OnScanResult(&event), passed, 1},
      {"4", sink->OnReserved4(&event), 0, 0},
      {"6", sink->OnReserved6(&event), passed, 1},
      {"7", sink->OnReserved7(&event), passed, 1},
      {"8", sink->OnReserved8(&event), 1, 0},
      {"9 message", sink->OnMessage("Progress", 8), passed, 1},
      {"10", sink->OnReserved10(5), passed, 1},
      {"13", sink->OnReserved13(5), passed, 1},
      {"14", sink->OnReserved14(5), 0, 0},
  };
  scan.Uninit();
  int calls = calls_before;
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, c.answer) << c.name;
    calls += c.previous_calls;
  }
  // Seven of the ten operations are passed on. As this is read after Uninit, a call made to the
  // previous callback by Uninit would show up too.
  EXPECT_EQ(calls, engine_.previous.calls);
}

// ---- stop orders, sessions and the end of the program ----

constexpr DWORD kFailureLimitMs = 120000;  // a failure bound only

TEST_F(IdleScanTest, AStopOrderIsRememberedAlsoBeforeTheFirstList) {
  // The scan type gives three lists. An order before Scan must keep all of them back, and one
  // during the first handover the other two. In the second case Stop must also be called after the
  // handover, because the call made during it may have been lost.
  const struct {
    const char* name;
    bool before_scan;  // else: while the first list is handed over
    size_t lists;
    bool stopped_after_a_list;
  } cases[] = {
      {"stop order before Scan", true, 0, false},
      {"stop order while the first list is handed over", false, 1, true},
  };
  settings_.ints[kov::kIdleItemScanType] = 0x3F;  // three lists
  settings_.extra = "C:\\data";
  options_.start_wait_ms = 60000;  // the start is reported at once
  for (const auto& c : cases) {
    engine_.lists.clear();
    engine_.stops = engine_.stops_after_a_list = 0;
    engine_.on_list = TestEngine::kReportStart;
    CKovIdlerScan scan(options_);
    ASSERT_EQ(1, scan.Init()) << c.name;
    if (c.before_scan) {
      EXPECT_EQ(0, scan.OnHubMessage(kov::kIdleStopMessage, "", 1));
    } else {
      // A component that is not scanning yet drops a stop order.
      engine_.during_list = [&] {
        // ScanList stores the list before it runs this, so a size of 1 means the first handover.
        // The order arrives on the thread that is inside ScanType, so the stop path must cope with
        // being entered from there.
        if (engine_.lists.size() == 1) scan.OnHubMessage(kov::kIdleStopMessage, "", 1);
      };
    }
    EXPECT_EQ(1, scan.Scan()) << c.name;
    EXPECT_EQ(c.lists, engine_.lists.size()) << c.name << ": no list after the stop order";
    EXPECT_EQ(c.stopped_after_a_list, engine_.stops_after_a_list > 0) << c.name;
    scan.Uninit();
    // The function holds a reference to `scan`, which ends with this pass.
    engine_.during_list = nullptr;
  }
}

// A component that scans its lists on a thread of its own, one session while
// lists keep coming, and ends the session with "ScanEnd" when none is left.
class SessionEngine : public TestEngine {
 public:
  // Guards the fields below that ScanList and the session thread share. It is not held during
  // callbacks, so a callback may block or call in again without a deadlock.
  std::mutex mutex;
  std::deque<std::vector<std::wstring>> queue;
  // A list is added once its callback has returned, so the order here is the order of scanning.
  std::vector<std::vector<std::wstring>> scanned;
  int sessions = 0, scan_ends = 0;
  bool running = false;
  kov::ScopedHandle first_call_made{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  kov::ScopedHandle thread;

  int ScanList(const wchar_t* targets, uint32_t, const char*) override {
    std::vector<std::wstring> list;
    for (const wchar_t* at = targets; *at != 0; at += wcslen(at) + 1) list.push_back(at);
    std::unique_lock<std::mutex> lock(mutex);
    lists.push_back(list);
    queue.push_back(list);
    // The running session takes the list from the queue itself, so no second thread is started.
    if (running) return 1;
    running = true;
    ++sessions;
    // The old thread has left its loop but may still be sending its "ScanEnd". It is waited for so
    // that two sessions don't overlap, and without the lock, since it needs the mutex to count its
    // end.
    kov::ScopedHandle earlier = std::move(thread);
    lock.unlock();
    if (earlier) ::WaitForSingleObject(earlier.Get(), kFailureLimitMs);
    HANDLE started = ::CreateThread(nullptr, 0, Session, this, 0, nullptr);
    lock.lock();
    thread.Reset(started);
    lock.unlock();
    // A fast component: its thread is already calling back when ScanList returns.
    ::WaitForSingleObject(first_call_made.Get(), kFailureLimitMs);
    return 1;
  }
  int Stop() override { return 1; }
  // The thread works on this object's fields, so it must be over before they are destroyed.
  ~SessionEngine() {
    if (thread) ::WaitForSingleObject(thread.Get(), kFailureLimitMs);
  }

 private:
  static DWORD WINAPI Session(void* self) {
    auto* engine = static_cast<SessionEngine*>(self);
    for (;;) {
      std::vector<std::wstring> list;
      {
        std::lock_guard<std::mutex> lock(engine->mutex);
        // The empty check and the reset of `running` happen under one lock. Otherwise a list
        // queued between the two would find a running session, start no thread and stay unscanned.
        if (engine->queue.empty()) {
          engine->running = false;
          break;
        }
        list = engine->queue.front();
        engine->queue.pop_front();
      }
      kov::VNScanResult result = {};
      kov::VNScanEvent start = {sizeof(start), "", "", {}, &result, 0};
      ::SetEvent(engine->first_call_made.Get());
      engine->callback->OnScanObject(&start);
      std::lock_guard<std::mutex> lock(engine->mutex);
      engine->scanned.push_back(list);
    }
    {
      std::lock_guard<std::mutex> lock(engine->mutex);
      // Counted before the callback, because Scan may return as soon as it hears "ScanEnd" and the
      // test then reads this number.
      ++engine->scan_ends;
    }
    engine->callback->OnMessage("ScanEnd", 7);
    return 0;
  }
};

// The component's thread is already calling back when the first ScanList returns, with two lists
// still to come. One session results only if the thread can't empty its queue between the
// handovers; otherwise it would send "ScanEnd" early and a second session would start.
TEST_F(IdleScanTest, TheListsOfOneScanMakeOneSession) {
  SessionEngine engine;
  g_engine = &engine;
  settings_.ints[kov::kIdleItemScanType] = 0x3F;
  settings_.extra = "x";
  // The start does come, so this long limit is not waited out; it only bounds a failure.
  options_.start_wait_ms = kFailureLimitMs;
  CKovIdlerScan scan(options_);
  ASSERT_EQ(1, scan.Init());
  EXPECT_EQ(1, scan.Scan());
  {
    std::lock_guard<std::mutex> lock(engine.mutex);
    EXPECT_EQ(1, engine.sessions);
    EXPECT_EQ(1, engine.scan_ends);
    // The order has to match too: the named areas first, then the drives, then the extra targets.
    EXPECT_EQ((Lists{{L"BOOT", L"MAIL", L"MEM"}, {L"C:\\", L"E:\\"}, {L"x"}}), engine.scanned)
        << "every list scanned before the program saw the end";
  }
  scan.Uninit();
}

// A component whose scan never returns: its thread reports the start and
// then hangs; Stop does nothing and Release waits for the thread.
class StuckEngine : public TestEngine {
 public:
  bool report_start = true;
  // The scan thread hangs until the test sets this at the end of a case.
  kov::ScopedHandle unstick{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  kov::ScopedHandle release_entered{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  kov::ScopedHandle released{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  // Set after the start was reported, if it is reported at all, so a stop order sent on this
  // signal can't overtake the start.
  kov::ScopedHandle scanning{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  kov::ScopedHandle thread;

  int ScanList(const wchar_t* targets, uint32_t, const char*) override {
    lists.push_back({targets});
    // One thread serves all lists; a later list is recorded but starts nothing.
    if (!thread) thread.Reset(::CreateThread(nullptr, 0, Hang, this, 0, nullptr));
    return 1;
  }
  // Only counts the order. No "ScanEnd" follows, so the program has to give up on its own time
  // limits.
  int Stop() override { return ++stops, 1; }
  int Release() override {
    ::SetEvent(release_entered.Get());
    ::WaitForSingleObject(thread.Get(), INFINITE);  // as a badly written component does
    ::SetEvent(released.Get());
    return ++releases, 0;
  }

 private:
  static DWORD WINAPI Hang(void* self) {
    auto* engine = static_cast<StuckEngine*>(self);
    kov::VNScanResult result = {};
    kov::VNScanEvent start = {sizeof(start), "", "", {}, &result, 0};
    // Skipped in the second case, where the program has to notice the missing start by its own
    // wait.
    if (engine->report_start) engine->callback->OnScanObject(&start);
    ::SetEvent(engine->scanning.Get());
    ::WaitForSingleObject(engine->unstick.Get(), INFINITE);
    return 0;
  }
};

TEST_F(IdleScanTest, AComponentWhoseScanNeverReturnsDoesNotKeepTheProgram) {
  const struct {
    const char* name;
    bool report_start;  // else the start wait runs out
  } cases[] = {
      {"start reported, then stopped by hub message 100", true},
      {"start never reported", false},
  };
  const std::wstring instance_event = std::wstring(L"Global\\") + kov::kScreenSaverScanEventId;
  for (const auto& c : cases) {
    StuckEngine engine;
    engine.report_start = c.report_start;
    g_engine = &engine;
    settings_.ints[kov::kIdleItemScanType] = 0x08;
    // When the start is reported, the long limit makes sure that the stop order ends the scan and
    // not the start wait. Otherwise 0 lets that wait run out at once.
    options_.start_wait_ms = c.report_start ? kFailureLimitMs : 0;
    options_.end_wait_ms = 0;
    // The program must give up on Release at once, as the component comes back from it only after
    // `unstick` is set.
    options_.release_wait_ms = 0;
    const std::string hub = kov::ProgramFolder();
    options_.hub_folder = hub.c_str();
    // A second connection on the same hub, so the stop order takes the real way through the hub
    // and not a direct call.
    kov::HubClient sender;
    ASSERT_NE(0, sender.Open(hub.c_str(), "IdleStopSender", nullptr)) << c.name;
    // The suite's stop order once the component scans.
    struct StopLater {
      StuckEngine* engine;
      kov::HubClient* sender;
      bool send;
      static DWORD WINAPI Run(void* self) {
        auto* later = static_cast<StopLater*>(self);
        // The thread also waits when it has nothing to send, so both cases run the same way and
        // end it through `scanning`. The five bytes sent are "stop" with its ending 0.
        if (::WaitForSingleObject(later->engine->scanning.Get(), kFailureLimitMs) == WAIT_OBJECT_0 &&
            later->send)
          later->sender->SendToConnection(kov::kIdleStopMessage, "stop", 5, "Kovidle.exe");
        return 0;
      }
    } later{&engine, &sender, c.report_start};
    kov::ScopedHandle stopper(::CreateThread(nullptr, 0, StopLater::Run, &later, 0, nullptr));
    ASSERT_TRUE(stopper);

    // The program returns 0 even though the component is still inside Release.
    EXPECT_EQ(0, kov::RunIdleScanner(nullptr, L"KovIdle.exe -ScreenSaver", options_)) << c.name;
    // Release may be entered a little later than the return above, so this waits for it. The zero
    // wait that follows proves that it has not come back.
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(engine.release_entered.Get(), kFailureLimitMs)) << c.name;
    EXPECT_EQ(WAIT_TIMEOUT, ::WaitForSingleObject(engine.released.Get(), 0)) << c.name << ": still stuck";
    EXPECT_GE(engine.stops, 1) << c.name;
    // The instance event went with the program: another scanner may start.
    ::SetLastError(0);
    // CreateEventW also succeeds for a name that exists and then sets ERROR_ALREADY_EXISTS, so
    // only the error code tells whether the program's own event is gone. It is cleared first, so
    // that an old value can't be taken for the answer.
    kov::ScopedHandle again(::CreateEventW(nullptr, TRUE, FALSE, instance_event.c_str()));
    EXPECT_TRUE(again) << c.name;
    EXPECT_NE(static_cast<DWORD>(ERROR_ALREADY_EXISTS), ::GetLastError()) << c.name;

    ::SetEvent(engine.unstick.Get());
    ::SetEvent(engine.scanning.Get());
    // Release still uses the local engine, so the pass must not end before it is through.
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(engine.released.Get(), kFailureLimitMs)) << c.name;
    ::WaitForSingleObject(stopper.Get(), kFailureLimitMs);
  }
}

// A component that sends the stop order (hub message 100) to the program
// while the program's Uninit puts back its callback or releases it, and
// records every call after its release.
class UninitProbeEngine : public TestEngine {
 public:
  enum SendAt { kAtRestore, kAtRelease };
  SendAt send_at = kAtRestore;
  kov::HubClient* sender = nullptr;
  // 0 means that the message was delivered; the test compares against that.
  int send_result = 0;
  bool released = false;
  std::vector<std::string> calls;

  int SetCallback(kov::IScanPageCallback* installed) override {
    // Scan's first call, which installs the sink, finds no callback set and does not count. Only
    // putting the previous callback back over the sink does.
    const bool restoring = callback != nullptr && installed == &previous;
    callback = installed;
    Note("callback");
    if (restoring && send_at == kAtRestore) Send();
    return 1;
  }
  int Stop() override { return Note("stop"), 1; }
  int Release() override {
    Note("release");
    // Set after Release has noted itself and before it sends, so a Stop caused by that message
    // would be recorded as "stop after release" and fail the comparison.
    released = true;
    if (send_at == kAtRelease) Send();
    return 0;
  }

 private:
  void Note(const std::string& call) { calls.push_back(released ? call + " after release" : call); }
  void Send() { send_result = sender->SendToConnection(kov::kIdleStopMessage, "stop", 5, "Kovidle.exe"); }
};

TEST_F(IdleScanTest, UninitClosesTheHubBeforeTheEngineGoesAway) {
  // While the callback is put back the hub is still open, so the order arrives and Stop is called
  // on a living component. By the time of Release the hub must be closed: the send fails and no
  // Stop reaches the component.
  const struct {
    const char* name;
    UninitProbeEngine::SendAt send_at;
    bool delivered;
    std::vector<std::string> calls;  // from the restored callback on
  } cases[] = {
      {"100 while the callback is put back",
       UninitProbeEngine::kAtRestore,
       true,
       {"callback", "stop", "release"}},
      {"100 while the engine is released", UninitProbeEngine::kAtRelease, false, {"callback", "release"}},
  };
  const std::string hub = kov::ProgramFolder();
  kov::HubClient sender;
  ASSERT_NE(0, sender.Open(hub.c_str(), "IdleUninitSender", nullptr));
  settings_.ints[kov::kIdleItemScanType] = 0x08;
  options_.hub_folder = hub.c_str();
  for (const auto& c : cases) {
    UninitProbeEngine engine;
    engine.on_list = TestEngine::kSayScanEnd;
    engine.send_at = c.send_at;
    engine.sender = &sender;
    g_engine = &engine;
    CKovIdlerScan scan(options_);
    ASSERT_EQ(1, scan.Init()) << c.name;
    ASSERT_EQ(1, scan.Scan()) << c.name;
    // Drops what Init and Scan caused, the installing of the sink among it, so the record starts
    // with Uninit.
    engine.calls.clear();
    EXPECT_EQ(1, scan.Uninit()) << c.name;
    EXPECT_EQ(c.calls, engine.calls) << c.name;
    EXPECT_EQ(c.delivered, engine.send_result == 0) << c.name << ": send result " << engine.send_result;
    // Release came back by itself here, so the component must not be taken for one that hangs.
    EXPECT_FALSE(scan.ComponentStuck()) << c.name;
  }
}

}  // namespace
