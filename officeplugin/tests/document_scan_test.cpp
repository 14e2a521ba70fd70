// Scan through real COM against the clamd of the test fixture: the skip
// rules, the configured reactions and their answers, the log records, the
// virus dialogs driven from the test thread, and the silent ends of a run
// that misses a library or a setting.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "config_store.h"
#include "kov/appmgr.h"
#include "config_text.h"
#include "kov/wide_text.h"
#include "kov_test/registry_keys.h"
#include "kov_test/temp_dir.h"
#include "kov_test/thread_window.h"
#include "log_record_file.h"
#include "office_plugin_support.h"
#include "program_run.h"
#include "scan_samples.h"
#include "virus_dialogs.h"
#include "vndocguard_resource.h"

namespace {

// Stands for the content of a file that is gone, so one string comparison tells a deleted document
// from a changed or untouched one. An empty string would not do, because an empty file reads the
// same.
const std::string kMissing = "<missing>";
// Lies below HKEY_LOCAL_MACHINE, so a value written here outlasts the test process and is seen by
// later scans; the cases that set one must also delete it.
const char kRunOnceKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

using office_test::ConfigText;
using office_test::OfficeSettings;

std::string BytesOf(const std::string& path) {
  return kov_test::FileExists(path) ? kov_test::ReadFileText(path) : kMissing;
}

std::wstring WindowText(HWND window) {
  // The zeroed buffer gives an empty string when the window has no text or the call fails, and
  // texts are cut at 1023 characters. For a dialog of the scan thread the text is fetched by a
  // message, so that thread must be pumping messages.
  wchar_t text[1024] = {};
  GetWindowTextW(window, text, 1024);
  return text;
}

// A visible top-level dialog of the scan thread holding control `id`.
HWND WaitForDialog(const office_test::ScanThread& scan, int id) {
  // The control id tells the dialogs apart: IDC_SETUP_QUARANTINE is looked for in 202,
  // IDC_VIRUS_NAME in 203 and IDC_REMOVAL_FAILED_TEXT in 204. The thread handle goes along with
  // the id, so the helper can watch the thread as well as its windows.
  return kov_test::WaitForThreadWindow(scan.Id(), scan.Handle(),
                                       [id](HWND window) { return GetDlgItem(window, id) != nullptr; });
}

// The quarantine program's window (bounded wait), or null.
HWND WaitForQuarantineWindow() {
  HWND window = nullptr;
  // Nobody signals this event, so waiting on it is a plain 50 ms pause. The loop makes at most
  // 1200 such pauses, 60 seconds in all, and looks for the window before each one, so a window
  // that is already open costs no wait.
  HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  for (DWORD waited = 0; !window && waited < 60000; waited += 50) {
    window = FindWindowW(nullptr, L"病毒隔离系统");
    if (!window) WaitForSingleObject(never, 50);
  }
  CloseHandle(never);
  return window;
}

// Closes the quarantine program's window and waits until its process ended.
bool CloseQuarantineProgram(HWND window) {
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  // The process is opened before the window is told to close; afterwards the process may have
  // ended and its id would no longer lead to it. The close message goes out even when opening
  // failed, so the window does not stay behind, but the answer is then false because the end
  // cannot be observed.
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, process_id);
  PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
  if (!process) return false;
  bool ended = WaitForSingleObject(process, 60000) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

void PressButton(HWND dialog, int id) {
  // Posted, not sent, so the test thread goes on at once while the scan thread handles the click.
  // The notification code and the control's handle make the message look like the one a real
  // button sends its dialog.
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Every test gets its own product folders, a folder for documents and a registered plug-in pointed
// at the fixture's engine. The plug-in's own settings are not written here, so a test calls
// UseSettings before it scans. The members are public because the case tables reach them through a
// DocumentScan pointer, which a derived test class could not do with protected ones.
class DocumentScan : public ::testing::Test {
 public:
  void SetUp() override {
    int port = kov_test::FixtureClamdPort();
    ASSERT_NE(0, port) << "no clamd from the test fixture (scripts/clamd.sh)";
    UseEngine(port, product_.DataFile("Quarantine"));
    ASSERT_EQ(S_OK, office_test::CallPluginExport("DllRegisterServer"));
  }
  // Google Test calls this even after a fatal failure in SetUp, and before the members are
  // destroyed, so the plug-in is unregistered while the product folders still exist.
  void TearDown() override { office_test::CallPluginExport("DllUnregisterServer"); }

  // Called again by tests that need a broken engine setup, such as a port without an engine or a
  // quarantine folder that cannot be created. It leaves VnConfig.cfg to UseSettings.
  void UseEngine(int port, const std::string& quarantine) {
    kov_test::WriteEngineSettings(product_.DataDir(), port, quarantine, product_.DataFile("debug.log"));
  }
  // Goes the whole way from text to tree to file, so the plug-in reads a configuration written by
  // the product's own store. Replace swaps the whole tree: nothing from an earlier case is carried
  // over.
  void UseSettings(const OfficeSettings& settings) {
    kov::ConfigTree tree;
    std::string error;
    ASSERT_TRUE(kov::ParseConfigText(ConfigText(settings), &tree, &error)) << error;
    ASSERT_EQ(kov::kCfgOk, kov::ConfigStore::Replace(product_.DataFile("VnConfig.cfg"), tree));
  }
  // Uses EXPECT because a function that returns a value cannot contain ASSERT. The path is
  // returned even when writing failed, and the caller's later checks then fail as well.
  std::string Document(const std::string& name, const std::string& bytes) {
    std::string path = temp_.File(name);
    EXPECT_TRUE(kov_test::WriteFileText(path, bytes)) << path;
    return path;
  }
  // Reading also empties the log, so each call returns just the records written since the one
  // before. A caller can therefore drop old records by ignoring the result.
  std::vector<kov::LogRecord> TakeRecords() {
    std::string file = product_.DataFile("VnLog.txt");
    std::vector<kov::LogRecord> records = kov::ReadLogRecords(file);
    DeleteFileA(file.c_str());
    return records;
  }

  kov_test::ProductFolders product_;
  kov_test::TempDir temp_;
};

TEST_F(DocumentScan, AnswersFilesAndRecordsPerSetting) {
  const std::string eicar = kov_test::EicarBytes();
  // The infected part sits between two known ends. Cleaning must cut out exactly that part, which
  // is why the cleaned document is expected to read "head||tail".
  const std::string cleanable = kov_test::CleanableBytes("head|", "|tail");
  const std::string zip = kov_test::StoredZip("in/eicar.com", eicar);
  // Starts from the defaults (delete on a virus, delete when cleaning fails, all switches on) and
  // applies one change, so a row shows only what differs. It takes a plain function pointer, so
  // the lambdas in the table cannot capture anything.
  auto with = [](void (*change)(OfficeSettings*)) {
    OfficeSettings settings;
    change(&settings);
    return settings;
  };
  const struct {
    const char* name;
    const char* file;
    std::string bytes;
    OfficeSettings settings;
    HRESULT answer;
    std::string bytes_after;
    // -1 leaves the number of event records unchecked, as in the row where cleaning fails and the
    // virus is then ignored.
    int events;               // event records written
    bool summary;             // a summary record written
    int viruses, removed;     // its virus and removed fields
    // An empty string skips the check of folder and name. For an archive the name keeps the inner
    // path, as in "pack.zip>>in/eicar.com", while the folder is still the one that holds the
    // archive.
    const char* logged_name;  // file name of the last event record
  } cases[] = {
      {"clean document", "report.doc", "just text", OfficeSettings(), S_OK, "just text", 0, false, 0, 0, ""},
      {"virus deleted", "eicar.doc", eicar, OfficeSettings(), S_FALSE, kMissing, 1, true, 1, 1, "eicar.doc"},
      {"virus ignored", "eicar.doc", eicar, with([](OfficeSettings* s) { s->virus = 3; }), E_FAIL, eicar, 1,
       true, 1, 0, "eicar.doc"},
      {"virus cleaned", "sample.doc", cleanable, with([](OfficeSettings* s) { s->virus = 1; }), S_FALSE,
       "head||tail", 1, true, 1, 1, "sample.doc"},
      {"unlisted action 7 cleans, cleaning fails, deleted", "eicar.doc", eicar,
       with([](OfficeSettings* s) { s->virus = 7; }), S_FALSE, kMissing, 1, true, 1, 1, "eicar.doc"},
      {"cleaning fails and is ignored", "eicar.doc", eicar, with([](OfficeSettings* s) {
         // Cleaning is tried first and cannot succeed on this sample, so kill_fail decides: 3
         // leaves the file alone and Scan answers E_FAIL. With the default of 2 the same document
         // would be deleted and the answer would be S_FALSE.
         s->virus = 1;
         s->kill_fail = 3;
       }),
       E_FAIL, eicar, -1, true, 1, 0, "eicar.doc"},
      {"virus in an archive", "pack.zip", zip, with([](OfficeSettings* s) { s->virus = 1; }), E_FAIL, zip, 1,
       true, 1, 0, "pack.zip>>in/eicar.com"},
      {"log switched off", "eicar.doc", eicar, with([](OfficeSettings* s) { s->log_on = 0; }), S_FALSE,
       kMissing, 0, false, 0, 0, ""},
      {"Normal.dot never scanned", "NORMAL.DOT", eicar, OfficeSettings(), S_OK, eicar, 0, false, 0, 0, ""},
      {"Office switched off", "eicar.doc", eicar,
       with([](OfficeSettings* s) { s->switched_off = "Notes|office"; }), S_OK, eicar, 0, false, 0, 0, ""},
      {"another program switched off", "eicar.doc", eicar,
       with([](OfficeSettings* s) { s->switched_off = "Notes"; }), S_FALSE, kMissing, 1, true, 1, 1,
       "eicar.doc"},
      {"monitor off", "eicar.doc", eicar, with([](OfficeSettings* s) { s->monitor_on = 0; }), S_OK, eicar, 0,
       false, 0, 0, ""},
      {"Office scanning off", "eicar.doc", eicar, with([](OfficeSettings* s) { s->office_on = 0; }), S_OK,
       eicar, 0, false, 0, 0, ""},
  };
  for (const auto& c : cases) {
    UseSettings(c.settings);
    // Throws away whatever is in the log so far; the counts below must belong to this case alone.
    TakeRecords();
    std::string path = Document(c.file, c.bytes);
    EXPECT_EQ(c.answer, office_test::ScanNow(kov::ToWide(path))) << c.name;
    EXPECT_EQ(c.bytes_after, BytesOf(path)) << c.name;
    int events = 0, summaries = 0;
    std::vector<std::string> last_event;
    for (const kov::LogRecord& record : TakeRecords()) {
      // Fields up to index 6 are read below, so a shorter record is neither indexed nor counted. A
      // record cut short thus shows up as a wrong count and not as a read past the end.
      if (record.kind == 'E' && record.fields.size() >= 7) {
        ++events;
        last_event = record.fields;
        EXPECT_EQ("67", record.fields[1]) << c.name;
      }
      if (record.kind == 'S' && record.fields.size() >= 6) {
        ++summaries;
        EXPECT_EQ("67", record.fields[2]) << c.name;
        EXPECT_EQ(std::to_string(c.viruses), record.fields[3]) << c.name << ": viruses";
        EXPECT_EQ(std::to_string(c.removed), record.fields[4]) << c.name << ": removed";
        EXPECT_EQ("1", record.fields[5]) << c.name << ": one file scanned";
      }
    }
    // The summary is still checked when the event count is left open: one per scan that found a
    // virus with the log on, none otherwise.
    if (c.events >= 0) {
      EXPECT_EQ(c.events, events) << c.name;
    }
    EXPECT_EQ(c.summary ? 1 : 0, summaries) << c.name;
    // Without an event record the vector is empty and must not be indexed.
    if (*c.logged_name && !last_event.empty()) {
      EXPECT_EQ(temp_.Path(), last_event[5]) << c.name;
      EXPECT_EQ(c.logged_name, last_event[6]) << c.name;
    }
    // Several rows use the same file name. Removing what the scan left behind keeps one row's
    // document from being taken for the next one's; when the scan has deleted it already, the call
    // just fails.
    DeleteFileA(path.c_str());
  }
}

// Each case puts an infected document before the scanner with settings that would delete it and
// answer S_FALSE. S_OK together with unchanged bytes therefore proves that the run ended before
// the engine's verdict could have any effect.
TEST_F(DocumentScan, RunsThatEndSilentlyWithoutScanning) {
  const std::string eicar = kov_test::EicarBytes();
  const struct {
    const char* name;
    void (*arrange)(DocumentScan* test);
    // Null where nothing outside the configuration file was changed by hand; UseSettings writes
    // that file anew before every case. The registry cases need a real one, or the following scans
    // would still find a restart pending.
    void (*restore)(DocumentScan* test);
  } cases[] = {
      {"restart pending (RunOnce value Kov)",
       [](DocumentScan*) {
         kov_test::SetRegistryText(HKEY_LOCAL_MACHINE, kRunOnceKey, "Kov", "C:\\setup.exe");
       },
       [](DocumentScan*) {
         HKEY key = nullptr;
         if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
           RegDeleteValueA(key, "Kov");
           RegCloseKey(key);
         }
       }},
      {"restart pending (RunOnce value Kov longer than any buffer)",
       [](DocumentScan*) {
         // The value is 3013 characters long, 13 for the program and 3000 for its argument. What
         // counts is that the value exists, so a text too long to be read in full must still stop
         // the scan.
         kov_test::SetRegistryText(HKEY_LOCAL_MACHINE, kRunOnceKey, "Kov",
                                   "C:\\setup.exe " + std::string(3000, 'x'));
       },
       [](DocumentScan*) {
         HKEY key = nullptr;
         if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
           RegDeleteValueA(key, "Kov");
           RegCloseKey(key);
         }
       }},
      {"no configuration file",
       [](DocumentScan* test) { DeleteFileA(test->product_.DataFile("VnConfig.cfg").c_str()); }, nullptr},
      {"configuration without the plug-in's settings",
       [](DocumentScan* test) {
         // The file exists and can be loaded but holds no nodes, which is a different path from
         // the missing file in the case above.
         ASSERT_EQ(kov::kCfgOk,
                   kov::ConfigStore::Replace(test->product_.DataFile("VnConfig.cfg"), kov::ConfigTree()));
       },
       nullptr},
      {"configuration without the log switch",
       [](DocumentScan* test) {
         kov::ConfigTree tree;
         std::string error;
         kov::ParseConfigText(ConfigText(OfficeSettings()), &tree, &error);
         // Removes the node that ConfigText writes as "[0x4001 2]", the one holding the log
         // switch. All other settings stay valid, so only this gap can end the run.
         tree.nodes.erase(kov::NodePath{0x4001, 2});
         ASSERT_EQ(kov::kCfgOk, kov::ConfigStore::Replace(test->product_.DataFile("VnConfig.cfg"), tree));
       },
       nullptr},
      {"scan engine not reachable",
       [](DocumentScan* test) { test->UseEngine(1, test->product_.DataFile("Q")); }, nullptr},
  };
  for (const auto& c : cases) {
    UseSettings(OfficeSettings());
    // Must follow UseSettings, because several cases delete or replace the very file it has just
    // written.
    c.arrange(this);
    std::string path = Document("eicar.doc", eicar);
    EXPECT_EQ(S_OK, office_test::ScanNow(kov::ToWide(path))) << c.name;
    EXPECT_EQ(eicar, BytesOf(path)) << c.name;
    if (c.restore) c.restore(this);
  }
  // A storage instead of a file path is not scanned either.
  UseSettings(OfficeSettings());
  std::string path = Document("eicar.doc", eicar);
  // Passing false clears fPath while the union still holds the pointer to the text. The flag alone
  // says what the union holds, so the plug-in has to look at it before using the pointer as a
  // storage.
  office_test::ScanThread storage(kov::ToWide(path), false);
  EXPECT_EQ(S_OK, storage.Wait());
  EXPECT_EQ(eicar, BytesOf(path));
}

