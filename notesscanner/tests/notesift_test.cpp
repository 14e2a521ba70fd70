// NoteSift.dll as the Notes monitor calls it, against the clamd of the test
// fixture and real mailboxes of the Notes library stand-in: results, notes
// after the scan (in memory and on disk), report bytes, logs, prompts.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "config_store.h"
#include "kov/appmgr.h"
#include "kov/notes_api.h"
#include "kov/notesift_api.h"
#include "kov/program_folder.h"
#include "kov_test/process_resources.h"
#include "kov_test/temp_dir.h"
#include "kov_test/thread_window.h"
#include "scan_samples.h"

using namespace kov::notes;
using namespace kov::notesift;

namespace {

// UTF-8 literal in the native code page (936 for this program).
std::string Native(const char* utf8) {
  // The length -1 makes both conversions include the terminating zero, so the result can be
  // returned as a C string. The texts must fit the fixed buffers.
  wchar_t wide[1024];
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 1024);
  char out[2048];
  WideCharToMultiByte(CP_ACP, 0, wide, n, out, sizeof(out), nullptr, nullptr);
  return out;
}

// Put in front of the subject of a mail that the scanner changed.
const std::string kMark = Native("(该邮件携带染毒附件!)");
// The whole content of the .txt attachment that takes the place of a deleted one.
const std::string kNotice = Native("OstrelLotus Notes邮件监控提示：该附件因感染病毒，已经被删除。");

struct Mail {
  std::string subject;
  std::vector<std::pair<std::string, std::string>> files;  // native name, bytes
};

// Two views of the same attachments. The map is handy for lookups but keeps one entry per name, so
// mails with twin names must be compared through the list.
struct Seen {
  std::string subject;
  std::map<std::string, std::string> files;               // native name, bytes
  std::vector<std::pair<std::string, std::string>> list;  // the same, every one, sorted
};

// The length goes in without the terminator. The buffer starts zero-filled, so the returned text
// still ends where the translation does.
std::string ToLmbcs(const std::string& native) {
  char out[4096] = "";
  NotesTranslate(kTranslateToLmbcs, native.c_str(), static_cast<uint16_t>(native.size()), out, sizeof(out));
  return out;
}
std::string ToNative(const std::string& lmbcs) {
  char out[4096] = "";
  NotesTranslate(kTranslateToNative, lmbcs.c_str(), static_cast<uint16_t>(lmbcs.size()), out, sizeof(out));
  return out;
}

// Walks the attachments by index until the library reports no more. Names and subject are
// converted back to the native code page, so tests compare them with the strings they passed in.
Seen Look(NoteHandle note) {
  Seen seen;
  char subject[1024] = "";
  NotesReadItemText(note, "Subject", subject, sizeof(subject));
  seen.subject = ToNative(subject);
  BlockId block;
  char name[kFileNameSize];
  for (uint16_t i = 0;
       NotesNextAttachment(note, i, &block, name, nullptr, nullptr, nullptr, nullptr, nullptr); ++i) {
    // The first call, with no buffer, only gives the size. The second fills the string made to
    // that size.
    std::string bytes(MailboxAttachmentBytes(note, block, nullptr, 0), '\0');
    MailboxAttachmentBytes(note, block, &bytes[0], static_cast<uint32_t>(bytes.size()));
    seen.files[ToNative(name)] = bytes;
    seen.list.emplace_back(ToNative(name), bytes);
  }
  // Sorted so that comparisons do not depend on the order in which a replaced attachment returns
  // to the note.
  std::sort(seen.list.begin(), seen.list.end());
  return seen;
}

// Each test gets its own product folder, settings file and mailbox, while the scanner library is
// loaded once and shared. Its state therefore outlives a test, and a test calls init_() after its
// last WriteConfig() and before it scans.
class NoteSiftTest : public ::testing::Test {
 public:
  // The exports are only looked up here. SetUp checks the pointers, so a missing library fails
  // each test with a clear message.
  static void SetUpTestSuite() {
    library_ = LoadLibraryA("NoteSift.dll");
    init_ = reinterpret_cast<NoteSiftInitFn>(reinterpret_cast<void*>(GetProcAddress(library_, "Init")));
    scan_ =
        reinterpret_cast<NoteSiftScanNoteFn>(reinterpret_cast<void*>(GetProcAddress(library_, "ScanNote")));
  }

  void SetUp() override {
    ASSERT_TRUE(init_ && scan_) << "NoteSift.dll and its exports";
    port_ = kov_test::FixtureClamdPort();
    ASSERT_NE(0, port_) << "no clamd from the test fixture (scripts/clamd.sh)";
    // The libraries are copied from the test program's folder into the temporary install folder.
    for (const char* dll : {"VNAPPMGR.DLL", "VnCommon.dll", "VnLog.dll", "CommHub.dll"})
      ASSERT_TRUE(
          CopyFileA((kov::ProgramFolder() + "\\" + dll).c_str(), product_.InstallFile(dll).c_str(), FALSE))
          << dll;
    kov_test::WriteFileText(product_.InstallFile("VLTag.ini"), "[product]\r\nviruslibtag=kov\r\n");
    kov_test::WriteEngineSettings(product_.DataDir(), port_, product_.DataFile("Quarantine"),
                                  product_.DataFile("debug.log"));
    // Settings by item number. As the tests below use them, 9 is the monitoring switch, 10 the
    // action (1 cleans, 2 deletes, 3 ignores), 11 the action when cleaning fails (2 deletes), and
    // 19 and 20 switch the check of sent and received mail.
    settings_ = {{9, 1}, {10, 1}, {11, 3}, {109, 3}, {19, 1}, {20, 1}};
    WriteConfig();
    mailbox_path_ = temp_.File("mail.kmb");
    ASSERT_EQ(kStatusOk, MailboxCreate(mailbox_path_.c_str(), &mailbox_));
  }
  void TearDown() override { MailboxClose(mailbox_); }

