// CNotesScanSink with the engine's events made by hand: the report lines,
// counts and answers per event type, and the prompts driven from a test
// thread (dialog 102, dialog 106, the kill-failed message box) with the
// remembered answers.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>

#include "kov/appmgr.h"
#include "kov_test/temp_dir.h"
#include "kov_test/thread_window.h"
#include "module_state.h"
#include "notes_scan_sink.h"
#include "resource.h"

using namespace kov::notesift;

namespace {

// Feeds hand-made engine events straight to the sink's callbacks and checks what it returns,
// writes to the report and stores in the result record. The settings in State() and the answers in
// Remembered() are process-wide, so the fixture resets them before each test. A callback that
// prompts blocks its thread until it is answered, so OnThread runs it on a second thread while the
// test thread finds the window and works its controls. Among the expected answers, 256 is ignore,
// 257 clean, 258 delete and 4096 retry.
std::string Native(const wchar_t* wide) {
  char out[1024] = "";
  WideCharToMultiByte(CP_ACP, 0, wide, -1, out, sizeof(out), nullptr, nullptr);
  return out;
}

class SinkTest : public ::testing::Test {
 protected:
  // Some tests call this again for each case: CREATE_ALWAYS empties the report and the result
  // record starts from zero. `sink_` itself is not made anew, it only gets a new request.
  void SetUp() override {
    State().instance = GetModuleHandleA(nullptr);
    State().method_virus = 1;
    State().method_kill_failed = 3;
    State().method_backup_fail = 3;
    State().prompt_limit = 0;
    State().hub_logging = 0;
    Remembered() = RememberedAnswers();
    report_path_ = dir_.File("report.txt");
    // Shares reading because Report() opens the file by name while this handle is still open for
    // writing.
    report_ = CreateFileA(report_path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          CREATE_ALWAYS, 0, nullptr);
    param_ = {1, 1, 1, 0, 0};
    result_ = ST_AttachmentResult();
    // The sink reaches the ask flags through this pointer, so a test can still change `param_`
    // after SetRequest.
    result_.param = &param_;
    ST_ScanRequest request = {};
    strcpy(request.name, "Quarterly figures");
    strcpy(request.path, "C:\\temp\\VnNotes\\figures.xls");
    request.report_file = report_;
    request.result = &result_;
    sink_.SetRequest(request);
  }
  void TearDown() override { CloseHandle(report_); }

  int Event(uint16_t type, int (__stdcall CNotesScanSink::*operation)(kov::VNScanEvent*),
            int32_t no_question = 0) {
    // The tests load no library that knows virus 0x1234, which is why the expected texts have
    // UnKnown as its name.
    kov::VNScanResult found = {0x1234, 0, type};
    kov::VNScanEvent event = {};
    event.size = sizeof(event);
    event.container = "";
    event.object = "C:\\temp\\VnNotes\\figures.xls";
    event.result = &found;
    event.no_question = no_question;
    return (sink_.*operation)(&event);
  }

  // Runs `call` on a thread; `drive` gets the first window it shows (null
  // when the call ended without one). The call's answer.
  int OnThread(std::function<int()> call, std::function<void(HWND)> drive) {
    // Lives on this function's stack while the thread writes to it, hence the waits before
    // returning. An answer of -1 means the call did not finish.
    struct Context {
      std::function<int()> call;
      int answer = -1;
    } context{call};
    struct Start {
      static DWORD WINAPI Run(void* p) {
        auto* c = static_cast<Context*>(p);
        c->answer = c->call();
        return 0;
      }
    };
    DWORD thread_id = 0;
    HANDLE thread = CreateThread(nullptr, 0, &Start::Run, &context, 0, &thread_id);
    HWND window = kov_test::WaitForThreadWindow(thread_id, thread, [](HWND) { return true; });
    // Runs on the test thread. A failed ASSERT inside `drive` leaves only that lambda, so the wait
    // below still takes place.
    drive(window);
    // A prompt left open would hang the run, so after 20 seconds it is sent a cancel and given 5
    // more.
    if (WaitForSingleObject(thread, 20000) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "the prompt did not end";
      if (window) PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
      WaitForSingleObject(thread, 5000);
    }
    CloseHandle(thread);
    return context.answer;
  }

  std::string Report() {
    FlushFileBuffers(report_);
    return kov_test::ReadFileText(report_path_);
  }

