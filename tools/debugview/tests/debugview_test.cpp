/*
 * Tests the debug viewer at two levels: option parsing and line formatting are called directly,
 * while the program itself is started as a second process and judged by its exit code, its files
 * and its answers to messages. ViewerProcess starts the program, waits for its window or its end,
 * and kills it if a test leaves it running. The viewer is found by window class across the
 * desktop, and a second one refuses to start, so these tests need a desktop where no other viewer
 * runs.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kov/debug_log.h"
#include "kov/debug_view_block.h"
#include "kov/log_writer.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"
#include "view_line.h"
#include "view_options.h"

// Lets a Write with a null text read KOV.INI at once, which the test across processes relies on
// before it logs its first line.
const kov::LogProfile kov::kLogProfile = {10000, kov::LogProfile::kNullTextRefreshOnly, false};

namespace {

using kov_debugview::ViewOptions;

// Expects the viewer beside the test program. The +1 keeps the backslash: "C:\\b\\test.exe" gives
// "C:\\b\\KovDebugView.exe".
std::string ViewerPath() {
  char exe[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string path = exe;
  return path.substr(0, path.rfind('\\') + 1) + "KovDebugView.exe";
}

// The viewer program running as a second process.
class ViewerProcess {
 public:
  explicit ViewerProcess(const std::string& args) {
    // The path is quoted because it may contain blanks. CreateProcessA takes a writable buffer,
    // hence the non-const string.
    std::string command = "\"" + ViewerPath() + "\" " + args;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                         &info)) {
      process_.Reset(info.hProcess);
      ::CloseHandle(info.hThread);
    }
  }
  // A viewer left over from a failed test would make later ones exit with code 3, so it is ended
  // here if it still runs.
  ~ViewerProcess() {
    if (process_ && ::WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT)
      ::TerminateProcess(process_.Get(), 9);
  }
  bool Started() const { return static_cast<bool>(process_); }

  // The viewer's window once it exists, or null after `ms`.
  HWND WaitForWindow(DWORD ms = 20000) const {
    for (DWORD waited = 0; waited < ms; waited += 20) {
      if (HWND window = ::FindWindowA(kov::kDebugViewClass, nullptr)) return window;
      // The wait doubles as the 20 ms pause between lookups and gives up early when the viewer has
      // already ended.
      if (::WaitForSingleObject(process_.Get(), 20) == WAIT_OBJECT_0) return nullptr;
    }
    return nullptr;
  }
  // The exit code, or -1 when the process has not ended within `ms`.
  long WaitForExit(DWORD ms = 30000) const {
    if (::WaitForSingleObject(process_.Get(), ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    ::GetExitCodeProcess(process_.Get(), &code);
    return static_cast<long>(code);
  }

 private:
  kov::ScopedHandle process_;
};

// Only text closed by a line end counts: "a\r\nb" gives just "a", so a line cut short shows up as
// a missing one.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

TEST(ViewOptions, CommandLines) {
  static const struct {
    std::vector<std::string> args;
    bool ok;
    const char* output;
    const char* raw;
    unsigned lines, seconds;
    bool quiet, stop;
  } cases[] = {
      {{}, true, "", "", 0, 0, false, false},
      {{"-o", "C:\\v.txt", "-n", "3", "-t", "60", "-q"}, true, "C:\\v.txt", "", 3, 60, true, false},
      {{"-raw", "r.bin"}, true, "", "r.bin", 0, 0, false, false},
      {{"-stop"}, true, "", "", 0, 0, false, true},
      {{"-n"}, false, "", "", 0, 0, false, false},
      {{"-n", "x"}, false, "", "", 0, 0, false, false},
      {{"-n", "-1"}, false, "", "", 0, 0, false, false},
      {{"-t", "99999999999"}, false, "", "", 0, 0, false, false},
      {{"-o"}, false, "", "", 0, 0, false, false},
      {{"-o", ""}, false, "", "", 0, 0, false, false},
      {{"--bogus"}, false, "", "", 0, 0, false, false},
  };
  for (const auto& c : cases) {
    std::string joined;
    // The brackets make an empty argument visible in the failure message.
    for (const auto& a : c.args) joined += "[" + a + "]";
    SCOPED_TRACE("arguments " + joined);
    ViewOptions options;
    std::string error;
    EXPECT_EQ(kov_debugview::ParseViewOptions(c.args, &options, &error), c.ok);
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      // After a failure the options may be half filled, so only the error text is checked.
      continue;
    }
    EXPECT_EQ(options.output_file, c.output);
    EXPECT_EQ(options.raw_file, c.raw);
    EXPECT_EQ(options.line_limit, c.lines);
    EXPECT_EQ(options.timeout_s, c.seconds);
    EXPECT_EQ(options.quiet, c.quiet);
    EXPECT_EQ(options.stop, c.stop);
  }
}

TEST(ViewLine, ShowsIdsLevelCategoryAndTheLine) {
  kov::DebugViewBlock block;
  // The category has its top bit set to show that it prints as unsigned hex, and the text ends in
  // a line end that must not appear in the result.
  kov::FillDebugViewBlock(&block, 70000, 12, 64, 0x80000001u,
                          "[2024-01-02][03:04:05:006][0x00011170][0012]: x\r\n");
  EXPECT_EQ(
      kov_debugview::FormatViewLine(block),
      "pid 70000 tid 12 level 64 category 0x80000001 | [2024-01-02][03:04:05:006][0x00011170][0012]: x");
}

// The log of this process sends lines; the viewer program records the blocks
// it receives unchanged.
TEST(DebugViewProgram, ReceivesTheBlocksAcrossProcesses) {
  kov_test::ProductFolders suite("Kov");
  kov_test::TempDir dir;
  const std::string log_file = dir.File("sender.log");
  // OUTPUT=5 contains bit 4, which sends lines to the viewer; the log file named here gives the
  // test the sent lines to compare with.
  ASSERT_TRUE(kov_test::WriteFileText(suite.DataFile("KOV.INI"),
                                      "[DEBUG]\r\nLEVEL=0xFF\r\nOUTPUT=5\r\nLOGNAME=" + log_file + "\r\n"));
  // The time limit is a backstop: if the two lines do not arrive, the viewer ends with code 1
  // instead of waiting on.
  ViewerProcess viewer("-q -n 2 -t 60 -raw \"" + dir.File("raw.bin") + "\" -o \"" + dir.File("shown.txt") +
                       "\"");
  ASSERT_TRUE(viewer.Started()) << ViewerPath();
  // The window must exist before the first line is logged, or the viewer would miss that line.
  ASSERT_NE(viewer.WaitForWindow(), nullptr);

  kov::LogWriter log(kov::kLogProfile);
  log.Write(nullptr, 0, 0, 0, nullptr);  // read KOV.INI now
  log.Write("across processes", 8, 3, 0, nullptr);
  log.Write("second", 65, 0x80000000u, 0, nullptr);
  // Waiting for the end also makes sure that both files are complete before they are read.
  ASSERT_EQ(viewer.WaitForExit(), 0) << "the viewer stops after two lines";

  const std::vector<std::string> sent = SplitLines(kov_test::ReadFileText(log_file));
  ASSERT_EQ(sent.size(), 2u);
  const std::string raw = kov_test::ReadFileText(dir.File("raw.bin"));
  ASSERT_EQ(raw.size(), 2u * 2068u);
  const struct { uint32_t level, category; } expected[] = {{8, 3}, {65, 0x80000000u}};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE("block " + std::to_string(i));
    // Each block is 2068 bytes: five 4-byte header fields, then 2048 bytes of text starting at
    // offset 20.
    const unsigned char* block = reinterpret_cast<const unsigned char*>(raw.data()) + i * 2068;
    const uint32_t header[5] = {2068, ::GetCurrentProcessId(), ::GetCurrentThreadId(), expected[i].level,
                                expected[i].category};
    for (size_t b = 0; b < sizeof(header); ++b) {
      // Compares the header byte by byte in little-endian order: the size 2068 is 0x0814, so the
      // block starts with 14 08 00 00.
      EXPECT_EQ(block[b], static_cast<unsigned char>(header[b / 4] >> (8 * (b % 4)))) << "header byte " << b;
    }
    const std::string line = sent[i] + "\r\n";
    EXPECT_EQ(std::memcmp(block + 20, line.data(), line.size()), 0) << "the text is the logged line";
    // The rest of the text area must be zero, so no stray memory of the sender travels along.
    for (size_t b = 20 + line.size(); b < 2068; ++b)
      ASSERT_EQ(block[b], 0) << "byte " << b << " after the text";
  }

  const std::vector<std::string> shown = SplitLines(kov_test::ReadFileText(dir.File("shown.txt")));
  ASSERT_EQ(shown.size(), 2u);
  const std::string ids =
      "pid " + std::to_string(::GetCurrentProcessId()) + " tid " + std::to_string(::GetCurrentThreadId());
  EXPECT_EQ(shown[0], ids + " level 8 category 0x00000003 | " + sent[0]);
  EXPECT_EQ(shown[1], ids + " level 65 category 0x80000000 | " + sent[1]);
}

TEST(DebugViewProgram, IgnoresOtherMessagesStopsAndTimesOut) {
  kov_test::TempDir dir;
  {
    ViewerProcess viewer("-q -o \"" + dir.File("shown.txt") + "\"");
    const HWND window = viewer.WaitForWindow();
    ASSERT_NE(window, nullptr);

    ViewerProcess second("-q");
    EXPECT_EQ(second.WaitForExit(), 3) << "a second viewer refuses to start";

    kov::DebugViewBlock block;
    kov::FillDebugViewBlock(&block, 1, 2, 64, 1, "good\r\n");
    // Each refused case departs from the well-formed one in a single value: the byte count, the
    // identifier or the size field inside the block.
    static const struct {
      const char* name;
      ULONG_PTR identifier;
      DWORD bytes;
      uint32_t size_field;
      LRESULT result;
    } cases[] = {
        {"short", 0, 100, 2068, FALSE},
        {"well formed", 0, 2068, 2068, TRUE},
        {"identifier 7", 7, 2068, 2068, FALSE},
        {"size field 2000", 0, 2068, 2000, FALSE},
    };
    for (const auto& c : cases) {
      block.size = c.size_field;
      COPYDATASTRUCT copy = {c.identifier, c.bytes, &block};
      // SendMessageA returns only when the viewer has handled the block, so the result is the
      // viewer's own answer and the cases cannot overlap.
      EXPECT_EQ(::SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)), c.result) << c.name;
    }
    ViewerProcess stopper("-stop");
    EXPECT_EQ(stopper.WaitForExit(), 0);
    // The stopper only posts the request, so the end of the viewer needs a wait of its own.
    EXPECT_EQ(viewer.WaitForExit(), 0) << "-stop closes the running viewer";
    // Four messages were sent, but only the well-formed one may have reached the file.
    EXPECT_EQ(SplitLines(kov_test::ReadFileText(dir.File("shown.txt"))),
              std::vector<std::string>{"pid 1 tid 2 level 64 category 0x00000001 | good"});
  }
  // The first viewer has ended by now, so the lookup finds no window.
  ViewerProcess stopper("-stop");
  EXPECT_EQ(stopper.WaitForExit(), 1) << "nothing to stop";
  ViewerProcess waiting("-q -n 1 -t 1");
  EXPECT_EQ(waiting.WaitForExit(), 1) << "the time limit ended the run before the line limit";
  // A bad number is refused before any window is made.
  ViewerProcess bad("-n x");
  EXPECT_EQ(bad.WaitForExit(), 2);
}

}  // namespace