  // Replaces the whole settings file from settings_. An ASSERT here only leaves this helper, not
  // the calling test.
  void WriteConfig(const std::string& not_monitored = "") {
    kov::ConfigTree tree;
    tree.nodes[{1, 3}][3] = Text("Ostrel VnConfig 1");
    for (const auto& item : settings_) tree.nodes[{0x400D}][item.first] = Int(item.second);
    tree.nodes[{0x4001, 2}][33] = Int(0);
    tree.nodes[{0xFFFFFFFF, 2, 3}][97] = Int(0);
    // The list of programs not to monitor, separated by '|'. The test of the switched-off list
    // fills it.
    tree.nodes[{0xFFFFFFFF, 2, 2}][2] = Text(not_monitored);
    tree.nodes[{0xFFFFFFFF, 2, 4}][2] = Text("");
    ASSERT_EQ(kov::kCfgOk, kov::ConfigStore::Replace(product_.DataFile("VnConfig.cfg"), tree));
  }
  static kov::ConfigItem Int(int value) {
    kov::ConfigItem item;
    item.type = kov::ItemType::kInt;
    item.number = value;
    return item;
  }
  static kov::ConfigItem Text(const std::string& text) {
    kov::ConfigItem item;
    item.type = kov::ItemType::kText;
    item.bytes = text;
    return item;
  }

  // Adds `mail` to the mailbox (saved) and opens it: the note handle.
  NoteHandle AddMail(const Mail& mail) {
    NoteHandle note = 0;
    EXPECT_EQ(kStatusOk, MailboxNewNote(mailbox_, &note));
    NotesWriteItemText(note, "Subject", ToLmbcs(mail.subject).c_str(), kWholeText);
    NotesWriteItemText(note, "From", "CN=Alice Sender/O=Example", kWholeText);
    NotesWriteItemText(note, "SendTo", "CN=Bob Receiver/O=Example", kWholeText);
    for (const auto& file : mail.files) {
      // The bytes come from a file with a neutral name, and the wanted name is given only to the
      // mailbox. Names such as "CON" or "..\\..\\evil.com" thus never reach the file system
      // through the test itself.
      std::string local = temp_.File("source.bin");
      kov_test::WriteFileText(local, file.second);
      EXPECT_EQ(kStatusOk, NSFNoteAttachFile(note, kFileItem, kAttachItemType, ToLmbcs(local).c_str(),
                                             ToLmbcs(file.first).c_str(), kAttachFlags))
          << file.first;
      DeleteFileA(local.c_str());
    }
    EXPECT_EQ(kStatusOk, NotesSaveNote(note, kUpdateFlags));
    return note;
  }

  // The note as stored on disk, through a second opening of the mailbox.
  Seen Stored(NoteHandle note) {
    uint32_t id = 0;
    NotesNoteInfo(note, kNoteInfoId, &id);
    MailboxHandle other = 0;
    NoteHandle copy = 0;
    Seen seen;
    if (MailboxOpen(mailbox_path_.c_str(), &other) == kStatusOk &&
        MailboxOpenNote(other, id, &copy) == kStatusOk)
      seen = Look(copy);
    MailboxCloseNote(copy);
    MailboxClose(other);
    return seen;
  }

  // In these tests the result is the number of infected attachments dealt with, 0 when there was
  // nothing to do, -3 when Init has not succeeded, and -6 when the settings exclude this mail.
  // Direction 0 is sent mail and 1 received mail.
  int Scan(NoteHandle note, uint32_t direction = 0) const {
    ST_ScanNotesParam param = {note, -1, -1, 0, direction};
    return scan_(&param);
  }

  static HMODULE library_;
  static NoteSiftInitFn init_;
  static NoteSiftScanNoteFn scan_;
  kov_test::ProductFolders product_;
  kov_test::TempDir temp_;
  // Ordered by item number and written out by WriteConfig(). Changing it has no effect until then.
  std::map<uint32_t, int> settings_;
  // Kept so that Stored() can open the same mailbox a second time.
  std::string mailbox_path_;
  MailboxHandle mailbox_ = 0;
  int port_ = 0;
};
HMODULE NoteSiftTest::library_ = nullptr;
NoteSiftInitFn NoteSiftTest::init_ = nullptr;
NoteSiftScanNoteFn NoteSiftTest::scan_ = nullptr;

// The name contains the id of the calling thread, so it matches only reports of scans made on that
// same thread. The tests that scan on other threads search for "VirusReport" instead.
std::string ReportName() { return "VirusReport" + std::to_string(GetCurrentThreadId()) + ".txt"; }