  kov_test::TempDir dir_;
  std::string report_path_;
  HANDLE report_ = INVALID_HANDLE_VALUE;
  ST_ScanNotesParam param_ = {};
  ST_AttachmentResult result_ = {};
  CNotesScanSink sink_;
};

TEST_F(SinkTest, OutcomeLinesCountsAndAnswers) {
  const struct {
    const char* name;
    uint16_t type;
    int kill_failed;  // item 11
    std::string line;
    uint32_t last_result, handled;
    int answer;
  } cases[] = {
      {"ignored", 2, 3, "\r\n\tUnKnown:\tIgnored", 2, 0, 0},
      {"cleaned", 3, 3, "\r\n\tUnKnown:\tKilled", 3, 1, 0},
      {"cleaning failed, then delete", 4, 2, "\r\n\tFailed to Kill virus:\tUnKnown", 3, 0, 258},
      {"cleaning failed, then ignore", 4, 7, "\r\n\tFailed to Kill virus:\tUnKnown", 3, 0, 256},
      {"deleted", 5, 3, "\r\n\tUnKnown:\tDeleted", 5, 1, 0},
      {"deletion failed", 6, 3, "\r\n\tFailed to delete", 5, 0, 261},
      {"needs unpacking", 15, 3, Native(L"\r\n\t\x9700\x8981\x89e3\x538b\x540e\x6740\x6bd2"), 15, 1, 261},
      {"given up", 16, 3, "", 9, 0, 261},
      {"other", 7, 3, "", 9, 0, 0},
  };
  for (const auto& c : cases) {
    SetUp();
    // Has to follow SetUp, which puts 3 here. Setting 2 answers a failed cleaning with 258, and 7
    // answers it with 256.
    State().method_kill_failed = c.kill_failed;
    // 9 marks a field the sink has not touched; types 16 and 7 must leave it. Failures do not
    // store their own type: a failed cleaning (4) gives 3 and a failed deletion (6) gives 5, so
    // only the zero in `handled` tells them from success.
    result_.last_result = 9;
    EXPECT_EQ(c.answer, Event(c.type, &CNotesScanSink::OnScanResult)) << c.name;
    EXPECT_EQ(c.line, Report()) << c.name;
    EXPECT_EQ(c.last_result, result_.last_result) << c.name;
    EXPECT_EQ(c.handled, result_.handled) << c.name;
    // ScanNote attaches the notice instead of the file when this is set, so a failed deletion must
    // leave it 0.
    EXPECT_EQ(c.type == kov::kScanEventDeleted ? 1u : 0u, result_.deleted) << c.name;
    TearDown();
  }
}

// What the engine could not scan is neither clean nor infected: the report
// says so with the reason, and nothing marks the attachment for a change.
TEST_F(SinkTest, NotScannedEventsReportTheReasonAndChangeNothing) {
  const struct {
    uint16_t reason;
    const char* line;
  } cases[] = {
      {kov::kNotScannedTooLarge, "\r\n\tcould not be scanned:\ttoo large for the engine"},
      {kov::kNotScannedEngineError, "\r\n\tcould not be scanned:\tengine error"},
      {kov::kNotScannedTimeout, "\r\n\tcould not be scanned:\tengine did not answer in time"},
      {kov::kNotScannedUnreadable, "\r\n\tcould not be scanned:\tfile cannot be read"},
      {kov::kNotScannedEngineUnreachable, "\r\n\tcould not be scanned:\tengine not reachable"},
      {kov::kNotScannedOverLimits, "\r\n\tcould not be scanned:\tarchive over a scan limit"},
  };
  for (const auto& c : cases) {
    SetUp();
    result_.last_result = 9;
    // The reason travels in the second member, which Event() fills with 0, so this event is built
    // by hand.
    kov::VNScanResult found = {0, c.reason, kov::kScanEventNotScanned};
    kov::VNScanEvent event = {};
    event.size = sizeof(event);
    event.container = "";
    event.object = "C:\\temp\\VnNotes\\figures.xls";
    event.result = &found;
    EXPECT_EQ(0, sink_.OnScanResult(&event)) << c.reason;
    EXPECT_EQ(c.line, Report()) << c.reason;
    EXPECT_EQ(c.reason, result_.not_scanned);
    // With no virus counted, ScanAttachment takes its `not_scanned` branch and adds nothing to the
    // list of infected attachments.
    EXPECT_EQ(0u, result_.viruses);
    EXPECT_EQ(0u, result_.handled);
    EXPECT_EQ(0u, result_.deleted);
    EXPECT_EQ(9u, result_.last_result) << "no outcome of a virus";
    TearDown();
  }
}

TEST_F(SinkTest, AnswersFromTheSettingsWithoutPrompt) {
  // With both flags cleared the sink does not prompt and the answer follows the setting: 1 gives
  // 257, 2 gives 258 and 3 gives 256, while 5, which is none of these, gives 0.
  param_.bAskVirus = 0;
  param_.bAskBackupFail = 0;
  const int answers[][2] = {{1, 257}, {2, 258}, {3, 256}, {5, 0}};
  for (const auto& a : answers) {
    State().method_virus = a[0];
    State().method_backup_fail = a[0];
    EXPECT_EQ(a[1], Event(1, &CNotesScanSink::OnVirusFound)) << "item 10 = " << a[0];
    EXPECT_EQ(a[1], Event(19, &CNotesScanSink::OnBackupFailed)) << "item 109 = " << a[0];
  }
  EXPECT_EQ(0, Event(19, &CNotesScanSink::OnBackupFailed, 1)) << "a backup event that needs no answer";
  EXPECT_EQ(4u, result_.viruses);
  EXPECT_STREQ("UnKnown", result_.virus_name);
}

// `method_virus` is 1 here, yet the prompt appears: the ask flag in `param_` decides, not the
// setting.
TEST_F(SinkTest, VirusPromptRememberedUntilTheProcessEnds) {
  std::string virus, subject, file;
  int answer = OnThread([&] { return Event(1, &CNotesScanSink::OnVirusFound); },
                        [&](HWND dialog) {
                          ASSERT_NE(nullptr, dialog) << "dialog 102";
                          char text[260];
                          GetDlgItemTextA(dialog, IDC_VIRUS_NAME, text, sizeof(text));
                          virus = text;
                          GetDlgItemTextA(dialog, IDC_MAIL_SUBJECT, text, sizeof(text));
                          subject = text;
                          GetDlgItemTextA(dialog, IDC_ATTACHMENT_NAME, text, sizeof(text));
                          file = text;
                          EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dialog, IDC_ACTION_CLEAN));
                          // SendDlgItemMessageA returns after the dialog's thread has handled the
                          // click, so both choices are in before OK closes the dialog.
                          SendDlgItemMessageA(dialog, IDC_REMEMBER_VIRUS, BM_CLICK, 0, 0);
                          SendDlgItemMessageA(dialog, IDC_ACTION_DELETE, BM_CLICK, 0, 0);
                          SendDlgItemMessageA(dialog, IDC_VIRUS_OK, BM_CLICK, 0, 0);
                        });
  EXPECT_EQ(258, answer);
  EXPECT_EQ("UnKnown", virus);
  EXPECT_EQ("Quarterly figures", subject);
  EXPECT_EQ("figures.xls", file);
  EXPECT_EQ(258u, result_.last_result);
  for (int again = 0; again < 2; ++again) {
    // Zeroed so that the 258 checked below must come from this call: the remembered path has to
    // store the answer as well as return it.
    result_.last_result = 0;
    HWND shown = nullptr;
    // Still goes through OnThread: should a prompt appear after all, it is cancelled and the test
    // fails rather than hangs.
    EXPECT_EQ(258, OnThread([&] { return Event(1, &CNotesScanSink::OnVirusFound); },
                            [&](HWND window) {
                              shown = window;
                              if (window) PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
                            }));
    EXPECT_EQ(nullptr, shown) << "no prompt once the answer is remembered";
    EXPECT_EQ(258u, result_.last_result) << "the remembered answer is the last result code";
  }
}