TEST_F(DocumentScan, VirusFoundDialogAnswers) {
  const struct {
    const char* name;
    int command;  // IDCANCEL: Escape
    HRESULT answer;
    bool deleted;
  } cases[] = {
      {"Escape ignores", IDCANCEL, E_FAIL, false},
      {"ignore", IDC_IGNORE, E_FAIL, false},
      {"delete", IDC_DELETE_FILE, S_FALSE, true},
      {"clean (fails, then deleted by the setting)", IDC_REMOVE_VIRUS, S_FALSE, true},
  };
  OfficeSettings settings;
  // 0 makes the plug-in ask. The button then takes the place of the configured action, but
  // kill_fail keeps its default of 2, so choosing to clean this sample fails and ends in deletion
  // with S_FALSE.
  settings.virus = 0;
  UseSettings(settings);
  for (const auto& c : cases) {
    std::string path = Document("eicar.doc", kov_test::EicarBytes());
    // The scan blocks on its dialog, so it runs on a second thread while this one inspects and
    // answers the dialog. If an ASSERT leaves the loop early, the destructor still waits for the
    // thread.
    office_test::ScanThread scan(kov::ToWide(path));
    HWND dialog = WaitForDialog(scan, IDC_VIRUS_NAME);
    ASSERT_NE(nullptr, dialog) << c.name << ": dialog 203 did not open";
    EXPECT_EQ(kov::ToWide(path), WindowText(GetDlgItem(dialog, IDC_OBJECT))) << c.name;
    EXPECT_NE(std::wstring::npos, WindowText(GetDlgItem(dialog, IDC_VIRUS_NAME)).find(L"Eicar")) << c.name;
    EXPECT_EQ(L"发现病毒", WindowText(dialog)) << c.name << ": caption from the language block";
    // The scan thread passes a zeroed MSOAVINFO without a host window, so the dialog has nothing
    // to be owned by.
    EXPECT_EQ(nullptr, GetWindow(dialog, GW_OWNER)) << c.name;
    // Escape reaches a dialog as WM_COMMAND with IDCANCEL and no button behind it, so the message
    // is posted without a control handle.
    if (c.command == IDCANCEL)
      PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    else
      PressButton(dialog, c.command);
    EXPECT_EQ(c.answer, scan.Wait()) << c.name;
    EXPECT_EQ(c.deleted, BytesOf(path) == kMissing) << c.name;
  }
}