// The attachment whose name ends in the report's name (attached under its path).
std::string ReportOf(const Seen& seen, std::string* name = nullptr) {
  for (const auto& file : seen.files) {
    // The size test comes first because the subtraction below would wrap around for a name shorter
    // than the report's.
    if (file.first.size() >= ReportName().size() &&
        file.first.compare(file.first.size() - ReportName().size(), std::string::npos, ReportName()) == 0) {
      if (name) *name = file.first;
      return file.second;
    }
  }
  // Differs from any real report, an empty one included. The name argument is left as it was.
  return "<no report>";
}

// Each case runs the full path: write the action, Init, store a mail, scan it, then compare the
// note in memory and on disk with the table.
TEST_F(NoteSiftTest, ResultsAndNotesAfterTheScan) {
  const std::string eicar = kov_test::EicarBytes();
  const std::string cleanable = kov_test::CleanableBytes("head|", "|tail");
  const std::string zip = kov_test::StoredZip("in/eicar.com", eicar);
  const struct {
    const char* name;
    int action;  // item 10
    Mail mail;
    // Counts attachments, not mails: the three hostile names give 3, and a clean file beside a
    // cleaned one adds nothing. The infected zip counts as 1 although it stays as it was.
    int result;
    std::map<std::string, std::string> files_after;  // without the report
    std::string report;                              // "" when none is attached
  } cases[] = {
      {"no attachments", 1, {"plain", {}}, 0, {}, ""},
      {"clean attachment",
       1,
       {"hello", {{"clean.txt", "nothing here"}}},
       0,
       {{"clean.txt", "nothing here"}},
       ""},
      {"infected, ignored", 3, {"ign", {{"e.com", eicar}}}, 0, {{"e.com", eicar}}, ""},
      {"deleted comes back as .txt",
       2,
       {"del", {{"a.doc", eicar}}},
       1,
       {{"a.doc.txt", kNotice}},
       "a.doc\r\n\tKov.Test.Eicar:\tDeleted"},
      {"clean and cleaned",
       1,
       {"two", {{"clean.txt", "nothing"}, {"sample.exe", cleanable}}},
       1,
       {{"clean.txt", "nothing"}, {"sample.exe", "head||tail"}},
       "clean.txt:\t is not infected\r\n\r\nsample.exe\r\n\tKov.Test.Cleanable:\tKilled"},
      {"virus inside a zip",
       1,
       {"zip", {{"pack.zip", zip}}},
       1,
       {{"pack.zip", zip}},
       "pack.zip" + Native("\r\n\t需要解压后杀毒")},
      {"hostile names",
       2,
       {"hostile", {{"..\\..\\evil.com", eicar}, {"CON", eicar}, {"C:x:y.com", eicar}}},
       3,
       {{"..\\..\\evil.com.txt", kNotice}, {"CON.txt", kNotice}, {"C:x:y.com.txt", kNotice}},
       "..\\..\\evil.com\r\n\tKov.Test.Eicar:\tDeleted\r\nCON\r\n\tKov.Test.Eicar:\tDeleted\r\nC:x:y."
       "com\r\n\t"
       "Kov.Test.Eicar:\tDeleted"},
  };
  for (const auto& c : cases) {
    settings_[10] = c.action;
    WriteConfig();
    ASSERT_EQ(1, init_()) << c.name;
    NoteHandle note = AddMail(c.mail);
    // Taken before the scan, as the reference for the cases in which the mail must stay untouched.
    Seen before = Stored(note);
    EXPECT_EQ(c.result, Scan(note)) << c.name;
    Seen after = Look(note);
    Seen stored = Stored(note);
    std::string report = ReportOf(stored);
    // An empty expected report stands for a mail in which nothing was handled, so attachments and
    // subject must equal those from before the scan.
    if (c.report.empty()) {
      EXPECT_EQ(before.files, stored.files) << c.name << ": the note is not saved";
      EXPECT_EQ(before.subject, stored.subject) << c.name;
    } else {
      EXPECT_EQ(c.report, report) << c.name;
      EXPECT_EQ(kMark + c.mail.subject, stored.subject) << c.name;
      std::string report_name;
      ReportOf(stored, &report_name);
      // The report's name holds a path and a thread id, so it cannot stand in the table. It is
      // taken out before the attachments are compared.
      stored.files.erase(report_name);
    }
    EXPECT_EQ(c.files_after, stored.files) << c.name;
    EXPECT_EQ(after.subject, stored.subject) << c.name << ": what is in memory is what was saved";
    // One folder above the mailbox's: a place the name with ".." could reach if it were used as it
    // stands.
    EXPECT_FALSE(kov_test::FileExists(temp_.File("..\\evil.com"))) << c.name;
    MailboxCloseNote(note);
  }
  // Nothing is left in the scanner's folder.
  char temp[MAX_PATH];
  GetTempPathA(sizeof(temp), temp);
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((std::string(temp) + "VnNotes\\*").c_str(), &found);
  int files = 0;
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      // The daily logs are meant to stay, so files ending in .log are not counted. Everything else
      // in the folder would be a leftover of a scan.
      bool daily_log = name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0;
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !daily_log) ++files;
    } while (FindNextFileA(find, &found));
    FindClose(find);
  }
  EXPECT_EQ(0, files) << "extracted files and reports are deleted";
}

