// KovPageW.dll: the target list it reads, what it makes of each answer, and
// whole scans through GetDLLObject with a recording callback against the
// clamd of the test fixture.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "config_store.h"
#include "kov/plugin_factory.h"
#include "kov/scan_page.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"
#include "scan_page_engine.h"
#include "scan_samples.h"
#include "scan_window.h"

namespace {

constexpr DWORD kScanWaitLimitMs = 120000;  // a failure bound only

TEST(ScanPageList, ReadsStringsUpToTheEmptyOne) {
  // One character too long on purpose: the ending zero that c_str() supplies lies just past the
  // kScanPageListChars characters that may be read.
  std::wstring unended(kov::kScanPageListChars, L'x');
  // A complete string "a" followed by one that does not end in time: the second is dropped without
  // losing the first.
  std::wstring after_full = std::wstring(L"a") + L'\0' + std::wstring(kov::kScanPageListChars, L'y');
  const struct {
    const char* name;
    std::wstring list;
    std::vector<std::wstring> targets;
  } cases[] = {
      {"two targets", std::wstring(L"C:\\\0D:\\dir\0\0", 12), {L"C:\\", L"D:\\dir"}},
      {"empty list", std::wstring(L"\0\0", 2), {}},
      {"stops at the first empty string", std::wstring(L"BOOT\0\0MEM\0\0", 11), {L"BOOT"}},
      {"a string not ended within 780 characters is dropped", unended, {}},
      {"earlier strings are kept", after_full, {L"a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.targets, kovpagew::ParseTargetList(c.list.c_str())) << c.name;
  EXPECT_TRUE(kovpagew::ParseTargetList(nullptr).empty());
}

// The same answer can lead to different reactions, depending on the event asked about. The default
// answer cleans a found virus, deletes after a failed cleaning, and leaves the file alone when its
// backup failed. An answer of 0 for a virus is treated like the default.
TEST(ScanPageAnswers, EachAnswerBecomesAReaction) {
  const struct {
    uint32_t answer;
    uint16_t type;
    int reaction;
  } cases[] = {
      {kov::kPageAnswerClean, kov::kScanEventVirus, kov::kReactClean},
      {kov::kPageAnswerDelete, kov::kScanEventVirus, kov::kReactDelete},
      {kov::kPageAnswerIgnore, kov::kScanEventVirus, kov::kReactIgnore},
      {kov::kPageAnswerDefault, kov::kScanEventVirus, kov::kReactClean},
      {0, kov::kScanEventVirus, kov::kReactClean},
      {kov::kPageAnswerDelete, kov::kScanEventCleanFailed, kov::kReactDelete},
      {kov::kPageAnswerIgnore, kov::kScanEventCleanFailed, kov::kReactIgnore},
      {kov::kPageAnswerClean, kov::kScanEventCleanFailed, kov::kReactIgnore},  // cannot clean again: left
      {kov::kPageAnswerDefault, kov::kScanEventCleanFailed, kov::kReactDelete},
      {kov::kPageAnswerClean, kov::kScanEventBackupFailed, kov::kReactClean},
      {kov::kPageAnswerDelete, kov::kScanEventBackupFailed, kov::kReactDelete},
      {kov::kPageAnswerDefault, kov::kScanEventBackupFailed, kov::kReactIgnore},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.reaction, kovpagew::ReactionForAnswer(c.answer, c.type))
        << "answer " << c.answer << " type " << c.type;
}

// Records every call and answers the decisions by file name.
class RecordingCallback : public kov::IScanPageCallback {
 public:
  // One prepared answer: it applies when both the event type and the end of the object's path
  // match. Decide takes the first match in the vector, so of two matching entries the earlier one
  // wins.
  struct Decision {
    std::string file;  // ends the object's path
    uint16_t type;
    uint32_t answer;
  };
  // Fill this before the scan starts, since the session reads it from its own thread.
  std::vector<Decision> answers;
  // Stops the scan when this many objects were reported (0: never), by
  // pressing the window's Stop button or through the engine.
  int stop_after = 0;
  bool stop_by_button = false;
  // Set by ScanPageTest::Scan; needed when stop_after is used without the button.
  kov::IScanPageEngine* engine = nullptr;

  // The callbacks come from the session's thread while the test body runs on another, so both
  // sides take this lock before they touch the records below.
  std::mutex mutex;
  std::vector<std::string> objects;                         // OnScanObject, in order
  std::vector<std::pair<std::string, uint16_t>> decisions;  // OnVirusFound / OnBackupFailed
  std::vector<std::pair<std::string, uint16_t>> results;
  std::vector<std::string> messages;
  std::wstring window_title;  // of the scan window, seen during the scan
  // The scan window as the scan ends: its controls' texts and list lines.
  std::map<int, std::wstring> window_texts;
  std::vector<std::wstring> virus_lines, not_scanned_lines;
  // A manual-reset event: it stays set after the end of a scan, so a callback used for a second
  // scan needs a ResetEvent in between.
  kov::ScopedHandle ended{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};

  uint32_t OnScanObject(kov::VNScanEvent* event) override {
    std::lock_guard<std::mutex> lock(mutex);
    objects.push_back(event->object);
    HWND window = ::FindWindowW(kovpagew::ScanWindow::kClassName, nullptr);
    // The title is taken at the first report that finds the window and is then left alone.
    if (window && window_title.empty()) {
      wchar_t title[200] = {};
      ::GetWindowTextW(window, title, 200);
      window_title = title;
    }
    // Compared for equality, so the stop is ordered once, even if further objects are reported
    // after it. The count includes the empty object that marks the start of the list: with 4 the
    // order comes at the third file.
    if (stop_after != 0 && static_cast<int>(objects.size()) == stop_after) {
      if (stop_by_button && window)
        ::SendMessageW(::GetDlgItem(window, kovpagew::ScanWindow::kStopButton), BM_CLICK, 0, 0);
      else
        engine->Stop();
    }
    return 0;
  }
  uint32_t OnVirusFound(kov::VNScanEvent* event) override { return Decide(event); }
  uint32_t OnScanResult(kov::VNScanEvent* event) override {
    std::lock_guard<std::mutex> lock(mutex);
    // Results are recorded without a decision; the test looks here for targets that could not be
    // scanned.
    results.emplace_back(event->object, event->result->result_kind);
    return 0;
  }
  uint32_t OnReserved4(kov::VNScanEvent*) override { return 0; }
  uint32_t OnBackupFailed(kov::VNScanEvent* event) override { return Decide(event); }
  uint32_t OnReserved6(kov::VNScanEvent*) override { return 0; }
  uint32_t OnReserved7(kov::VNScanEvent*) override { return 0; }
  uint32_t OnReserved8(kov::VNScanEvent*) override { return 1; }
  uint32_t OnMessage(const char* text, uint32_t length) override {
    std::lock_guard<std::mutex> lock(mutex);
    // The text is taken by its length, without relying on an ending zero.
    messages.emplace_back(text, length);
    // The window is read at the end message, while it still shows the final state, and before the
    // event is set: once the event wakes the test, the texts and lines are already there.
    if (messages.back() == kov::kScanPageEndMessage) {
      ReadWindow();
      ::SetEvent(ended.Get());
    }
    return 0;
  }
  uint32_t OnReserved10(uintptr_t) override { return 0; }
  uint32_t OnReserved11(uintptr_t) override { return 0; }
  uint32_t OnReserved12(uintptr_t) override { return 0; }
  uint32_t OnReserved13(uintptr_t) override { return 0; }
  uint32_t OnReserved14(uintptr_t) override { return 0; }
  uint32_t ScanStart() override { return 0; }
  uint32_t ScanEnd() override { return 0; }

 private:
  static std::vector<std::wstring> ListLines(HWND list) {
    std::vector<std::wstring> lines;
    const LRESULT count = ::SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      wchar_t line[1024] = {};
      // LB_GETTEXT is given no buffer size, so the length is asked for first. 1023 characters and
      // the ending zero just fit; a longer line is recorded as empty, which keeps the number of
      // lines right.
      if (::SendMessageW(list, LB_GETTEXTLEN, i, 0) < 1024)
        ::SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
      lines.push_back(line);
    }
    return lines;
  }
  void ReadWindow() {
    HWND window = ::FindWindowW(kovpagew::ScanWindow::kClassName, nullptr);
    // Without a window the records stay empty, and the comparisons of texts and lines in the tests
    // then fail.
    if (!window) return;
    // The 0 stands for the window itself, so window_texts[0] holds the title beside the texts of
    // the controls.
    for (int id : {0, kovpagew::ScanWindow::kStopButton, kovpagew::ScanWindow::kStatusText,
                   kovpagew::ScanWindow::kNotScannedLabel, kovpagew::ScanWindow::kVirusLabel}) {
      wchar_t text[512] = {};
      ::GetWindowTextW(id == 0 ? window : ::GetDlgItem(window, id), text, 512);
      window_texts[id] = text;
    }
    virus_lines = ListLines(::GetDlgItem(window, kovpagew::ScanWindow::kVirusList));
    not_scanned_lines = ListLines(::GetDlgItem(window, kovpagew::ScanWindow::kNotScannedList));
  }
  // Answers OnVirusFound and OnBackupFailed alike. The event type is recorded with the path, so a
  // test can tell a first question about a file from the one that follows a failed cleaning.
  uint32_t Decide(kov::VNScanEvent* event) {
    std::lock_guard<std::mutex> lock(mutex);
    const std::string object = event->object;
    const uint16_t type = event->result->result_kind;
    decisions.emplace_back(object, type);
    for (const Decision& d : answers) {
      // Compares the end of the path, so "stays.com" matches a file of that name in whatever
      // temporary folder the test got. The size check comes first because the subtraction below
      // would wrap round for a shorter object.
      if (type == d.type && object.size() >= d.file.size() &&
          object.compare(object.size() - d.file.size(), d.file.size(), d.file) == 0)
        return d.answer;
    }
    // Files without a prepared answer get the default, which is how eicar.com is first to be
    // cleaned and then deleted.
    return kov::kPageAnswerDefault;
  }
};

// Loads the real DLL and drives the engine its factory hands out, with settings that point at the
// clamd of the fixture. library_ is declared after the two folder members, so it is released
// before they are destroyed.
class ScanPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const int port = kov_test::FixtureClamdPort();
    ASSERT_NE(0, port) << "no clamd from the test fixture (scripts/clamd.sh)";
    kov_test::WriteEngineSettings(product_.DataDir(), port, product_.DataFile("Quarantine"),
                                  product_.DataFile("debug.log"));
    // An empty tree replaces the stored configuration, so the scans do not depend on settings from
    // elsewhere.
    ASSERT_EQ(kov::kCfgOk, kov::ConfigStore::Replace(product_.DataFile("VnConfig.cfg"), kov::ConfigTree()));
    ASSERT_TRUE(
        kov_test::WriteFileText(product_.DataFile("Language.ini"), "[Language]\r\nCurrent=English\r\n"));
    library_.Reset(::LoadLibraryA(kov::kScanPageLibrary));
    ASSERT_TRUE(library_) << "KovPageW.dll";
    auto factory = reinterpret_cast<kov::GetDLLObjectFn>(
        reinterpret_cast<void*>(::GetProcAddress(library_.Get(), kov::kScanPageFactoryExport)));
    ASSERT_NE(nullptr, factory);
    // The factory must answer null for an object number it does not serve, rather than hand out
    // the engine for whatever is asked.
    EXPECT_EQ(nullptr, factory(0x1105, 0));
    engine_ = static_cast<kov::IScanPageEngine*>(kov::StepBackObject(factory(kov::kScanPageEngineObject, 0)));
    ASSERT_NE(nullptr, engine_);
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped at a failed assertion, and then there may be no engine
    // yet. The 0 from Release shows that the test held the last reference.
    if (engine_) {
      EXPECT_EQ(0, engine_->Release());
    }
  }
  // Scans `targets` with `callback` installed; false when the scan did not end.
  bool Scan(const std::vector<std::string>& targets, RecordingCallback* callback) {
    callback->engine = engine_;
    engine_->SetCallerName("Tester");
    engine_->SetCallback(callback);
    // Builds the form that ParseTargetList reads: each target with its ending zero, then an empty
    // string. {"MEMX", "mem"} becomes "MEMX\0mem\0\0".
    std::wstring list;
    // Widens byte by byte, which is right for plain ASCII paths only.
    for (const std::string& target : targets) list += std::wstring(target.begin(), target.end()) + L'\0';
    list += L'\0';
    // ScanList returns 1 once it has taken the list; the scan then runs on another thread, and its
    // end is seen through the callback's event.
    if (engine_->ScanList(list.c_str(), 0x4015, "Tester") != 1) return false;
    return ::WaitForSingleObject(callback->ended.Get(), kScanWaitLimitMs) == WAIT_OBJECT_0;
  }

  kov_test::ProductFolders product_;
  kov_test::TempDir temp_;
  kov::ScopedLibrary library_;
  kov::IScanPageEngine* engine_ = nullptr;
};

TEST_F(ScanPageTest, ScansAFolderAsksForDecisionsAndCarriesThemOut) {
  const std::string eicar = kov_test::EicarBytes();
  const std::string folder = temp_.File("samples");
  ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryA((folder + "\\deeper").c_str(), nullptr));
  // Each row is one path through the decisions: nothing found, cleaning failed and then deleted,
  // ignored, cleaning failed and then left, and cleaned. Only the last one changes the contents of
  // a file that stays.
  const struct {
    const char* file;
    std::string bytes;
    std::string bytes_after;  // empty: deleted
  } files[] = {
      {"clean.txt", "nothing here", "nothing here"},
      {"deeper\\eicar.com", eicar, ""},  // default answers: clean, then delete
      {"kept.com", eicar, eicar},        // answered: ignore
      {"stays.com", eicar, eicar},       // answered: clean, and clean again when cleaning failed: left
      {"sample.exe", kov_test::CleanableBytes("head|", "|tail"), "head||tail"},  // answered: clean
  };
  for (const auto& f : files) ASSERT_TRUE(kov_test::WriteFileText(folder + "\\" + f.file, f.bytes)) << f.file;
  const std::string single = temp_.File("single.txt");
  ASSERT_TRUE(kov_test::WriteFileText(single, "single"));