TEST_F(DocumentScan, RemovalFailedDialogAsksForSettingsZeroAndOne) {
  // Both values must lead to the question. Cleaning is configured but cannot succeed on this
  // sample, which brings the scan to the kill_fail setting.
  for (int kill_fail : {0, 1}) {
    OfficeSettings settings;
    settings.virus = 1;
    settings.kill_fail = kill_fail;
    UseSettings(settings);
    std::string path = Document("eicar.doc", kov_test::EicarBytes());
    office_test::ScanThread scan(kov::ToWide(path));
    HWND dialog = WaitForDialog(scan, IDC_REMOVAL_FAILED_TEXT);
    ASSERT_NE(nullptr, dialog) << "KillFailAction " << kill_fail << ": dialog 204 did not open";
    EXPECT_EQ(kov::ToWide(path), WindowText(GetDlgItem(dialog, IDC_OBJECT)));
    // Sent, not posted: the call returns only after the dialog has handled the message, so the
    // visibility check that follows sees its effect. A posted message might still be waiting, and
    // the check would then pass for nothing.
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(IsWindowVisible(dialog)) << "Escape must not close dialog 204";
    PressButton(dialog, IDC_DELETE_FILE);
    EXPECT_EQ(S_FALSE, scan.Wait()) << "KillFailAction " << kill_fail;
    EXPECT_EQ(kMissing, BytesOf(path)) << "KillFailAction " << kill_fail;
  }
}