// The mail arrives with the mark already in its subject, like one that was scanned before. The
// scan must still delete the virus and leave the subject as it is.
TEST_F(NoteSiftTest, SubjectMarkIsNotDoubled) {
  settings_[10] = 2;
  WriteConfig();
  ASSERT_EQ(1, init_());
  NoteHandle note = AddMail({kMark + "again", {{"a.com", kov_test::EicarBytes()}}});
  EXPECT_EQ(1, Scan(note));
  EXPECT_EQ(kMark + "again", Stored(note).subject);
  MailboxCloseNote(note);
}

// The sent and received switches each apply to their own direction only. Direction 2 passes both,
// but item 9 still turns everything off.
TEST_F(NoteSiftTest, DirectionSwitchesAndMonitoringSwitch) {
  const struct {
    const char* name;
    uint32_t direction;
    int item9, item19, item20;
    int result;
  } cases[] = {
      {"sent mail checked", 0, 1, 1, 0, 1},
      {"sent mail not checked", 0, 1, 0, 1, -6},
      {"received mail checked", 1, 1, 0, 1, 1},
      {"received mail not checked", 1, 1, 1, 0, -6},
      {"direction 2 ignores both switches", 2, 1, 0, 0, 1},
      {"direction 2, monitoring off", 2, 0, 1, 1, -6},
  };
  for (const auto& c : cases) {
    settings_ = {{9, c.item9}, {10, 2}, {11, 3}, {109, 3}, {19, c.item19}, {20, c.item20}};
    WriteConfig();
    ASSERT_EQ(1, init_()) << c.name;
    NoteHandle note = AddMail({"dir", {{"a.com", kov_test::EicarBytes()}}});
    EXPECT_EQ(c.result, Scan(note, c.direction)) << c.name;
    // A scanned mail has two attachments, the notice in place of a.com and the report. A mail that
    // was not checked keeps its single original.
    EXPECT_EQ(c.result == 1 ? 2u : 1u, Stored(note).files.size()) << c.name;
    MailboxCloseNote(note);
  }
}

// The name is found as a later entry of the list and in either case. Another program's name or an
// empty list does not stop Init.
TEST_F(NoteSiftTest, NotesInTheSwitchedOffListStopsInit) {
  const struct {
    const char* list;
    int result;
  } cases[] = {{"Office|notes", 0}, {"Office", 1}, {"", 1}, {"LOTUSNOTES", 0}};
  for (const auto& c : cases) {
    WriteConfig(c.list);
    EXPECT_EQ(c.result, init_()) << c.list;
    if (c.result == 0) {
      // The last case follows two successful calls of Init, so -3 there also shows that a refused
      // Init takes back the earlier readiness.
      NoteHandle note = AddMail({"off", {{"a.com", kov_test::EicarBytes()}}});
      EXPECT_EQ(-3, Scan(note)) << c.list << ": not ready";
      MailboxCloseNote(note);
    }
  }
}

// Runs the same scan twice, first without Kov.ini and then with it. The file lies in the Windows
// folder, so the test needs write access there.
TEST_F(NoteSiftTest, DailyVirusLogOnlyWithKovIni) {
  char windows[MAX_PATH];
  GetWindowsDirectoryA(windows, sizeof(windows));
  std::string kov_ini = std::string(windows) + "\\Kov.ini";
  char temp[MAX_PATH];
  GetTempPathA(sizeof(temp), temp);
  SYSTEMTIME now;
  GetLocalTime(&now);
  char name[64];
  wsprintfA(name, "VnNotes\\VnVirus%04d%02d%02d.log", now.wYear, now.wMonth, now.wDay);
  std::string log = std::string(temp) + name;
  settings_[10] = 2;
  for (bool with_ini : {false, true}) {
    // Init keeps the daily logs and other tests may have written to this one, so it is deleted
    // before each round. Otherwise the round without Kov.ini could find an old log.
    DeleteFileA(log.c_str());
    if (with_ini)
      kov_test::WriteFileText(kov_ini, "[debug]\r\nlog=1\r\n");
    else
      DeleteFileA(kov_ini.c_str());
    WriteConfig();
    ASSERT_EQ(1, init_());
    NoteHandle note = AddMail({"logged", {{"a.doc", kov_test::EicarBytes()}}});
    EXPECT_EQ(1, Scan(note));
    MailboxCloseNote(note);
    std::string text = kov_test::ReadFileText(log);
    if (!with_ini) {
      EXPECT_FALSE(kov_test::FileExists(log)) << "no Kov.ini, no daily log";
      continue;
    }
    const std::string expected_tail = Native("\r\n\t邮件标题：") + "logged" + Native("\r\n\t发 件 人：") +
                                      "CN=Alice Sender/O=Example" + Native("\r\n\t收 件 人：") +
                                      "CN=Bob Receiver/O=Example" + Native("\r\n\t染毒附件：") + "a.doc" +
                                      Native("\r\n\t病毒名称：") + "Kov.Test.Eicar" +
                                      Native("\r\n\t处理情况：") + Native("染毒附件已经被删除") + "\r\n\r\n";
    // Checked first, because substr below would get a wrapped position if the log were shorter
    // than the expected text.
    ASSERT_GT(text.size(), expected_tail.size()) << text;
    // Only the end is compared in full. The beginning holds the time, which changes from run to
    // run.
    EXPECT_EQ(expected_tail, text.substr(text.size() - expected_tail.size()));
    EXPECT_EQ(0u, text.find("********** ")) << text;
    // The entry starts with ten stars and a space, 11 characters. The time text takes 24 more, so
    // the separator is expected at 35.
    EXPECT_EQ(11 + 24, text.find(" - ")) << "a 24-character time text: " << text;
  }
  DeleteFileA(kov_ini.c_str());
  DeleteFileA(log.c_str());
}