  RecordingCallback callback;
  // eicar.com has no entry here on purpose, so that it shows the default answers. stays.com needs
  // two, because it is asked about once when found and once more when cleaning failed.
  callback.answers = {{"kept.com", kov::kScanEventVirus, kov::kPageAnswerIgnore},
                      {"sample.exe", kov::kScanEventVirus, kov::kPageAnswerClean},
                      {"stays.com", kov::kScanEventVirus, kov::kPageAnswerClean},
                      {"stays.com", kov::kScanEventCleanFailed, kov::kPageAnswerClean}};
  // "mem" asks for the running programs. "MEMX" merely begins like it and must be treated as a
  // path that does not exist.
  ASSERT_TRUE(Scan({folder, single, "MEMX", "mem"}, &callback));

  for (const auto& f : files) {
    const std::string path = folder + "\\" + f.file;
    if (f.bytes_after.empty())
      EXPECT_FALSE(kov_test::FileExists(path)) << f.file;
    else
      EXPECT_EQ(f.bytes_after, kov_test::ReadFileText(path)) << f.file;
  }
  std::lock_guard<std::mutex> lock(callback.mutex);
  // The start of the list first, then every file of the folder, the single
  // file and the running programs, this one among them.
  ASSERT_LE(8u, callback.objects.size());
  // The indexes follow from the order of the list: 0 is the start, 1 to 5 are the five files of
  // the folder, 6 is the single file, and the programs come from 7 on. That makes at least eight
  // with one program.
  EXPECT_EQ("", callback.objects[0]);
  EXPECT_EQ(single, callback.objects[6]);
  char self[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, self, MAX_PATH);
  // Compared without regard to case, as Windows may report the same path in different spellings.
  EXPECT_NE(callback.objects.end(),
            std::find_if(callback.objects.begin() + 7, callback.objects.end(),
                         [&](const std::string& o) { return _stricmp(o.c_str(), self) == 0; }))
      << self;
  // Must stand in sorted order itself, by path and then by event number, since it is compared with
  // a sorted copy. clean.txt is missing because nothing is asked about it.
  const std::vector<std::pair<std::string, uint16_t>> decisions_expected = {
      {folder + "\\deeper\\eicar.com", kov::kScanEventVirus},
      {folder + "\\deeper\\eicar.com", kov::kScanEventCleanFailed},
      {folder + "\\kept.com", kov::kScanEventVirus},
      {folder + "\\sample.exe", kov::kScanEventVirus},
      {folder + "\\stays.com", kov::kScanEventVirus},
      {folder + "\\stays.com", kov::kScanEventCleanFailed}};
  // Sorted so that the test does not depend on the order in which the folder's files are visited.
  auto decisions = callback.decisions;
  std::sort(decisions.begin(), decisions.end());
  EXPECT_EQ(decisions_expected, decisions);
  // The target that is not there is reported as not scanned, apart from the viruses.
  bool missing_reported = false;
  for (const auto& r : callback.results)
    missing_reported |= r.first == "MEMX" && r.second == kov::kScanEventNotScanned;
  EXPECT_TRUE(missing_reported);
  // Running programs over the engine's stream limit (this one among them) are
  // listed as not scanned too; the folder's files and the single file never are.
  EXPECT_NE(callback.not_scanned_lines.end(),
            std::find(callback.not_scanned_lines.begin(), callback.not_scanned_lines.end(),
                      std::wstring(L"MEMX  (file cannot be read)")));
  // No line may name the folder or the single file: a find that returns a position means that a
  // readable file was listed as not scanned.
  for (const std::wstring& line : callback.not_scanned_lines) {
    EXPECT_EQ(std::wstring::npos, line.find(std::wstring(folder.begin(), folder.end()))) << line.c_str();
    EXPECT_EQ(std::wstring::npos, line.find(std::wstring(single.begin(), single.end()))) << line.c_str();
  }
  // The file that could not be cleaned is said to be left, with its copy in the quarantine.
  const std::wstring stays_line =
      L"  " + std::wstring(folder.begin(), folder.end()) +
      L"\\stays.com  (cannot be cleaned: left as it is, a copy is in the quarantine)";
  // Compares the end of the line only, because the line begins with the virus name, which comes
  // from the engine. The size must be greater, so some name has to stand before it.
  EXPECT_EQ(1, std::count_if(
                   callback.virus_lines.begin(), callback.virus_lines.end(), [&](const std::wstring& line) {
                     return line.size() > stays_line.size() &&
                            line.compare(line.size() - stays_line.size(), stays_line.size(), stays_line) == 0;
                   }));
  // One line each for eicar.com, kept.com, sample.exe and stays.com. A second line for a file
  // asked about twice would show that its outcome was added instead of replacing the old line.
  EXPECT_EQ(4u, callback.virus_lines.size());
  ASSERT_FALSE(callback.messages.empty());
  EXPECT_EQ(kov::kScanPageEndMessage, callback.messages.back());
  EXPECT_EQ(L"Kov Idle Scan - Tester", callback.window_title);  // the test's Language.ini: English
}