TEST_F(DocumentScan, BackupFailedDialogStartsTheQuarantineProgramAndStaysOpen) {
  // The quarantine folder cannot be made below a file, so no copy can be kept.
  std::string blocker = temp_.File("blocker");
  // With a plain file of this name in place, the folder "blocker\Quarantine" cannot be created,
  // whatever rights the test runs with.
  ASSERT_TRUE(kov_test::WriteFileText(blocker, "a file"));
  UseEngine(kov_test::FixtureClamdPort(), blocker + "\\Quarantine");
  OfficeSettings settings;
  settings.virus = 1;
  settings.backup_fail = 0;
  UseSettings(settings);
  // A sample that can be cleaned, so the dialog is due to the missing backup and not to a failed
  // removal. It also lets the last check prove that ignoring leaves the virus in place.
  const std::string cleanable = kov_test::CleanableBytes("head|", "|tail");
  std::string path = Document("sample.doc", cleanable);
  office_test::ScanThread scan(kov::ToWide(path));
  HWND dialog = WaitForDialog(scan, IDC_SETUP_QUARANTINE);
  ASSERT_NE(nullptr, dialog) << "dialog 202 did not open";
  EXPECT_EQ(kov::ToWide(path), WindowText(GetDlgItem(dialog, IDC_OBJECT)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_DONT_ASK_AGAIN)));
  SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(IsWindowVisible(dialog)) << "Escape must not close dialog 202";

  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_SETUP_QUARANTINE, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_SETUP_QUARANTINE)));
  EXPECT_TRUE(IsWindowVisible(dialog)) << "the quarantine button must not close dialog 202";
  HWND quarantine = WaitForQuarantineWindow();
  // EXPECT, so the test goes on and still answers the dialog; leaving here would keep the scan
  // thread waiting on it until the destructor's wait runs out.
  EXPECT_NE(nullptr, quarantine) << "KOVSTORE.EXE /SETUP did not show its window";
  if (quarantine) {
    EXPECT_TRUE(CloseQuarantineProgram(quarantine));
  }

  PressButton(dialog, IDC_IGNORE);
  EXPECT_EQ(E_FAIL, scan.Wait());
  EXPECT_EQ(cleanable, BytesOf(path));
}

