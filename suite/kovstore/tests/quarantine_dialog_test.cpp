// The quarantine window over a real quarantine folder, run modally on its own
// thread and driven by window messages from the test thread: rows selected,
// Restore and Delete pressed, questions answered; the files on disk checked.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>

#include "kov/quarantine_store.h"
#include "kov/ui/controls.h"
#include "kov/ui/message_box.h"
#include "kov/wide_text.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"
#include "kov_test/thread_window.h"
#include "kovstore_resource.h"
#include "quarantine_dialog.h"

namespace {

constexpr DWORD kWaitMs = 20000;  // generous: everything normally takes milliseconds

std::string ReadFileBytes(const std::wstring& path) {
  kov::ScopedFile file(
      ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return "<missing>";
  std::string bytes(1 << 16, '\0');
  DWORD got = 0;
  ::ReadFile(file.Get(), &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr);
  bytes.resize(got);
  return bytes;
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  kov::ScopedFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(file);
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
}

int CountFiles(const std::string& folder) {
  WIN32_FIND_DATAA found;
  kov::ScopedFind find(::FindFirstFileA((folder + "\\*.q*").c_str(), &found));
  int count = 0;
  if (find) {
    do ++count;
    while (::FindNextFileA(find.Get(), &found));
  }
  return count;
}

struct WindowRun {
  explicit WindowRun(const std::string& folder) : dialog(folder) {}
  kovstore::QuarantineDialog dialog;
  INT_PTR result = -99;
  static DWORD WINAPI Main(void* self) {
    auto* run = static_cast<WindowRun*>(self);
    run->result = run->dialog.Run(nullptr);
    return 0;
  }
};

TEST(QuarantineWindow, ListsRestoresAndDeletesByMessages) {
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES};
  ::InitCommonControlsEx(&controls);
  kov::ui::SetApplicationTitle(L"病毒隔离系统");
  kov_test::TempDir files;
  const std::string folder = files.File("Quarantine");
  kov::QuarantineStore store(folder);
  // Three quarantined files (one with a Chinese name); their originals are gone.
  struct Sample {
    std::wstring path;
    std::string bytes, virus;
  } samples[] = {
      {kov::ToWide(files.File("a.doc")), "first file's bytes", "Kov.Test.One"},
      {kov::ToWide(files.Path()) + L"\\病毒样本.xls", std::string("second\0file", 11), "Kov.Test.Two"},
      {kov::ToWide(files.File("c.txt")), "third", "Kov.Test.Three"},
  };
  for (const Sample& s : samples) {
    WriteFileBytes(s.path, s.bytes);
    ASSERT_TRUE(store.Add(s.path, s.virus, nullptr)) << s.virus;
    ASSERT_TRUE(::DeleteFileW(s.path.c_str())) << s.virus;
  }
  // The third file's place is taken again before the window restores it.
  WriteFileBytes(samples[2].path, "newer");

  WindowRun run(folder);
  DWORD thread_id = 0;
  kov::ScopedHandle thread(::CreateThread(nullptr, 0, WindowRun::Main, &run, 0, &thread_id));
  ASSERT_TRUE(thread);
  HWND window = kov_test::WaitForThreadWindow(thread_id, thread.Get(), [](HWND) { return true; });
  ASSERT_NE(nullptr, window);
  EXPECT_EQ(L"病毒隔离系统", kov::ui::Window(window).Text());
  kov::ui::ListView list(::GetDlgItem(window, IDC_ENTRIES));
  ASSERT_EQ(3, list.Count());
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(samples[row].path, list.ItemText(row, 0)) << "row " << row;
    EXPECT_EQ(kov::ToWide(samples[row].virus), list.ItemText(row, 1)) << "row " << row;
    EXPECT_EQ(19u, list.ItemText(row, 2).size()) << "date of row " << row;
    EXPECT_EQ(std::to_wstring(samples[row].bytes.size()), list.ItemText(row, 3)) << "row " << row;
  }