TEST_F(ScanPageTest, AStopOrderEndsTheScanPromptly) {
  const std::string folder = temp_.File("many");
  ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
  // Far more files than the six objects allowed below, so a scan that ignored the order would be
  // noticed.
  constexpr int kFiles = 60;
  for (int i = 0; i < kFiles; ++i)
    ASSERT_TRUE(kov_test::WriteFileText(folder + "\\file" + std::to_string(i) + ".txt", "plain"));
  const struct {
    const char* name;
    bool by_button;
  } cases[] = {{"the engine's Stop", false}, {"the window's Stop button", true}};
  // Both rounds use the same engine, so the second also shows that a stopped engine takes a new
  // list and does not start out stopped.
  for (const auto& c : cases) {
    RecordingCallback callback;
    callback.stop_after = 4;  // the start and three files
    callback.stop_by_button = c.by_button;
    // Scan still returns true here: a stopped scan sends the end message like a finished one.
    ASSERT_TRUE(Scan({folder}, &callback)) << c.name;
    std::lock_guard<std::mutex> lock(callback.mutex);
    EXPECT_GE(callback.objects.size(), 4u) << c.name;
    EXPECT_LE(callback.objects.size(), 6u) << c.name;  // at most the file being scanned after the order
    // Checked first because the index below, size() - 2, would wrap round with fewer than two
    // messages.
    ASSERT_GE(callback.messages.size(), 2u) << c.name;
    // The word about the stop comes directly before the end message, which stays the last one in
    // either case.
    EXPECT_EQ("ScanStopped", callback.messages[callback.messages.size() - 2]) << c.name;
    EXPECT_EQ(kov::kScanPageEndMessage, callback.messages.back()) << c.name;
  }
}