TEST_F(DocumentScan, OfficeLikeHostFindsThePlugInByCategory) {
  const std::string eicar = kov_test::EicarBytes();
  const struct {
    const char* name;
    const char* switches;
    std::string bytes;
    // The host's exit code follows Scan's answer here: 0 for S_OK and 1 for S_FALSE. S_OK alone
    // does not show whether a scan took place, so the embedded case also relies on the infected
    // file still being there.
    long exit_code;
    const char* printed;
    bool deleted;
  } cases[] = {
      {"clean document", "", "plain text", 0, "0x00000000 S_OK", false},
      {"infected document", "", eicar, 1, "0x00000001 S_FALSE", true},
      {"infected document, host window given", "/window", eicar, 1, "0x00000001 S_FALSE", true},
      {"embedded instance (/Embedding last)", "/embedded", eicar, 0, "0x00000000 S_OK", false},
  };
  // One configuration serves all rows. With the defaults an infected document is deleted, so the
  // embedded row can keep its file only because the instance was recognised and skipped.
  UseSettings(OfficeSettings());
  for (const auto& c : cases) {
    std::string path = Document("document.doc", c.bytes);
    kov_test::ProgramRun run =
        kov_test::RunProgram(temp_, "OfficeScanHost.exe", std::string(c.switches) + " \"" + path + "\"");
    EXPECT_EQ(c.exit_code, run.exit_code) << c.name << "\n" << run.output;
    EXPECT_TRUE(run.Has("VnDocGuard.KOfficeAntiVirus.1")) << c.name << "\n" << run.output;
    EXPECT_TRUE(run.Has(c.printed)) << c.name << "\n" << run.output;
    EXPECT_EQ(c.deleted, BytesOf(path) == kMissing) << c.name;
  }
}