// The report file is named after the scanning thread. The threads run one after the other, and
// each expected name is built from the id its thread recorded.
TEST_F(NoteSiftTest, ReportFilesOfTwoThreadsDiffer) {
  settings_[10] = 2;
  WriteConfig();
  ASSERT_EQ(1, init_());
  struct Run {
    NoteSiftTest* test;
    NoteHandle note;
    DWORD thread_id = 0;
    // A value no scan here returns, so a thread that never came to its scan shows up in the check
    // of the results.
    int result = -100;
  } runs[2] = {{this, AddMail({"one", {{"a.com", kov_test::EicarBytes()}}})},
               {this, AddMail({"two", {{"b.com", kov_test::EicarBytes()}}})}};
  for (Run& run : runs) {
    // A local struct with a static function gives CreateThread a plain function pointer with the
    // calling convention it needs.
    struct Start {
      static DWORD WINAPI Scan(void* p) {
        auto* r = static_cast<Run*>(p);
        r->thread_id = GetCurrentThreadId();
        r->result = r->test->Scan(r->note);
        return 0;
      }
    };
    HANDLE thread = CreateThread(nullptr, 0, &Start::Scan, &run, 0, nullptr);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 60000));
    CloseHandle(thread);
  }
  std::string names[2];
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(1, runs[i].result) << i;
    // Searches for the common part of the name, as ReportOf() would look for the id of the main
    // thread.
    for (const auto& file : Stored(runs[i].note).files)
      if (file.first.find("VirusReport") != std::string::npos) names[i] = file.first;
    EXPECT_NE(std::string::npos, names[i].find("VirusReport" + std::to_string(runs[i].thread_id) + ".txt"))
        << names[i];
    MailboxCloseNote(runs[i].note);
  }
  EXPECT_NE(names[0], names[1]);
}

// Damaged files are given to the mailbox library, which must refuse them with a status and an
// error text. The scanner itself is tested at the end, with a note handle that does not exist.
TEST_F(NoteSiftTest, DamagedMailboxesAreRefusedAndBadNotesChangeNothing) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"garbage", std::string(4096, '\x5A')},
      {"empty file", ""},
      {"SQLite but not a mailbox", ""},
      {"cut short", ""},
  };
  for (const auto& c : cases) {
    std::string path = temp_.File(std::string("bad-") + c.name);
    if (std::string(c.name) == "SQLite but not a mailbox") {
      kov_test::WriteFileText(path, kov_test::ReadFileText(mailbox_path_).substr(0, 0));
      MailboxHandle other = 0;
      std::string fresh = temp_.File("fresh.kmb");
      ASSERT_EQ(kStatusOk, MailboxCreate(fresh.c_str(), &other));
      MailboxClose(other);
      std::string bytes = kov_test::ReadFileText(fresh);
      // Changes the marker inside an otherwise valid mailbox. Both texts have 12 characters, so
      // nothing in the file moves and it remains a readable database of the wrong kind.
      size_t at = bytes.find("KovMailbox 1");
      ASSERT_NE(std::string::npos, at);
      bytes.replace(at, 12, "OtherThing 1");
      kov_test::WriteFileText(path, bytes);
    } else if (std::string(c.name) == "cut short") {
      // The 20000-byte attachment makes the mailbox much longer than 3000 bytes, so the cut surely
      // removes part of the data.
      AddMail({"x", {{"a.txt", std::string(20000, 'a')}}});
      kov_test::WriteFileText(path, kov_test::ReadFileText(mailbox_path_).substr(0, 3000));
    } else {
      kov_test::WriteFileText(path, c.bytes);
    }
    MailboxHandle bad = 0;
    NotesStatus status = MailboxOpen(path.c_str(), &bad);
    if (status == kStatusOk) {
      // A file cut short may open; every note must then fail cleanly.
      for (uint32_t i = 0; i < MailboxNoteCount(bad); ++i) {
        NoteHandle note = 0;
        if (MailboxOpenNote(bad, MailboxNoteId(bad, i), &note) == kStatusOk) MailboxCloseNote(note);
      }
      MailboxClose(bad);
      EXPECT_NE("cut short", std::string(c.name)) << "a cut mailbox is refused";
    } else {
      EXPECT_EQ(kStatusNotMailbox, status) << c.name;
      EXPECT_STRNE("", MailboxLastError()) << c.name;
    }
  }
  // A note handle that names nothing: the scanner sees no attachments and
  // changes nothing.
  ASSERT_EQ(1, init_());
  EXPECT_EQ(0, Scan(0xDEAD));
}

// GetTempPathA returns a path with a backslash at its end, so the folder name can follow directly.
std::string TempFolder() {
  char temp[MAX_PATH];
  GetTempPathA(sizeof(temp), temp);
  return std::string(temp) + "VnNotes\\";
}

// Builds the name from today's local date, for example VnError20260101.log. The prefix may have up
// to 51 characters: the date, ".log" and the terminator take 13 of the 64 bytes.
std::string DailyLog(const char* prefix) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char name[64];
  wsprintfA(name, "%s%04d%02d%02d.log", prefix, now.wYear, now.wMonth, now.wDay);
  return TempFolder() + name;
}