TEST_F(ScanPageTest, TheWindowSpeaksTheChosenLanguage) {
  const struct {
    const char* language;
    std::wstring title, stop, not_scanned_label, finished, not_scanned_line;
  } cases[] = {
      {"English", L"Kov Idle Scan - Tester", L"Stop", L"Could not be scanned:", L"Scan finished.",
       L"NOWHERE  (file cannot be read)"},
      {"Chinese", L"Kov 空闲扫描 - Tester", L"停止", L"无法扫描的文件：", L"扫描完成。",
       L"NOWHERE  (文件无法读取)"},
  };
  // The engine and its library stay loaded between the rounds while the language file changes, so
  // the second round passes only if the choice is read again for a new scan.
  for (const auto& c : cases) {
    ASSERT_TRUE(kov_test::WriteFileText(product_.DataFile("Language.ini"),
                                        std::string("[Language]\r\nCurrent=") + c.language + "\r\n"));
    RecordingCallback callback;
    // A target that does not exist is enough: it brings up the window and gives one line with a
    // translated reason, without a file to scan.
    ASSERT_TRUE(Scan({"NOWHERE"}, &callback)) << c.language;
    std::lock_guard<std::mutex> lock(callback.mutex);
    EXPECT_EQ(c.title, callback.window_texts[0]) << c.language;
    EXPECT_EQ(c.stop, callback.window_texts[kovpagew::ScanWindow::kStopButton]) << c.language;
    EXPECT_EQ(c.not_scanned_label, callback.window_texts[kovpagew::ScanWindow::kNotScannedLabel])
        << c.language;
    EXPECT_EQ(c.finished, callback.window_texts[kovpagew::ScanWindow::kStatusText]) << c.language;
    // Compares the whole list, so an extra line fails the test as much as a wrong text.
    EXPECT_EQ(std::vector<std::wstring>{c.not_scanned_line}, callback.not_scanned_lines) << c.language;
    EXPECT_TRUE(callback.virus_lines.empty()) << c.language;
  }
}