TEST_F(SinkTest, VirusPromptLimitedToIgnoreAndCancelIgnores) {
  State().prompt_limit = 1;
  // These start as the opposite of what is expected, so the checks fail if the dialog is never
  // looked at.
  bool clean_enabled = true, delete_enabled = true, ignore_checked = false;
  int answer = OnThread([&] { return Event(1, &CNotesScanSink::OnVirusFound); },
                        [&](HWND dialog) {
                          ASSERT_NE(nullptr, dialog);
                          clean_enabled = IsWindowEnabled(GetDlgItem(dialog, IDC_ACTION_CLEAN));
                          delete_enabled = IsWindowEnabled(GetDlgItem(dialog, IDC_ACTION_DELETE));
                          ignore_checked = IsDlgButtonChecked(dialog, IDC_ACTION_IGNORE) == BST_CHECKED;
                          // Ticked before the cancel to show that the tick alone does not make an
                          // answer last.
                          SendDlgItemMessageA(dialog, IDC_REMEMBER_VIRUS, BM_CLICK, 0, 0);
                          PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
                        });
  EXPECT_EQ(256, answer);
  EXPECT_FALSE(clean_enabled);
  EXPECT_FALSE(delete_enabled);
  EXPECT_TRUE(ignore_checked);
  EXPECT_FALSE(Remembered().virus) << "a cancelled prompt remembers nothing";
}