// Switches the daily logs on (Kov.ini in the Windows folder) for its life.
class DailyLogsOn {
 public:
  // Overwrites a Kov.ini that is already there, and the destructor deletes the file. Two of these
  // objects must therefore not overlap.
  DailyLogsOn() {
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof(windows));
    path_ = std::string(windows) + "\\Kov.ini";
    kov_test::WriteFileText(path_, "[debug]\r\nlog=1\r\n");
  }
  // Runs also when a failed ASSERT leaves the test early, so the switch does not stay on for later
  // tests.
  ~DailyLogsOn() { DeleteFileA(path_.c_str()); }

 private:
  std::string path_;
};

// Mails written to break the scanner: colliding and generated local names,
// twins, names Windows does not keep, very long names, and the Notes library
// failing in the middle of the replacement. Whatever happens, every
// attachment of the mail on disk is either the original or its replacement
// under its own name, and a failure keeps the original.
TEST_F(NoteSiftTest, HostileMailsLoseOrSwapNothing) {
  // Created before the first init_(), in the same order as in the daily log test.
  DailyLogsOn logs;
  const std::string eicar = kov_test::EicarBytes();
  const std::string cleanable = kov_test::CleanableBytes("head|", "|tail");
  const std::string cleaned = "head||tail";
  std::string chinese;
  // Two characters in turn, each 3 bytes in UTF-8 but 2 in code page 936, so 125 of them give 250
  // bytes. The check below fails if the program runs in another code page. With the scanner's
  // folder in front, at least 11 characters, the name exceeds MAX_PATH, so it cannot serve as a
  // local file name.
  for (int i = 0; i < 125; ++i) chinese += Native(i % 2 ? "件" : "邮");
  ASSERT_EQ(250u, chinese.size());
  using Files = std::vector<std::pair<std::string, std::string>>;
  // In the failure cases the result counts only replacements that reached the disk. When
  // re-attaching keep.exe fails, gone.com is still replaced and the result is 1. When the save
  // fails, nothing counts and the result is 0.
  const struct {
    const char* name;
    int action;  // item 10; item 11 is 2: what cannot be cleaned is deleted
    Files files;
    const char* failing;  // the Notes function told to fail, or null
    unsigned nth;         // which call of it
    int result;
    Files stored;                // on disk afterwards, without the report
    const char* error_function;  // expected in the daily error log, or null
    // Compared by content, since the local name may be a generated one.
    std::string kept;            // a cleaned file left in the temporary folder, or ""
  } cases[] = {
      {"a device name and a real name like the generated one",
       1,
       {{"CON", eicar}, {"Attachment0.att", cleanable}},
       nullptr,
       0,
       2,
       {{"Attachment0.att", cleaned}, {"CON.txt", kNotice}},
       nullptr,
       ""},
      {"one name in two folders",
       1,
       {{"x\\report.doc", eicar}, {"y\\report.doc", cleanable}},
       nullptr,
       0,
       2,
       {{"x\\report.doc.txt", kNotice}, {"y\\report.doc", cleaned}},
       nullptr,
       ""},
      {"names differing in case",
       1,
       {{"A.doc", cleanable}, {"a.doc", eicar}},
       nullptr,
       0,
       2,
       {{"A.doc", cleaned}, {"a.doc.txt", kNotice}},
       nullptr,
       ""},
      {"twins",
       1,
       {{"twin.exe", eicar}, {"twin.exe", cleanable}, {"twin.exe", "harmless"}},
       nullptr,
       0,
       2,
       {{"twin.exe", cleaned}, {"twin.exe", "harmless"}, {"twin.exe.txt", kNotice}},
       nullptr,
       ""},
      {"names ending in a dot or a space",
       1,
       {{"a.doc.", cleanable}, {"b.doc ", eicar}, {"c.doc", "harmless"}},
       nullptr,
       0,
       2,
       {{"a.doc.", cleaned}, {"b.doc .txt", kNotice}, {"c.doc", "harmless"}},
       nullptr,
       ""},
      {"a 250-byte Chinese name",
       1,
       {{chinese, cleanable}, {chinese + ".com", eicar}},
       nullptr,
       0,
       2,
       {{chinese, cleaned}, {chinese + ".com.txt", kNotice}},
       nullptr,
       ""},
      {"a scanner file's name",
       1,
       {{"VirusReport1.txt", cleanable}, {"VnError20990101.log", eicar}},
       nullptr,
       0,
       2,
       {{"VirusReport1.txt", cleaned}, {"VnError20990101.log.txt", kNotice}},
       nullptr,
       ""},
      {"re-attach fails: the original stays",
       1,
       {{"keep.exe", cleanable}, {"gone.com", eicar}},
       "NSFNoteAttachFile",
       1,
       1,
       {{"gone.com.txt", kNotice}, {"keep.exe", cleanable}},
       "NSFNoteAttachFile",
       cleaned},
      {"detach fails: the original stays",
       1,
       {{"keep.exe", cleanable}},
       "NotesDetachAttachment",
       1,
       0,
       {{"keep.exe", cleanable}},
       "NSFNoteDetachFile",
       cleaned},
      {"save fails: nothing replaced",
       1,
       {{"keep.exe", cleanable}, {"gone.com", eicar}},
       "NotesSaveNote",
       1,
       0,
       {{"gone.com", eicar}, {"keep.exe", cleanable}},
       "NSFNoteUpdate",
       cleaned},
  };
  for (const auto& c : cases) {
    settings_[10] = c.action;
    settings_[11] = 2;
    WriteConfig();
    ASSERT_EQ(1, init_()) << c.name;
    // The case name is also the subject, so the expected subject further down can be built from
    // it.
    NoteHandle note = AddMail({c.name, c.files});
    Seen before = Stored(note);
    // Makes sure that the mailbox took every attachment, twins included, before the scan is
    // judged.
    ASSERT_EQ(c.files.size(), before.list.size()) << c.name;
    // The log grows over all cases of the day. Its earlier text is remembered so that only lines
    // added by this scan are checked.
    std::string error_log_before = kov_test::ReadFileText(DailyLog("VnError"));
    if (c.failing) {
      // Armed only after the mail is stored, because AddMail() calls the same attach and save
      // functions and would use up the failure.
      ASSERT_EQ(kStatusOk, MailboxFailCall(c.failing, c.nth, kStatusFileIo)) << c.name;
    }
    EXPECT_EQ(c.result, Scan(note)) << c.name;
    // Disarmed before Stored() runs, so a failure that was not used up cannot hit the calls of the
    // check itself.
    if (c.failing) MailboxFailCall(c.failing, 0, 0);
    Seen stored = Stored(note);
    std::string report_name;
    // Looks for the report under this thread's id, so the mail's own VirusReport1.txt stays in the
    // comparison.
    std::string report = ReportOf(stored, &report_name);
    Files files;
    for (const auto& file : stored.list)
      if (file.first != report_name) files.push_back(file);
    Files expected = c.stored;
    // Seen::list is sorted, so the table's entries have to be as well.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, files) << c.name;
    // The mark belongs to a saved change. With result 0 the subject must be exactly the original.
    EXPECT_EQ(c.result > 0 ? kMark + c.name : std::string(c.name), stored.subject) << c.name;
    EXPECT_EQ(c.result > 0, !report_name.empty()) << c.name << ": the report goes with a changed mail only";
    std::string error_log = kov_test::ReadFileText(DailyLog("VnError")).substr(error_log_before.size());
    if (c.error_function) {
      EXPECT_NE(std::string::npos, error_log.find(c.error_function)) << c.name << ": " << error_log;
    } else {
      EXPECT_EQ("", error_log) << c.name;
    }
    // A file kept by one case does not disturb the next, because Init clears such leftovers out of
    // the folder.
    std::vector<std::string> left;  // in the temporary folder, but the daily logs
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((TempFolder() + "*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        std::string name = found.cFileName;
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name.find(".log") == std::string::npos)
          left.push_back(kov_test::ReadFileText(TempFolder() + name));
      } while (FindNextFileA(find, &found));
      FindClose(find);
    }
    EXPECT_EQ(c.kept.empty() ? std::vector<std::string>() : std::vector<std::string>{c.kept}, left)
        << c.name << ": only a cleaned file that could not go back stays";
    MailboxCloseNote(note);
  }
}

