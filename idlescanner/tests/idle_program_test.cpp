// KovIdle.exe as the suite starts it: the command-line rule, the checks for
// other scans, and a whole screen-saver scan through KovPageW.dll against the
// clamd of the test fixture, seen through the files and the debug log.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "config_store.h"
#include "config_text.h"
#include "kov/idle/idle_program.h"
#include "kov/program_folder.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"
#include "scan_samples.h"

namespace {

// Three minutes; past that, RunIdle ends the process and answers -1, so a hanging program fails
// its test instead of blocking the run.
constexpr DWORD kProgramWaitLimitMs = 180000;  // a failure bound only

// `text` as a quoted text of the configuration's text form.
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    // A folder such as C:\a must be written with a doubled backslash, or the backslash would be
    // read as the start of an escape.
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

class IdleProgramTest : public ::testing::Test {
 protected:
  // Settings item 53 starts at 0, with no scan type set, so a test that wants a scan must call
  // WriteSettings itself. The wrapper macro is needed because a failed ASSERT in a helper only
  // leaves that helper.
  void SetUp() override {
    port_ = kov_test::FixtureClamdPort();
    ASSERT_NE(0, port_) << "no clamd from the test fixture (scripts/clamd.sh)";
    kov_test::WriteEngineSettings(product_.DataDir(), port_, product_.DataFile("Quarantine"), log_);
    ASSERT_NO_FATAL_FAILURE(WriteSettings("53 = int 0\n"));
  }
  // Builds a new tree from the fixed head and `items` alone, so nothing of an earlier call carries
  // over and a test must pass all the items it needs. `items` are lines of node [0x4015 2].
  void WriteSettings(const std::string& items) {
    kov::ConfigTree tree;
    std::string error;
    ASSERT_TRUE(kov::ParseConfigText("[1 3]\n3 = text \"check\"\n[0x4015 2]\n" + items, &tree, &error))
        << error;
    ASSERT_EQ(kov::kCfgOk, kov::ConfigStore::Replace(product_.DataFile("VnConfig.cfg"), tree));
  }
  // Runs KovIdle.exe with `arguments`; its exit code, or -1 when it did not end.
  long RunIdle(const std::string& arguments) {
    ::DeleteFileA(log_.c_str());
    // The path is quoted because the folder may contain spaces. CreateProcessA gets no separate
    // program name and takes it from this command line.
    std::string command = "\"" + kov::ProgramFolder() + "\\KovIdle.exe\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process))
      return -1;
    // Both handles are owned from here on, so the early return after a timeout closes them too.
    kov::ScopedHandle process_handle(process.hProcess), thread_handle(process.hThread);
    if (::WaitForSingleObject(process.hProcess, kProgramWaitLimitMs) != WAIT_OBJECT_0) {
      ::TerminateProcess(process.hProcess, 1);
      return -1;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    return static_cast<long>(code);
  }
  std::string Log() const { return kov_test::ReadFileText(log_); }
  // The lines appear in this order in the log.
  static ::testing::AssertionResult InOrder(const std::string& log, const std::vector<std::string>& lines) {
    // Each search starts behind the previous match, so a line listed twice must appear twice.
    // Other log lines may stand in between.
    size_t at = 0;
    for (const std::string& line : lines) {
      size_t found = log.find(line, at);
      if (found == std::string::npos)
        return ::testing::AssertionFailure() << "missing after offset " << at << ": " << line;
      at = found + line.size();
    }
    return ::testing::AssertionSuccess();
  }

  kov_test::ProductFolders product_;
  kov_test::TempDir temp_;
  // Initialised from temp_, so it must stay declared after it.
  const std::string log_ = temp_.File("idle.log");
  int port_ = 0;
};

// Item 53 is 0 here, so even the accepted switch ends without a scan. The log line tells the cases
// apart, as the exit code is 0 in all of them.
TEST_F(IdleProgramTest, RunsOnlyWithTheScreenSaverSwitch) {
  const struct {
    const char* arguments;
    const char* line;
  } cases[] = {
      {"/screensaver", "CKovIdlerScan::Scan() not local screensaver setting"},
      {"-ScreenSaverX", "KovIdle.exe need Run with commandline as \"-ScreenSaver\""},
      {"", "KovIdle.exe need Run with commandline as \"-ScreenSaver\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(0, RunIdle(c.arguments)) << c.arguments;
    const std::string log = Log();
    EXPECT_TRUE(InOrder(log, {"KovIdle.exe enter WinMain Proc In Thread", c.line})) << c.arguments << "\n"
                                                                                    << log;
  }
}

TEST_F(IdleProgramTest, ASecondScanOfTheSuiteMakesItExitAtOnce) {
  const struct {
    std::wstring event;
    const char* line;
  } cases[] = {
      {std::wstring(L"Global\\") + kov::kScreenSaverScanEventId,
       "KovIdle.exe detect another screensaver scanner runing"},
      {kov::kTimerScanEventId, "KovIdle.exe detect another timer scanning runing"},
      {std::wstring(L"Global\\") + kov::kTimerScanEventId,
       "KovIdle.exe detect another timer scanning runing"},
  };
  // A scan is set up, so the early exit can only come from the event and not from a missing
  // setting.
  ASSERT_NO_FATAL_FAILURE(WriteSettings("53 = int 0x08\n"));
  for (const auto& c : cases) {
    // Lives for one pass of the loop. Closing it removes the event, so the next case meets only
    // its own.
    kov::ScopedHandle other(::CreateEventW(nullptr, TRUE, FALSE, c.event.c_str()));
    ASSERT_TRUE(other);
    EXPECT_EQ(0, RunIdle("-ScreenSaver")) << c.line;
    const std::string log = Log();
    EXPECT_TRUE(InOrder(log, {"KovIdle.exe enter WinMain", c.line})) << log;
    EXPECT_EQ(std::string::npos, log.find("CKovIdler::Init()")) << c.line;
  }
}

TEST_F(IdleProgramTest, ScreenSaverScanHandlesTheVirusesAsTheSettingsSay) {
  const std::string folder = temp_.File("samples");
  ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
  const std::string eicar = kov_test::EicarBytes();
  const struct {
    const char* file;
    std::string bytes;
    std::string bytes_after;  // empty: deleted
  } files[] = {
      {"clean.txt", "nothing here", "nothing here"},
      {"eicar.com", eicar, ""},                                                  // clean fails: delete
      {"sample.exe", kov_test::CleanableBytes("head|", "|tail"), "head||tail"},  // cleaned
  };
  for (const auto& f : files) ASSERT_TRUE(kov_test::WriteFileText(folder + "\\" + f.file, f.bytes));
  // Item 54 separates its targets with "|". Items 10 and 11 decide the outcome: 1 tries to clean a
  // found virus, and 2 deletes it when cleaning fails. So sample.exe keeps "head||tail", and
  // eicar.com, which can't be cleaned, goes. The second target does not exist and must not stop
  // the scan of the first.
  ASSERT_NO_FATAL_FAILURE(WriteSettings("53 = int 0x20\n54 = text " +
                                        Quoted(folder + "|" + temp_.File("missing")) +
                                        "\n10 = int 1\n11 = int 2\n109 = int 3\n"));

  EXPECT_EQ(0, RunIdle("-ScreenSaver"));
  for (const auto& f : files) {
    const std::string path = folder + "\\" + f.file;
    if (f.bytes_after.empty())
      EXPECT_FALSE(kov_test::FileExists(path)) << f.file;
    else
      EXPECT_EQ(f.bytes_after, kov_test::ReadFileText(path)) << f.file;
  }
  // Read after the process has ended, so the closing lines are in it. The scan type is logged in
  // hexadecimal: 20 stands for 0x20.
  const std::string log = Log();
  EXPECT_TRUE(
      InOrder(log, {"KovIdle.exe enter WinMain", "CKovIdler::Init() Function Enter",
                    "CKovIdlerScan::Init() init scanengine Success", "CKovIdlerScan::Scan()  Function Enter",
                    "scantype=20 scanmore=" + folder, "CKovIdlerScan::ScanType(20, " + folder,
                    "CKovIdlerScan ScanStart", "CKovIdlerScan::Scan() detect scan start, wait for end",
                    "CKovIdlerScan ScanEnd", "CKovIdlerScan::Scan() detect scan end, exiting",
                    "CKovIdlerScan::Uninit() Function Enter", "KovIdle.exe outer WinMain Proc In Thread"}))
      << log;
  EXPECT_NE(std::string::npos, log.find("missing: not found, not scanned")) << log;
}

}  // namespace