TEST_F(SinkTest, BackupPromptRetryIsNeverRemembered) {
  // Two retries in a row show that the first was not kept, as the second prompt would not open
  // otherwise. Delete is then kept, and the fourth event is answered 258 without a window.
  const struct {
    int button;
    int answer;
    bool remembered;
  } presses[] = {
      {IDC_BACKUP_RETRY, 4096, false}, {IDC_BACKUP_RETRY, 4096, false}, {IDC_BACKUP_DELETE, 258, true}};
  for (const auto& press : presses) {
    int answer = OnThread([&] { return Event(19, &CNotesScanSink::OnBackupFailed); },
                          [&](HWND dialog) {
                            ASSERT_NE(nullptr, dialog) << "dialog 106 for button " << press.button;
                            char path[260];
                            GetDlgItemTextA(dialog, IDC_BACKUP_PATH, path, sizeof(path));
                            EXPECT_STREQ("C:\\temp\\VnNotes\\figures.xls", path);
                            // Sets the tick without a click notification, so the dialog has to
                            // read the box when the answer button is pressed.
                            CheckDlgButton(dialog, IDC_REMEMBER_BACKUP, BST_CHECKED);
                            SendDlgItemMessageA(dialog, press.button, BM_CLICK, 0, 0);
                          });
    EXPECT_EQ(press.answer, answer) << press.button;
    EXPECT_EQ(press.remembered, Remembered().backup) << press.button;
  }
  HWND shown = nullptr;
  EXPECT_EQ(258, OnThread([&] { return Event(19, &CNotesScanSink::OnBackupFailed); },
                          [&](HWND window) {
                            shown = window;
                            if (window) PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
                          }));
  EXPECT_EQ(nullptr, shown);
}

// Both prompts open with the focus on a button, never on a read-only field,
// and Enter answers: the checked action in dialog 102, "ignore" in dialog 106.
TEST_F(SinkTest, PromptsOpenWithTheFocusOnAButtonAndEnterAnswers) {
  const struct {
    const char* name;
    uint16_t type;
    int (__stdcall CNotesScanSink::*operation)(kov::VNScanEvent*);
    int focus;
    int answer;
  } prompts[] = {{"dialog 102", 1, &CNotesScanSink::OnVirusFound, IDC_VIRUS_OK, 257},
                 {"dialog 106", 19, &CNotesScanSink::OnBackupFailed, IDCANCEL, 256}};
  for (const auto& prompt : prompts) {
    int focus = 0;
    int answer = OnThread([&] { return Event(prompt.type, prompt.operation); },
                          [&](HWND dialog) {
                            ASSERT_NE(nullptr, dialog) << prompt.name;
                            GUITHREADINFO info = {};
                            info.cbSize = sizeof(info);
                            // The focus belongs to the dialog's thread; GetFocus would see only
                            // the test thread's own.
                            ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info));
                            focus = GetDlgCtrlID(info.hwndFocus);
                            // Posted, not sent, so that the key passes through the dialog's
                            // message loop, which turns Enter into a press of the default button.
                            PostMessageA(info.hwndFocus, WM_KEYDOWN, VK_RETURN, 0);
                          });
    EXPECT_EQ(prompt.focus, focus) << prompt.name;
    EXPECT_EQ(prompt.answer, answer) << prompt.name;
    EXPECT_FALSE(Remembered().virus || Remembered().backup) << prompt.name;
  }
}

TEST_F(SinkTest, KillFailedMessageBoxAnswers) {
  // 0 makes the sink ask; Yes then stands for delete and No for ignore.
  State().method_kill_failed = 0;
  const struct {
    int button;
    int answer;
  } presses[] = {{IDYES, 258}, {IDNO, 256}};
  for (const auto& press : presses) {
    std::string caption, text;
    int answer = OnThread([&] { return Event(4, &CNotesScanSink::OnScanResult); },
                          [&](HWND box) {
                            ASSERT_NE(nullptr, box) << "the message box";
                            char buffer[512];
                            GetWindowTextA(box, buffer, sizeof(buffer));
                            caption = buffer;
                            // 0xFFFF is the id of the text control in a Windows message box.
                            GetDlgItemTextA(box, 0xFFFF, buffer, sizeof(buffer));
                            text = buffer;
                            SendDlgItemMessageA(box, press.button, BM_CLICK, 0, 0);
                          });
    EXPECT_EQ(press.answer, answer) << press.button;
    EXPECT_EQ(Native(L"Ostrel\x63d0\x793a"), caption);
    // Position 0 means the text begins with these characters; what follows them is not compared.
    EXPECT_EQ(0u, text.find(Native(L"\x6740\x6bd2\x5931\x8d25"))) << text;
  }
}

}  // namespace