// The quarantine program lies in a folder with a space (as under "Program
// Files"); its path is handed over quoted, apart from its switch.
TEST(QuarantineSetup, StartsFromAFolderWithASpace) {
  char own[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, own, MAX_PATH);
  std::string bin(own);
  // Keeps the folder without its trailing backslash. The programs under test are looked for beside
  // the test program, not in the current directory.
  bin = bin.substr(0, bin.rfind('\\'));
  kov_test::TempDir temp;
  std::string folder = temp.File("Kov Suite");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  ASSERT_TRUE(CopyFileA((bin + "\\KOVSTORE.EXE").c_str(), (folder + "\\KOVSTORE.EXE").c_str(), FALSE));
  // The window is found by its title alone, so one left open from before would be taken for the
  // newly started program and the test would pass without a start.
  ASSERT_EQ(nullptr, FindWindowW(nullptr, L"病毒隔离系统")) << "a quarantine window is already open";
  kov::StartQuarantineSetup(folder);
  HWND quarantine = WaitForQuarantineWindow();
  ASSERT_NE(nullptr, quarantine) << "KOVSTORE.EXE did not start from " << folder;
  // Waiting for the process to end matters for cleaning up too: Windows does not delete a program
  // file while it is running.
  EXPECT_TRUE(CloseQuarantineProgram(quarantine)) << "the quarantine program did not end";
}