  // Each step: the row of `path` selected (or none), a button pressed, the
  // question (if any) answered; then the files and the list checked.
  const struct {
    const char* name;
    int sample;  // -1: no row selected
    int button;
    int answer;                  // button of the message box, 0 when none is expected
    const char* expected_bytes;  // at the sample's path afterwards
    int rows_after;
  } steps[] = {
      {"restore without a selection", -1, IDC_RESTORE, IDOK, nullptr, 3},
      {"restore to a free place", 0, IDC_RESTORE, 0, "first file's bytes", 2},
      {"restore onto a newer file, declined", 2, IDC_RESTORE, IDNO, "newer", 2},
      {"restore onto a newer file, accepted", 2, IDC_RESTORE, IDYES, "third", 1},
      {"delete, declined", 1, IDC_DELETE, IDNO, "<missing>", 1},
      {"delete, accepted", 1, IDC_DELETE, IDYES, "<missing>", 0},
  };
  for (const auto& s : steps) {
    int row = -1;
    for (int i = 0; s.sample >= 0 && i < list.Count(); ++i) {
      if (list.ItemText(i, 0) == samples[s.sample].path) row = i;
    }
    ASSERT_TRUE(s.sample < 0 || row >= 0) << s.name;
    LVITEMW state = {};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = row >= 0 ? LVIS_SELECTED | LVIS_FOCUSED : 0;
    list.Send(LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
    ASSERT_EQ(row, list.Selection()) << s.name;
    const WPARAM press = MAKEWPARAM(s.button, BN_CLICKED);
    const LPARAM button = reinterpret_cast<LPARAM>(::GetDlgItem(window, s.button));
    if (!s.answer) {
      ::SendMessageW(window, WM_COMMAND, press, button);
    } else {
      // Posted: the press opens a modal question on the window's thread.
      ::PostMessageW(window, WM_COMMAND, press, button);
      HWND box = kov_test::WaitForThreadWindow(
          thread_id, thread.Get(), [window](HWND w) { return ::GetWindow(w, GW_OWNER) == window; });
      ASSERT_NE(nullptr, box) << s.name;
      EXPECT_EQ(L"病毒隔离系统", kov::ui::Window(box).Text()) << s.name;
      ASSERT_NE(nullptr, ::GetDlgItem(box, s.answer)) << s.name;
      ::SendMessageW(::GetDlgItem(box, s.answer), BM_CLICK, 0, 0);
      for (DWORD waited = 0; ::IsWindow(box) && waited < kWaitMs; waited += 10) {
        ::WaitForSingleObject(thread.Get(), 10);
      }
      ASSERT_FALSE(::IsWindow(box)) << s.name;
      // Sent after the box is gone: handled once the press has been handled.
      ::SendMessageW(window, WM_NULL, 0, 0);
    }
    EXPECT_EQ(s.rows_after, list.Count()) << s.name;
    EXPECT_EQ(s.rows_after, static_cast<int>(store.List().size())) << s.name;
    EXPECT_EQ(2 * s.rows_after, CountFiles(folder)) << s.name;
    if (s.expected_bytes) {
      EXPECT_EQ(s.expected_bytes, ReadFileBytes(samples[s.sample].path)) << s.name;
    }
  }

  ::SendMessageW(::GetDlgItem(window, IDCANCEL), BM_CLICK, 0, 0);
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(thread.Get(), kWaitMs));
  EXPECT_EQ(IDCANCEL, run.result);
  kov::ui::SetApplicationTitle(L"");
}

// Restores through the store as the window does it, each checked on disk:
// the target, the entry and no temporary file left beside the target.
TEST(QuarantineStore, RestoreReplacesTheTargetOnlyWithAWholeCopy) {
  kov_test::TempDir quarantine, files;
  const std::wstring target = kov::ToWide(files.File("report.doc"));
  const std::string original = "the quarantined document " + std::string(20000, 'q');
  const struct {
    const char* name;
    const char* current;  // the target's bytes before the restore (nullptr: no file)
    bool overwrite;
    bool held_open;  // someone holds the target open (no delete sharing)
    bool restored;
  } cases[] = {
      {"no file there", nullptr, false, false, true},
      {"file there, no overwrite", "the user's newer version", false, false, false},
      {"file there, overwrite", "the user's newer version", true, false, true},
      {"file there and held open, overwrite", "the user's newer version", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kov::QuarantineStore store(quarantine.Path());
    ::DeleteFileW(target.c_str());
    WriteFileBytes(target, original);
    std::string id;
    ASSERT_TRUE(store.Add(target, "Kov.Test.Eicar", &id));
    ::DeleteFileW(target.c_str());
    if (c.current) WriteFileBytes(target, c.current);
    kov::ScopedFile holder;
    if (c.held_open)
      holder.Reset(::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(c.restored, store.Restore(id, std::wstring(), c.overwrite));
    holder.Reset();
    EXPECT_EQ(c.restored ? original : std::string(c.current), ReadFileBytes(target));
    EXPECT_EQ(c.restored ? 0u : 1u, store.List().size()) << "the entry stays when the restore fails";
    WIN32_FIND_DATAA found;
    kov::ScopedFind find(::FindFirstFileA((files.Path() + "\\*").c_str(), &found));
    int names = 0;
    if (find) {
      do names += found.cFileName[0] != '.';
      while (::FindNextFileA(find.Get(), &found));
    }
    EXPECT_EQ(1, names) << "nothing but the target beside it";
    for (const auto& entry : store.List()) store.Remove(entry.id);
  }
}

}  // namespace
