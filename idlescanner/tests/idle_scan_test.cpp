// The idle scanner's scan control in one process: the command-line rule, the
// target lists, the scans ScanType starts, the waits of Scan (injected) and
// the decisions of the engine sink, with a scan page component of the test's
// own and settings of the test's own.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "kov/idle/command_line.h"
#include "kov/idle/kov_idler_scan.h"
#include "kov/idle/target_list.h"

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
  int expected = 0;
  for (size_t used = 1; (characters - used) * sizeof(wchar_t) >= kov::TargetList::kMinFreeBytes &&
                        used + nine.size() + 2 <= characters;
       used += nine.size() + 1)
    ++expected;
  EXPECT_EQ(expected, added);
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
  EXPECT_LE(static_cast<size_t>(at - (list.First() - 1) + 1) * sizeof(wchar_t), kov::TargetList::kBytes);
}

// Settings of node {0x4015, 2} held in memory.
class TestSettings : public kov::CVnCfgManager {
 public:
  std::map<uint32_t, int> ints;
  std::string extra;
  int initialized = 0, uninitialized = 0;

  int Initialize(const char*, int, const char*) override { return ++initialized, 1; }
  int GetItemInt(const uint32_t* path, uint32_t item, int def) override {
    if (path[0] != 0x4015 || path[1] != 2 || path[2] != 0) return def;
    auto found = ints.find(item);
    return found == ints.end() ? def : found->second;
  }
  int GetItemString(const uint32_t* path, uint32_t item, const char* def, char* buffer, int size) override {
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
  enum OnList { kNothing, kReportStart, kSayScanEnd, kSayScanEndLowerCase, kSayScanEndEmpty };
  OnList on_list = kReportStart;
  bool end_on_stop = true;

  Lists lists;
  int stops = 0, releases = 0;
  std::string caller;
  kov::IScanPageCallback* callback = nullptr;
  PreviousCallback previous;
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
    for (const wchar_t* at = targets; *at != 0; at += wcslen(at) + 1) list.push_back(at);
    lists.push_back(list);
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
    if (end_on_stop) callback->OnMessage("ScanEnd", 7);
    return 1;
  }
  int SetCallback(kov::IScanPageCallback* installed) override { return callback = installed, 1; }
  int GetCallback(kov::IScanPageCallback** installed) override { return *installed = &previous, 1; }
};

TestEngine* g_engine = nullptr;

void* __stdcall TestFactory(int id, int reserved) {
  return id == kov::kScanPageEngineObject && reserved == 0 ? kov::HandOutObject(g_engine) : nullptr;
}

class IdleScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_engine = &engine_;
    options_.page_factory = TestFactory;
    options_.hub_folder = "C:\\no-hub-here";
    options_.settings = &settings_;
    options_.places = &places_;
    options_.start_wait_ms = 0;
    options_.end_wait_ms = 0;
  }
  void TearDown() override { g_engine = nullptr; }

  TestEngine engine_;
  TestSettings settings_;
  TestPlaces places_;
  kov::IdleScanOptions options_;
};

TEST_F(IdleScanTest, EachScanOfScanTypeStartsFromAnEmptyList) {
  const std::wstring long_piece(300, L'p');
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
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(engine_.list_given.Get(), 60000));
  // Other messages, and data without an ending 0, leave the scan running.
  const char unended[3] = {'a', 'b', 'c'};
  EXPECT_EQ(0, scan.OnHubMessage(101, unended, 3));
  EXPECT_EQ(0, scan.OnHubMessage(99, nullptr, 0));
  EXPECT_EQ(WAIT_TIMEOUT, ::WaitForSingleObject(thread.Get(), 0));
  EXPECT_EQ(0, engine_.stops);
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
  const struct {
    const char* name;
    bool backup;  // OnBackupFailed instead of OnVirusFound
    bool record;  // the call record points to a virus record
    uint16_t type;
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
  const int calls_before = engine_.previous.calls;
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
  EXPECT_EQ(calls, engine_.previous.calls);
}

}  // namespace