// A traversal name with the engine told to ignore viruses: the extracted file
// stays inside the scanner's folder, nothing is written anywhere else on the
// drive, and the mail is not touched.
TEST_F(NoteSiftTest, TraversalNameWritesNothingOutsideTheFolder) {
  settings_[10] = 3;
  WriteConfig();
  ASSERT_EQ(1, init_());
  // The process id makes the name differ between runs, so a file left by something else is not
  // mistaken for an escape.
  const std::string name = "evil-" + std::to_string(GetCurrentProcessId()) + ".com";
  NoteHandle note = AddMail({"traversal",
                             {{"..\\..\\..\\..\\..\\..\\" + name, kov_test::EicarBytes()},
                              {"..\\" + name, kov_test::EicarBytes()}}});
  Seen before = Stored(note);
  EXPECT_EQ(0, Scan(note));
  Seen after = Stored(note);
  // Compares the lists, not the maps, so the count of attachments must match too.
  EXPECT_EQ(before.list, after.list);
  EXPECT_EQ(before.subject, after.subject);
  std::string folder = TempFolder();
  for (std::string outside : {folder + "..\\", folder + "..\\..\\", folder + "..\\..\\..\\",
                              std::string("C:\\"), kov::ProgramFolder() + "\\"})
    EXPECT_FALSE(kov_test::FileExists(outside + name)) << outside;
  // Every folder of the drive, down from its root.
  std::vector<std::string> folders = {"C:\\"};
  int seen = 0;
  // The limit keeps the test's time bounded on a large drive. Folders that cannot be listed are
  // skipped and do not count towards it.
  while (!folders.empty() && seen < 20000) {
    std::string at = folders.back();
    folders.pop_back();
    EXPECT_FALSE(kov_test::FileExists(at + name)) << at;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((at + "*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) continue;
    do {
      std::string sub = found.cFileName;
      // "." and ".." would make the walk go round for ever. Reparse points can lead back up the
      // tree or to another drive, so they are not followed.
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && sub != "." && sub != ".." &&
          !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        folders.push_back(at + sub + "\\");
    } while (FindNextFileA(find, &found));
    FindClose(find);
    ++seen;
  }
  MailboxCloseNote(note);
}

// The second Init is the one under test: it finds three logs, one of them from an older day, and a
// leftover attachment. Only the attachment may go.
TEST_F(NoteSiftTest, InitKeepsTheDailyLogs) {
  ASSERT_EQ(1, init_());
  const std::string files[][2] = {{DailyLog("VnVirus"), "virus entries"},
                                  {DailyLog("VnError"), "error entries"},
                                  {TempFolder() + "VnVirus20000101.log", "an older day"},
                                  {TempFolder() + "leftover.exe", "an attachment of a call that died"}};
  for (const auto& file : files) kov_test::WriteFileText(file[0], file[1]);
  ASSERT_EQ(1, init_());
  // The first three entries are the logs and must keep their content. The fourth is checked
  // separately below.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(files[i][1], kov_test::ReadFileText(files[i][0])) << files[i][0];
  EXPECT_FALSE(kov_test::FileExists(files[3][0]));
  for (const auto& file : files) DeleteFileA(file[0].c_str());
}

// The Notes monitor should not, but a host can call ScanNote from two threads
// at once: both mails come out right.
TEST_F(NoteSiftTest, TwoThreadsScanTwoMailsAtOnce) {
  settings_[10] = 1;
  settings_[11] = 2;
  WriteConfig();
  ASSERT_EQ(1, init_());
  const std::string cleanable = kov_test::CleanableBytes("head|", "|tail");
  struct Run {
    NoteSiftTest* test;
    NoteHandle note;
    HANDLE go;
    int result = -100;
  };
  // A manual-reset event stays signalled, so one SetEvent releases both threads together. An
  // auto-reset event would let only one of them through.
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  Run runs[2] = {
      {this, AddMail({"one", {{"a.exe", cleanable}, {"b.com", kov_test::EicarBytes()}, {"c.txt", "fine"}}}),
       go},
      {this, AddMail({"two", {{"a.exe", cleanable}, {"b.com", kov_test::EicarBytes()}, {"c.txt", "fine"}}}),
       go}};
  struct Start {
    static DWORD WINAPI Scan(void* p) {
      auto* r = static_cast<Run*>(p);
      WaitForSingleObject(r->go, 60000);
      r->result = r->test->Scan(r->note);
      return 0;
    }
  };
  HANDLE threads[2];
  for (int i = 0; i < 2; ++i) threads[i] = CreateThread(nullptr, 0, &Start::Scan, &runs[i], 0, nullptr);
  SetEvent(go);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, threads, TRUE, 120000));
  for (int i = 0; i < 2; ++i) {
    CloseHandle(threads[i]);
    // Two for each mail: a.exe is cleaned and b.com is deleted, while c.txt does not count.
    EXPECT_EQ(2, runs[i].result) << i;
    Seen stored = Stored(runs[i].note);
    // The reports carry the ids of the worker threads, so they are removed by the common part of
    // their name. erase returns the next element, which keeps the iterator valid.
    for (auto it = stored.files.begin(); it != stored.files.end();)
      it = it->first.find("VirusReport") != std::string::npos ? stored.files.erase(it) : std::next(it);
    const std::map<std::string, std::string> expected = {
        {"a.exe", "head||tail"}, {"b.com.txt", kNotice}, {"c.txt", "fine"}};
    EXPECT_EQ(expected, stored.files) << i;
    EXPECT_EQ(kMark + (i == 0 ? "one" : "two"), stored.subject) << i;
    MailboxCloseNote(runs[i].note);
  }
  CloseHandle(go);
}

