// The crash handler: its installation, the hand-off file, and real crashes of
// KovCrashDemo.exe (built beside this program) answered by a test thread.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "config_store.h"
#include "config_text.h"
#include "handoff_file.h"
#include "kov/appmgr.h"
#include "kov/idle/crash_folder.h"
#include "kov/idle/crash_handler.h"
#include "kov/idle/unicode_ini.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"

namespace kov {
namespace {

// Safety limits for the child processes, generous because a minidump under
// Wine reads the process through the server and slows down on a loaded
// machine; the tests never wait for time to pass.
constexpr DWORD kWaitLimitMs = 600000;
constexpr DWORD kPollMs = 20;

// Joins byte pairs, low byte first: 41 00 gives L'A'. The casts to unsigned char keep bytes from
// 0x80 up from being sign-extended into the other half. An odd last byte is dropped.
std::wstring Utf16(const std::string& bytes) {
  std::wstring text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                        (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  return text;
}

// Widens byte by byte without a code page, so it is right for ASCII text only.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Checks both what the handler says of itself and which filter the process really has. The last
// case shows that the key counts only in its own section.
TEST(CrashHandler, NotryInTheProductsIniDecidesWhetherTheFilterIsInstalled) {
  const struct {
    const char* name;
    const char* ini;  // null: no Kov.ini
    bool installed;
  } cases[] = {
      {"no Kov.ini", nullptr, true},
      {"Notry=0", "[Debug]\r\nNotry=0\r\n", true},
      {"Notry=1", "[Debug]\r\nNotry=1\r\n", false},
      {"Notry=1 in another section", "[Crash]\r\nNotry=1\r\n", true},
  };
  for (const auto& c : cases) {
    kov_test::ProductFolders product("Kov");
    if (c.ini != nullptr) {
      ASSERT_TRUE(kov_test::WriteFileText(product.DataFile("Kov.ini"), c.ini)) << c.name;
    }
    // Windows has no call that only reads the filter, so it is swapped for null and put straight
    // back.
    const LPTOP_LEVEL_EXCEPTION_FILTER before = ::SetUnhandledExceptionFilter(nullptr);
    ::SetUnhandledExceptionFilter(before);
    {
      // The handler lives in its own block because its destructor must run before the filter is
      // looked at again below. The ini file has to be in place by now, as the constructor decides
      // on the installation.
      CrashHandler handler;
      // The same swap reads the filter while the handler is alive. The next line puts it back, so
      // the destructor finds the state that the constructor left.
      const LPTOP_LEVEL_EXCEPTION_FILTER current = ::SetUnhandledExceptionFilter(before);
      ::SetUnhandledExceptionFilter(current);
      EXPECT_EQ(c.installed, handler.Installed()) << c.name;
      EXPECT_EQ(c.installed, current != before) << c.name << ": the process's filter";
    }
    // Reads the filter after the handler is gone and leaves the process with the one it began
    // with, ready for the next case.
    const LPTOP_LEVEL_EXCEPTION_FILTER after = ::SetUnhandledExceptionFilter(before);
    EXPECT_EQ(before, after) << c.name << ": the previous filter is back";
  }
}

TEST(CrashHandler, CustomDataTableHoldsFiftyBlocks) {
  CrashHandlerSettings settings;
  // The table works without the filter, so the test leaves the process's crash handling alone; the
  // last check confirms it.
  settings.install = false;
  CrashHandler handler(settings);
  static const char kData[64] = "custom";
  EXPECT_FALSE(handler.AddCustomData(nullptr, 4)) << "no address";
  EXPECT_FALSE(handler.AddCustomData(kData, 0)) << "no size";
  // Each block is one byte at its own address within kData, so fifty different blocks fit in the
  // 64 bytes.
  for (size_t n = 0; n < kMaxCustomDataBlocks; ++n) EXPECT_TRUE(handler.AddCustomData(kData + n, 1)) << n;
  EXPECT_FALSE(handler.AddCustomData(kData, 1)) << "the table is full";
  EXPECT_FALSE(handler.Installed());
}

TEST(CrashHandler, CrashFolderIsKovCrashInTheProductsCommonDataFolder) {
  const std::string base = CrashBasePath("Kov");
  ASSERT_GE(base.size(), 20u);
  // The expected ending is 20 characters long: 7 for \Ostrel, 4 for \Kov and 9 for \KovCrash.
  EXPECT_EQ("\\Ostrel\\Kov\\KovCrash", base.substr(base.size() - 20));
  // KovCrash is the start of file names, to which .log and .mdmp are added, and not a folder.
  // Cutting its 9 characters leaves the folder, which must exist once CrashBasePath has returned.
  const DWORD attributes = ::GetFileAttributesA(base.substr(0, base.size() - 9).c_str());
  ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes);
  EXPECT_NE(0u, attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The hand-off file: byte-order mark, upper-cased names in code-unit order,
// one line per key and an empty line at the end; the alert program reads it back.
TEST(CrashHandler, HandoffFileIsSortedUpperCasedUtf16) {
  // The keys go in out of order on purpose, so that the expected text proves the sorting.
  UnicodeIniFile ini;
  ini.Set(L"Herald", L"Title", L"240009");
  ini.Set(L"Herald", L"Content", L"240010");
  ini.Set(L"Herald", L"File1", L"C:\\ProgramData\\Ostrel\\Kov\\KovCrash.mdmp");
  ini.SetNumber(L"Herald", L"FileType1", 1);
  ini.Set(L"Herald", L"File2", L"C:\\ProgramData\\Ostrel\\Kov\\KovCrash.log");
  ini.SetNumber(L"Herald", L"FileType2", 1);
  ini.SetNumber(L"Herald", L"ReadOnly", 1);
  ini.Set(L"Herald", L"Key", L"Kov");
  ini.SetNumber(L"Herald", L"Type", 4);
  ini.SetNumber(L"Herald", L"FileNum", 2);
  ini.Set(L"Herald", L"ReportURL", L"https://report.example/\x62a5\x544a");  // non-ASCII kept
  ini.Set(L"herald", L"key", L"Kov2");  // the same name in other letters replaces the value
  const std::string bytes = ini.Serialize();
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ("\xFF\xFE", bytes.substr(0, 2));
  EXPECT_EQ(0u, bytes.size() % 2);
  // Order by code units puts digits before letters, so FILE1 and FILE2 come before FILENUM, and N
  // before T puts FILENUM ahead of FILETYPE1. KEY appears once, with the later value.
  EXPECT_EQ(std::wstring(L"[HERALD]\r\n"
                         L"CONTENT=240010\r\n"
                         L"FILE1=C:\\ProgramData\\Ostrel\\Kov\\KovCrash.mdmp\r\n"
                         L"FILE2=C:\\ProgramData\\Ostrel\\Kov\\KovCrash.log\r\n"
                         L"FILENUM=2\r\n"
                         L"FILETYPE1=1\r\n"
                         L"FILETYPE2=1\r\n"
                         L"KEY=Kov2\r\n"
                         L"READONLY=1\r\n"
                         L"REPORTURL=https://report.example/\x62a5\x544a\r\n"
                         L"TITLE=240009\r\n"
                         L"TYPE=4\r\n"
                         L"\r\n"),
            Utf16(bytes.substr(2)));

  kov_test::TempDir dir;
  const std::string path = dir.File("Kov1.tmp");
  ASSERT_TRUE(ini.Save(path.c_str()));
  // Save and Serialize use separate writers, so their bytes are compared.
  EXPECT_EQ(bytes, kov_test::ReadFileText(path));
  HandoffFile read;
  // Reads the file with the reader's own code, so a change of format on one side only fails here.
  // Names written in upper case must still be found.
  ASSERT_TRUE(ReadHandoffFile(Wide(path), &read));
  EXPECT_EQ(L"240009", read.title);
  EXPECT_EQ(L"240010", read.content);
  EXPECT_EQ(L"Kov2", read.key);
  EXPECT_EQ(4, read.type);
  EXPECT_EQ(1, read.read_only);
  EXPECT_EQ(L"https://report.example/\x62a5\x544a", read.report_url);
  ASSERT_EQ(2u, read.files.size());
  EXPECT_EQ(L"C:\\ProgramData\\Ostrel\\Kov\\KovCrash.mdmp", read.files[0]);
  EXPECT_EQ(L"C:\\ProgramData\\Ostrel\\Kov\\KovCrash.log", read.files[1]);
  EXPECT_FALSE(ReadHandoffFile(Wide(dir.File("missing.tmp")), &read));
}

TEST(CrashHandler, WriteCrashTextReportsAFailedWrite) {
  kov_test::TempDir dir;
  const std::string path = dir.File("KovCrash.log");
  ASSERT_TRUE(kov_test::WriteFileText(path, "old report"));
  // Longer than the old report, which matters because OPEN_EXISTING does not shorten the file: a
  // shorter text would leave old bytes behind it.
  const std::string text(100000, 'r');
  const struct {
    const char* name;
    DWORD access;
    bool written;
    std::string bytes_after;
  } cases[] = {
      {"a handle that cannot write", GENERIC_READ, false, "old report"},
      {"a writable handle", GENERIC_WRITE, true, text},
  };
  for (const auto& c : cases) {
    {
      // The block closes the handle before the file is read back. While it is open for writing, a
      // reader that does not share write access would be turned away.
      ScopedFile file(::CreateFileA(path.c_str(), c.access, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
      ASSERT_TRUE(file) << c.name;
      EXPECT_EQ(c.written, WriteCrashText(file.Get(), text.data(), text.size())) << c.name;
    }
    EXPECT_EQ(c.bytes_after, kov_test::ReadFileText(path)) << c.name;
  }
}

std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, sizeof(path));
  std::string folder = path;
  // Leaves out the last backslash, so callers add their own.
  return folder.substr(0, folder.find_last_of('\\'));
}

// A top-level window of process `process_id` with the class and title, or null.
HWND FindProcessWindow(const char* class_name, const char* title, DWORD process_id) {
  // Each search starts after the window found before, so a box with the same title from another
  // process is passed over instead of ending the search.
  for (HWND window = nullptr; (window = ::FindWindowExA(nullptr, window, class_name, title)) != nullptr;) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    // A process_id of 0 takes the first match of any process.
    if (process_id == 0 || owner == process_id) return window;
  }
  return nullptr;
}

// The longest static text of a dialog (a message box's message).
std::string DialogText(HWND dialog) {
  // A message box can hold a second static control for its icon, with little or no text, so the
  // longest text is taken as the message.
  std::string longest;
  for (HWND child = nullptr; (child = ::FindWindowExA(dialog, child, "Static", nullptr)) != nullptr;) {
    char text[2048] = {};
    ::GetWindowTextA(child, text, sizeof(text));
    if (std::strlen(text) > longest.size()) longest = text;
  }
  return longest;
}

// What a run left behind. With box_seen false, the program did not start, ended without a box, or
// showed none within the limit.
struct CrashRun {
  DWORD exit_code = 0;
  bool box_seen = false;
  std::string box_text;
};

// Runs KovCrashDemo.exe with `arguments`, presses `button` in its message box
// and waits for it to end.
CrashRun RunCrashDemo(const std::string& arguments, int button) {
  CrashRun run;
  // The path is quoted because the folder may contain spaces, and CreateProcess gets the program
  // only from this line.
  std::string command = "\"" + ProgramFolder() + "\\KovCrashDemo.exe\" " + arguments;
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (!::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
    // A fatal gtest assertion needs a function that returns void, so the failure is recorded here
    // and an empty run returned; the callers then stop at their check of box_seen.
    ADD_FAILURE() << "cannot start " << command;
    return run;
  }
  ScopedHandle process(info.hProcess);
  ScopedHandle thread(info.hThread);
  // The wait on the process below doubles as the pause between looks, so a program that ends early
  // is noticed without sleeping on. Only these pauses are counted, so the real limit is somewhat
  // longer.
  for (DWORD waited = 0; waited < kWaitLimitMs; waited += kPollMs) {
    HWND box = FindProcessWindow("#32770", CrashHandler::kMessageTitle, info.dwProcessId);
    if (box != nullptr) {
      run.box_seen = true;
      // The text is read before the button is pressed, because the box is gone afterwards.
      run.box_text = DialogText(box);
      ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(::GetDlgItem(box, button)));
      break;
    }
    if (::WaitForSingleObject(process.Get(), kPollMs) == WAIT_OBJECT_0) break;
  }
  // The dump and the report are written after the button is pressed, so the end of the process
  // gets a full limit of its own. The exit code is read only after this wait, since a running
  // process would give STILL_ACTIVE.
  if (::WaitForSingleObject(process.Get(), kWaitLimitMs) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.Get(), 1);
    ADD_FAILURE() << command << " did not end";
  }
  ::GetExitCodeProcess(process.Get(), &run.exit_code);
  return run;
}

// Files named Kov*.tmp in the temporary folder (hand-off files).
std::vector<std::string> HandoffFiles() {
  char temp[MAX_PATH] = {};
  ::GetTempPathA(sizeof(temp), temp);
  std::vector<std::string> files;
  WIN32_FIND_DATAA found;
  ScopedFind find(::FindFirstFileA((std::string(temp) + "Kov*.tmp").c_str(), &found));
  // No match is a normal result here and gives an empty list.
  if (!find) return files;
  do {
    files.push_back(std::string(temp) + found.cFileName);
  } while (::FindNextFileA(find.Get(), &found));
  return files;
}

void RemoveHandoffFiles() {
  // The list is complete and the search closed before the first file is deleted.
  for (const std::string& file : HandoffFiles()) ::DeleteFileA(file.c_str());
}

const char kReportAddress[] = "https://report.example/kov";
const char kSupportMail[] = "crash-help@kov.example";

// Product "Kov" with a configuration that names the report address, the
// support address in Kov.ini and the debug log on (Herald.exe logs what it read).
class CrashDemoTest : public ::testing::Test {
 protected:
  // Runs before each test. The configuration must be written before the demo starts, because the
  // demo and Herald.exe are separate processes that can learn the addresses only from these files.
  // Dumps, reports, logs and hand-off files of earlier runs are then deleted, so whatever a test
  // finds comes from its own crash.
  void SetUp() override {
    ConfigTree tree;
    std::string error;
    const std::string config =
        std::string("[1 3]\n3 = text \"check\"\n[0xFFFFFFFF 2 3]\n130 = text \"") + kReportAddress + "\"\n";
    ASSERT_TRUE(ParseConfigText(config, &tree, &error)) << error;
    ASSERT_EQ(kCfgOk, ConfigStore::Replace(product_.DataFile("VnConfig.cfg"), tree));
    ASSERT_TRUE(kov_test::WriteFileText(product_.DataFile("Kov.ini"),
                                        std::string("[DEBUG]\r\nLEVEL=0xFF\r\nLOG=0xFFFFFFFF\r\nOUTPUT=1\r\n"
                                                    "[Crash]\r\nSupportMail=") +
                                            kSupportMail + "\r\n"));
    base_ = CrashBasePath("Kov");
    ASSERT_FALSE(base_.empty());
    ::DeleteFileA((base_ + ".mdmp").c_str());
    ::DeleteFileA((base_ + ".log").c_str());
    ::DeleteFileA(herald_log_.c_str());
    RemoveHandoffFiles();
  }
  // Also runs after a failed assertion has cut a test short, so no alert window is left for the
  // next test to mistake for its own. WM_CLOSE is only posted, hence the loop until the window is
  // gone.
  void TearDown() override {
    for (DWORD waited = 0; waited < kWaitLimitMs; waited += kPollMs) {
      HWND alert = ::FindWindowW(L"KovHeraldAlert", nullptr);
      if (alert == nullptr) break;
      ::PostMessageW(alert, WM_CLOSE, 0, 0);
      ::Sleep(kPollMs);
    }
    RemoveHandoffFiles();
  }