// A client whose callback hangs: the engine's last Release gives up after
// its (here zero) wait; the session ends later and takes the engine with it.
class HangingCallback : public RecordingCallback {
 public:
  // The callback sets entered when the session has reached it and waits for go_on, which the test
  // sets. Both are manual-reset, so once go_on is set the later calls pass straight through.
  kov::ScopedHandle entered{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  kov::ScopedHandle go_on{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  uint32_t OnScanObject(kov::VNScanEvent* event) override {
    ::SetEvent(entered.Get());
    ::WaitForSingleObject(go_on.Get(), INFINITE);
    // The recording, and with it the mutex, comes after the wait, so the session does not hold the
    // lock while it hangs.
    return RecordingCallback::OnScanObject(event);
  }
};

TEST_F(ScanPageTest, ReleaseDoesNotWaitForEverForAHungSession) {
  HangingCallback callback;
  // Created directly instead of through the DLL, because the factory offers no way to set the
  // wait. The test does not delete it: the engine sees to that itself after the last Release.
  auto* engine = new kovpagew::ScanPageEngine(0);
  engine->SetCallback(&callback);
  ASSERT_EQ(1, engine->ScanList(L"NOWHERE\0\0", 0x4015, "Tester"));
  // Makes sure that the session is inside the callback before Release is called; otherwise it
  // might end early and the test would prove nothing.
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(callback.entered.Get(), kScanWaitLimitMs));
  EXPECT_EQ(0, engine->Release()) << "returns while the session hangs in the callback";
  // A wait of zero just looks at the event: the end message has not come, so Release did return
  // before the session ended. From here on the test no longer touches the engine.
  EXPECT_EQ(WAIT_TIMEOUT, ::WaitForSingleObject(callback.ended.Get(), 0));
  ::SetEvent(callback.go_on.Get());
  // The session goes on to its end (stopped) and then deletes the engine.
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(callback.ended.Get(), kScanWaitLimitMs));
  // The callback lives on this function's stack, so the test waits for the end message above
  // before it reads the records and returns.
  std::lock_guard<std::mutex> lock(callback.mutex);
  EXPECT_EQ(kov::kScanPageEndMessage, callback.messages.back());
}