// Loads a copy of the plug-in by its full path and asks its class object directly. Going through
// COM would follow the registered path and test another copy.
TEST_F(DocumentScan, MissingLibrariesBesideThePlugInEndTheRunSilently) {
  char own[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, own, MAX_PATH);
  std::string bin(own);
  bin = bin.substr(0, bin.rfind('\\'));
  const struct {
    const char* name;
    std::vector<const char*> beside;  // copied next to the plug-in
    HRESULT answer;
  } cases[] = {
      {"plug-in alone", {}, S_OK},
      {"without the application manager", {"VnCommon.dll", "VnLog.dll", "CommHub.dll"}, S_OK},
      {"application manager only", {"VNAPPMGR.DLL"}, S_FALSE},
  };
  UseSettings(OfficeSettings());
  for (const auto& c : cases) {
    // A new folder for each case, so no library copied for an earlier one lies beside the plug-in.
    kov_test::TempDir folder;
    ASSERT_TRUE(CopyFileA((bin + "\\VnDocGuard.dll").c_str(), folder.File("VnDocGuard.dll").c_str(), FALSE));
    for (const char* name : c.beside)
      ASSERT_TRUE(CopyFileA((bin + "\\" + name).c_str(), folder.File(name).c_str(), FALSE)) << name;
    std::string path = Document("eicar.doc", kov_test::EicarBytes());
    // A value no row expects, so a scan that did not happen cannot be mistaken for an answer.
    HRESULT answer = E_UNEXPECTED;
    {
      HMODULE plugin = LoadLibraryA(folder.File("VnDocGuard.dll").c_str());
      ASSERT_NE(nullptr, plugin) << c.name;
      auto get_class = reinterpret_cast<HRESULT(__stdcall*)(REFCLSID, REFIID, void**)>(
          reinterpret_cast<void*>(GetProcAddress(plugin, "DllGetClassObject")));
      IClassFactory* factory = nullptr;
      IOfficeAntiVirus* scanner = nullptr;
      const CLSID clsid = {0xB3A8E1D7, 0x6C2F, 0x4E95, {0xA0, 0xD4, 0x9F, 0x7B, 0x2C, 0x5E, 0x1A, 0x63}};
      // If any step fails, scanner stays null and the ASSERT below reports it. The factory can go
      // at once, because the object it made keeps its own reference count.
      if (get_class && get_class(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)) == S_OK) {
        factory->CreateInstance(nullptr, IID_IOfficeAntiVirus, reinterpret_cast<void**>(&scanner));
        factory->Release();
      }
      ASSERT_NE(nullptr, scanner) << c.name;
      std::wstring wide = kov::ToWide(path);
      MSOAVINFO info = {};
      info.cbsize = sizeof(info);
      info.fPath = 1;
      info.u.pwzFullPath = &wide[0];
      answer = scanner->Scan(&info);
      // The object's code lies in the plug-in, so it must be released before the library is freed.
      scanner->Release();
      FreeLibrary(plugin);
    }
    EXPECT_EQ(c.answer, answer) << c.name;
    // In these cases S_OK means the run ended without scanning and the document is still there;
    // S_FALSE means the virus was found and the file deleted.
    EXPECT_EQ(c.answer == S_OK, BytesOf(path) != kMissing) << c.name;
  }
}

}  // namespace