  kov_test::ProductFolders product_{"Kov"};
  std::string base_;
  // Herald.exe is expected beside this program, with its log next to it.
  const std::string herald_log_ = ProgramFolder() + "\\Herald.exe.log";
};

TEST_F(CrashDemoTest, ConfirmedCrashWritesDumpReportAndHandsThemToHerald) {
  char temp[MAX_PATH] = {};
  ::GetTempPathA(sizeof(temp), temp);
  const std::string extra = std::string(temp) + "Kov.exe.ls";
  // The file must exist before the crash, as it is picked up while the hand-off is put together.
  ASSERT_TRUE(kov_test::WriteFileText(extra, "scan list"));  // handed over as a third file
  const CrashRun run = RunCrashDemo("access", IDOK);
  ASSERT_TRUE(run.box_seen);
  // The message names the report first and the dump second; the hand-off file lists them the other
  // way round.
  EXPECT_NE(std::string::npos, run.box_text.find(base_ + ".log and " + base_ + ".mdmp")) << run.box_text;
  EXPECT_NE(std::string::npos, run.box_text.find(std::string("(") + kSupportMail + ")")) << run.box_text;
  // Position 0 means that the message begins with this sentence.
  EXPECT_EQ(0u, run.box_text.find("This program has encountered a fatal error and will close.\r\n"))
      << run.box_text;
  // The process ends with the code of its exception, here an access violation.
  EXPECT_EQ(0xC0000005u, run.exit_code);

  const std::string dump = kov_test::ReadFileText(base_ + ".mdmp");
  // Every minidump begins with these four letters.
  EXPECT_EQ("MDMP", dump.substr(0, 4));
  const std::string report = kov_test::ReadFileText(base_ + ".log");
  // Stops just before the module name and the address, which can differ from run to run.
  EXPECT_EQ(0u, report.find("\t Ostrel Unhandled Exception Collection System \r\n\r\n"
                            "KovCrashDemo.exe caused an Access Violation (0xc0000005) \r\n\tin module "))
      << report.substr(0, 200);
  for (const char* section : {"\r\nContext Information : ", "\r\nStack Information : ",
                              "\r\nExecute Memory Information : ", "\r\nModule Information : \r\n"})
    EXPECT_NE(std::string::npos, report.find(section)) << section;

  // The hand-off file names the three files; Herald.exe read it and shows them.
  HWND alert = nullptr;
  // Herald.exe runs on its own, so its window may come up after the demo has ended. The window is
  // also the sign that the hand-off file has been read, so the file and the log are looked at only
  // after it.
  for (DWORD waited = 0; waited < kWaitLimitMs && alert == nullptr; waited += kPollMs) {
    alert = ::FindWindowW(L"KovHeraldAlert", nullptr);
    if (alert == nullptr) ::Sleep(kPollMs);
  }
  ASSERT_NE(nullptr, alert) << "no alert window";
  const std::vector<std::string> handoffs = HandoffFiles();
  // Exactly one file: none would mean no hand-off, and two a crash reported twice.
  ASSERT_EQ(1u, handoffs.size());
  HandoffFile handoff;
  ASSERT_TRUE(ReadHandoffFile(Wide(handoffs[0]), &handoff));
  EXPECT_EQ(Wide(kReportAddress), handoff.report_url);
  ASSERT_EQ(3u, handoff.files.size());
  EXPECT_EQ(Wide(base_ + ".mdmp"), handoff.files[0]);
  EXPECT_EQ(Wide(base_ + ".log"), handoff.files[1]);
  EXPECT_EQ(Wide(extra), handoff.files[2]);
  const std::string bytes = kov_test::ReadFileText(handoffs[0]);
  EXPECT_EQ("\xFF\xFE", bytes.substr(0, 2));
  // The last 8 bytes are 4 units: the end of the last key's line and the empty line after it.
  EXPECT_EQ(L"\r\n\r\n", Utf16(bytes.substr(bytes.size() - 8)));
  const std::string log = kov_test::ReadFileText(herald_log_);
  EXPECT_NE(std::string::npos,
            log.find("Herald.exe read " + handoffs[0] +
                     ": title 240009, content 240010, key Kov, type 4, read-only 1, 3 file(s), "
                     "report address " +
                     kReportAddress))
      << log;
  // The size in the log must equal that of the report read above, so Herald.exe saw the finished
  // file and not a part of it.
  EXPECT_NE(std::string::npos,
            log.find("Herald.exe file 2: " + base_ + ".log (" + std::to_string(report.size()) + " bytes)"))
      << log;
  ::DeleteFileA(extra.c_str());
}

TEST_F(CrashDemoTest, CancelWritesNoFiles) {
  const CrashRun run = RunCrashDemo("access", IDCANCEL);
  ASSERT_TRUE(run.box_seen);
  // Cancel gives up only the files and the hand-off; the process still ends with the exception's
  // code.
  EXPECT_EQ(0xC0000005, run.exit_code);
  // SetUp deleted both files, so finding none shows that this run wrote none.
  EXPECT_FALSE(kov_test::FileExists(base_ + ".mdmp"));
  EXPECT_FALSE(kov_test::FileExists(base_ + ".log"));
  EXPECT_TRUE(HandoffFiles().empty());
  EXPECT_EQ(nullptr, ::FindWindowW(L"KovHeraldAlert", nullptr));
}

// A crash after the stack is used up, after the heap was damaged, and of two
// threads at once: each gives one report, one dump and one hand-off.
TEST_F(CrashDemoTest, HardCrashesStillReachHerald) {
  // Damaging the heap gives no code of its own, because the demo goes on to write through null;
  // the case shows that the handler still works with a broken heap.
  const struct {
    const char* mode;
    DWORD code;
    const char* name;
  } cases[] = {
      {"stack", 0xC00000FD, "a Stack Overflow"},
      {"heap", 0xC0000005, "an Access Violation"},
      {"two", 0xC0000005, "an Access Violation"},
  };
  // SetUp runs once for the whole test, so each case clears the files itself. Otherwise the dump
  // of the case before could pass for a new one.
  for (const auto& c : cases) {
    ::DeleteFileA((base_ + ".mdmp").c_str());
    ::DeleteFileA((base_ + ".log").c_str());
    ::DeleteFileA(herald_log_.c_str());
    RemoveHandoffFiles();
    const CrashRun run = RunCrashDemo(c.mode, IDOK);
    ASSERT_TRUE(run.box_seen) << c.mode;
    EXPECT_EQ(c.code, run.exit_code) << c.mode;
    EXPECT_EQ("MDMP", kov_test::ReadFileText(base_ + ".mdmp").substr(0, 4)) << c.mode;
    const std::string report = kov_test::ReadFileText(base_ + ".log");
    EXPECT_EQ(0u, report.find(std::string("\t Ostrel Unhandled Exception Collection System \r\n\r\n"
                                          "KovCrashDemo.exe caused ") +
                              c.name))
        << c.mode << ": " << report.substr(0, 200);
    EXPECT_NE(std::string::npos, report.find("\r\nModule Information : \r\n")) << c.mode;
    HWND alert = nullptr;
    for (DWORD waited = 0; waited < kWaitLimitMs && alert == nullptr; waited += kPollMs) {
      alert = ::FindWindowW(L"KovHeraldAlert", nullptr);
      if (alert == nullptr) ::Sleep(kPollMs);
    }
    ASSERT_NE(nullptr, alert) << c.mode << ": no alert window";
    const std::vector<std::string> handoffs = HandoffFiles();
    ASSERT_EQ(1u, handoffs.size()) << c.mode;
    HandoffFile handoff;
    ASSERT_TRUE(ReadHandoffFile(Wide(handoffs[0]), &handoff)) << c.mode;
    // This test makes no scan list, so there are two files and not three.
    ASSERT_EQ(2u, handoff.files.size()) << c.mode;
    EXPECT_EQ(Wide(base_ + ".mdmp"), handoff.files[0]) << c.mode;
    EXPECT_EQ(Wide(base_ + ".log"), handoff.files[1]) << c.mode;
    const std::string log = kov_test::ReadFileText(herald_log_);
    const size_t read = log.find("Herald.exe read ");
    EXPECT_NE(std::string::npos, read) << c.mode << "\n" << log;
    // Looks for a second entry just past the first. With no first entry, read + 1 wraps to 0 and
    // the search finds nothing again, so only the check before it fails.
    EXPECT_EQ(std::string::npos, log.find("Herald.exe read ", read + 1)) << c.mode << ": one report\n" << log;
    // The alert must be gone before the next case, whose search would otherwise find this window
    // at once and read the hand-off too early.
    for (DWORD waited = 0; waited < kWaitLimitMs && ::FindWindowW(L"KovHeraldAlert", nullptr);
         waited += kPollMs) {
      ::PostMessageW(::FindWindowW(L"KovHeraldAlert", nullptr), WM_CLOSE, 0, 0);
      ::Sleep(kPollMs);
    }
  }
}

}  // namespace
}  // namespace kov