// A client whose "ScanEnd" callback does not come back (the first time):
// the next ScanList refuses its list after its (here short) wait instead of
// waiting for ever, and takes lists again once that callback returned (the
// same wait covers the thread's own end after the callback).
class HangingEndCallback : public RecordingCallback {
 public:
  kov::ScopedHandle entered{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  kov::ScopedHandle go_on{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  // Counts the end messages, so that the first session hangs and a later one gets through.
  std::atomic<int> ends{0};
  uint32_t OnMessage(const char* text, uint32_t length) override {
    // The text is compared first, so other messages do not raise the count.
    if (std::string(text, length) == kov::kScanPageEndMessage && ++ends == 1) {
      ::SetEvent(entered.Get());
      ::WaitForSingleObject(go_on.Get(), INFINITE);
    }
    // Called after the wait, so the end message is recorded and the ended event set only once the
    // test has let the callback go.
    return RecordingCallback::OnMessage(text, length);
  }
};

TEST_F(ScanPageTest, AListIsRefusedWhileTheSessionBeforeHangsInItsEndCallback) {
  HangingEndCallback callback;
  // The refused ScanList below takes this long to return. The same time must be enough for the
  // first session's thread to finish before the third list is taken, so a very small value could
  // make that step fail.
  constexpr DWORD kEarlierSessionWaitMs = 3000;
  auto* engine =
      new kovpagew::ScanPageEngine(kovpagew::ScanPageEngine::kReleaseWaitMs, kEarlierSessionWaitMs);
  engine->SetCallback(&callback);
  ASSERT_EQ(1, engine->ScanList(L"FIRST\0\0", 0x4015, "Tester"));
  // From here the first session has done its scanning but not yet ended, which is the state the
  // next list has to meet.
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(callback.entered.Get(), kScanWaitLimitMs));
  // 0 means that the list was not taken; neither its target nor another end message may turn up in
  // the records later.
  EXPECT_EQ(0, engine->ScanList(L"REFUSED\0\0", 0x4015, "Tester")) << "refused, not hung";
  EXPECT_EQ(WAIT_TIMEOUT, ::WaitForSingleObject(callback.ended.Get(), 0)) << "still in its end callback";
  ::SetEvent(callback.go_on.Get());
  // The event is reset right after this wait and before the third list is given. Left set, it
  // would let the wait for the third session return at once.
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(callback.ended.Get(), kScanWaitLimitMs));
  ::ResetEvent(callback.ended.Get());
  ASSERT_EQ(1, engine->ScanList(L"THIRD\0\0", 0x4015, "Tester")) << "taken once the callback returned";
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(callback.ended.Get(), kScanWaitLimitMs));
  EXPECT_EQ(0, engine->Release()) << "both sessions ended: deleted at once";
  std::lock_guard<std::mutex> lock(callback.mutex);
  // Two end messages for three lists, as the refused one started no session.
  EXPECT_EQ(2, std::count(callback.messages.begin(), callback.messages.end(), kov::kScanPageEndMessage));
  std::vector<std::string> reported;
  for (const auto& result : callback.results) reported.push_back(result.first);
  // Each taken list has one missing target and so gives one result. The order shows that the
  // sessions ran one after the other.
  EXPECT_EQ((std::vector<std::string>{"FIRST", "THIRD"}), reported) << "the refused list was not scanned";
}

}  // namespace