// The Notes client keeps the scanner for days: thousands of ScanNote calls
// in one process take no thread-local-storage slot, handle or memory for
// good (every library loaded for a call gives back what it took).
TEST_F(NoteSiftTest, TwoThousandMailsInOneProcessLeaveNothingBehind) {
  ASSERT_EQ(1, init_());
  // A clean mail is not changed by a scan, so the same note can be scanned again and again under
  // equal conditions.
  NoteHandle note = AddMail({"every day", {{"clean.txt", "nothing here"}}});
  // The first calls may take resources once and keep them. They are made before the first
  // measurement, so that only growth per call shows.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(0, Scan(note)) << "warming up, call " << i;
  const kov_test::ProcessResources before = kov_test::ReadProcessResources();
  int failed = 0;
  // Stops after five failures, since more would add nothing to the result.
  for (int i = 0; i < 2000 && failed < 5; ++i)
    if (Scan(note) != 0) ++failed;
  const kov_test::ProcessResources after = kov_test::ReadProcessResources();
  EXPECT_EQ(0, failed) << "calls that did not scan";
  EXPECT_EQ(before.first_free_tls_slot, after.first_free_tls_slot) << Describe(before, after);
  // A few handles may come and go in the process. One handle lost per call would add 2000, far
  // beyond the 8 allowed.
  EXPECT_LE(after.handles, before.handles + 8) << Describe(before, after);
  // Half a KB a call: a guarded static in a per-call library kept about 0.6 KB
  // a load (1.7 KB a call in all); about 128 KB in all is seen now.
  EXPECT_LE(after.committed_private_bytes, before.committed_private_bytes + 1024 * 1024)
      << Describe(before, after);
  // Still the one original attachment: none of the calls added a report or a copy.
  EXPECT_EQ(1u, Stored(note).list.size());
  MailboxCloseNote(note);
  printf("2000 ScanNote calls: %s\n", Describe(before, after).c_str());
}

}  // namespace
