/*
 * Tests the debug log from its formatting helpers up to the process-wide entry points. Most tests
 * write a KOV.INI into a registered test suite, log through a LogWriter and compare the lines
 * found in a file of a temporary folder. The writer gets its time from FakeTicks, so the test
 * decides when settings are due to be read again. After changing KOV.INI, a test must either move
 * g_ticks past the interval, use a new writer or send the all-zero Write call; otherwise the old
 * settings stay in force.
 */
#include "kov/debug_log.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "kov/debug_view_block.h"
#include "kov/log_line.h"
#include "kov/log_writer.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"

// This test program logs like a deliverable with the short refresh interval.
const kov::LogProfile kov::kLogProfile = {10000, kov::LogProfile::kNullTextRefreshOnly, false};

namespace {

// The two profiles differ in how long settings are cached and in what a null text does, so tests
// that depend on either run with both.
const kov::LogProfile kShortRefresh = {10000, kov::LogProfile::kNullTextRefreshOnly, false};
const kov::LogProfile kLongRefresh = {60000, kov::LogProfile::kNullTextAsEmpty, true};

// A tick count the test moves by hand.
DWORD g_ticks = 0;
// Handed to LogWriter in place of the system tick count.
DWORD WINAPI FakeTicks() { return g_ticks; }

std::string Line(const SYSTEMTIME& time, uint32_t pid, uint32_t tid, unsigned level, const char* text) {
  char line[kov::kLogLineSize];
  kov::ComposeLogLine(line, sizeof(line), time, pid, tid, level, text);
  return line;
}

// Splits at "\r\n" and keeps a last piece that has no line end, so "a\r\nb" gives two entries and
// an empty text none. A cut line therefore still shows up in the counts.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The part of a line after "[time][pid][tid]: ".
std::string MessageOf(const std::string& line) {
  // The first "]: " closes the thread id, as the brackets before it are followed directly by
  // another one. The level tag stays in the result: "[ACTION]msg".
  const size_t colon = line.find("]: ");
  return colon == std::string::npos ? std::string() : line.substr(colon + 3);
}

std::string ExeDirectory() {
  char exe[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string dir = exe;
  // Keeps the trailing backslash, so a file name can be appended directly.
  return dir.substr(0, dir.rfind('\\') + 1);
}

void Print(kov::LogWriter& log, unsigned level, unsigned category, const char* format, ...) {
  va_list args;
  va_start(args, format);
  log.PrintV(level, category, format, args);
  va_end(args);
}

// A registered suite with a KOV.INI in its data folder.
class DebugLogTest : public ::testing::Test {
 protected:
  // Far beyond both refresh intervals, so the first call of a new writer reads KOV.INI.
  void SetUp() override { g_ticks = 1000000; }

  void WriteSettings(const std::string& debug_section) {
    // Replaces the whole file: keys a test leaves out fall back to their defaults and do not
    // linger from the previous settings.
    ASSERT_TRUE(kov_test::WriteFileText(suite_.DataFile("KOV.INI"), "[DEBUG]\r\n" + debug_section));
  }
  std::string LogFile(const char* name = "test.log") const { return logs_.File(name); }

  kov_test::ProductFolders suite_{"Kov"};
  kov_test::TempDir logs_;
};

TEST(LogLine, IdsTagsAndLayout) {
  // Ids up to 0xFFFF are decimal with at least four digits, larger ones are hex with eight: 65535
  // stays decimal, and 65536 becomes 0x00010000.
  static const struct {
    uint32_t id;
    const char* expected;
  } ids[] = {
      {70000, "[0x00011170]"},
      {1234, "[1234]"},
      {5, "[0005]"},
      {0, "[0000]"},
      {0xFFFF, "[65535]"},
      {0x10000, "[0x00010000]"},
      {0xFFFFFFFF, "[0xFFFFFFFF]"},
  };
  for (const auto& c : ids) {
    char out[16];
    kov::FormatLogId(out, sizeof(out), c.id);
    EXPECT_STREQ(out, c.expected) << "id " << c.id;
  }

  // A tag needs an exact level. 65 is 64 + 1 and 72 is 64 + 8, and neither combination gets one.
  static const struct {
    unsigned level;
    const char* tag;
  } tags[] = {
      {1, "[FATAL]"}, {4, "[ALERT]"}, {8, "[WAINNING]"}, {64, "[ACTION]"}, {128, "[DETAIL]"},
      {65, ""},       {0, ""},        {2, ""},           {72, ""},         {0xFFFFFFFF, ""},
  };
  // The third member of SYSTEMTIME is the day of the week, so the 7 after it is the day of the
  // month.
  const SYSTEMTIME time = {2024, 3, 0, 7, 9, 5, 4, 21};
  for (const auto& c : tags) {
    EXPECT_EQ(Line(time, 70000, 5, c.level, "msg"),
              std::string("[2024-03-07][09:05:04:021][0x00011170][0005]: ") + c.tag + "msg\r\n")
        << "level " << c.level;
  }
}

TEST(LogLine, LongMessagesAreCutTo2047Characters) {
  const SYSTEMTIME time = {2024, 12, 0, 31, 23, 59, 59, 999};
  const std::string head = Line(time, 1234, 1234, 64, "");  // the line around an empty message
  // The empty line has 50 characters here, the "\r\n" included, so room is 1997. A message of 1998
  // pushes out the "\n", and one of 1999 the whole line end.
  const size_t room = 2047 - head.size();                   // message characters that keep "\r\n"
  static const struct {
    int extra;         // message length relative to `room`
    const char* tail;  // how the line ends
  } cases[] = {{0, "x\r\n"}, {1, "x\r"}, {2, "xx"}, {3000, "xx"}, {-1, "x\r\n"}};
  for (const auto& c : cases) {
    // The sum is done in int so that an extra of -1 works.
    const std::string message(static_cast<size_t>(static_cast<int>(room) + c.extra), 'x');
    const std::string line = Line(time, 1234, 1234, 64, message.c_str());
    SCOPED_TRACE("message of " + std::to_string(message.size()) + " characters");
    EXPECT_EQ(line.size(), std::min<size_t>(2047, head.size() + message.size()));
    EXPECT_EQ(line.substr(line.size() - std::strlen(c.tail)), c.tail);
  }
}

TEST(LogLine, MessageFormatters) {
  char out[kov::kLogLineSize];
  auto format = [&](bool bounded, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    kov::FormatLogMessage(out, sizeof(out), bounded, fmt, args);
    va_end(args);
    return std::string(out);
  };
  // Both ways of formatting have to agree on ordinary messages, on wide strings and on the cut at
  // 2047 characters.
  for (bool bounded : {false, true}) {
    SCOPED_TRACE(bounded ? "bounded formatter only" : "system formatter for %S");
    EXPECT_EQ(format(bounded, "%d-%s-%u", -3, "a", 7u), "-3-a-7");
    EXPECT_EQ(format(bounded, "wide %S!", L"text"), "wide text!");
    EXPECT_EQ(format(bounded, "%s", std::string(3000, 'y').c_str()).size(), 2047u);
  }
  // The system formatter stops at 1024 bytes, never past the buffer.
  EXPECT_LE(format(false, "%S%s", L"w", std::string(3000, 'y').c_str()).size(), 1024u);
}

TEST(LogLine, FileNamesAndRotationNames) {
  // Rotation replaces the extension with "2.log", whatever it was. Only a dot in the file name
  // counts: the one in "my.dir" is left alone, and "trace" simply gets the ending added.
  static const struct {
    const char* configured;
    const char* resolved;
    const char* rotated;
  } cases[] = {
      {"", "C:\\Suite\\host.exe.log", "C:\\Suite\\host.exe2.log"},
      {"debug.txt", "C:\\Suite\\debug.txt", "C:\\Suite\\debug2.log"},
      {"D:\\Logs\\my.log", "D:\\Logs\\my.log", "D:\\Logs\\my2.log"},
      {"D:\\my.dir\\trace", "D:\\my.dir\\trace", "D:\\my.dir\\trace2.log"},
      {"noext", "C:\\Suite\\noext", "C:\\Suite\\noext2.log"},
  };
  for (const auto& c : cases) {
    char resolved[MAX_PATH], rotated[MAX_PATH];
    kov::ResolveLogFileName(c.configured, "C:\\Suite\\host.exe", resolved, sizeof(resolved));
    EXPECT_STREQ(resolved, c.resolved) << "LOGNAME \"" << c.configured << "\"";
    kov::MakeLogRotationName(resolved, rotated, sizeof(rotated));
    EXPECT_STREQ(rotated, c.rotated) << "LOGNAME \"" << c.configured << "\"";
  }
}

TEST(ViewerBlock, OnlyWellFormedBlocksAreRead) {
  kov::DebugViewBlock sent;
  kov::FillDebugViewBlock(&sent, 70000, 5, 64, 2, "line\r\n");
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&sent);
  // The first two bytes are 0x0814, or 2068: a 20-byte header and 2048 bytes of text. 70000 is
  // 0x11170, stored as 70 11 01 00; thread, level and category follow.
  const unsigned char head[] = {0x14, 0x08, 0, 0, 0x70, 0x11, 1, 0, 5, 0, 0, 0, 64, 0, 0, 0, 2, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes, head, sizeof(head)), 0) << "little-endian header";
  EXPECT_EQ(std::string(sent.text), "line\r\n");
  // Everything behind the text must be zero, so no leftover memory is sent to another process.
  for (size_t i = 20 + 6; i < sizeof(sent); ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;

  kov::DebugViewBlock bad_size = sent;
  bad_size.size = 2067;
  kov::DebugViewBlock unterminated = sent;
  // A text without a terminator is still accepted, but the reader has to end it itself, which
  // leaves 2047 characters.
  std::memset(unterminated.text, 'z', sizeof(unterminated.text));
  static const struct {
    const char* name;
    uintptr_t identifier;
    const kov::DebugViewBlock* data;
    uint32_t bytes;
    bool ok;
  } cases[] = {
      {"well formed", 0, &sent, 2068, true},     {"identifier 1", 1, &sent, 2068, false},
      {"2067 bytes", 0, &sent, 2067, false},     {"no data", 0, nullptr, 2068, false},
      {"size field", 0, &bad_size, 2068, false}, {"unterminated text", 0, &unterminated, 2068, true},
  };
  for (const auto& c : cases) {
    kov::DebugViewBlock received;
    EXPECT_EQ(kov::ReadDebugViewBlock(c.identifier, c.data, c.bytes, &received), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(std::strlen(received.text), c.data == &sent ? 6u : 2047u) << c.name;
    }
  }
}

TEST_F(DebugLogTest, NoSettingsFileLogsNothing) {
  kov::LogWriter log(kShortRefresh, FakeTicks);
  // Even with every level and category bit set, and the file output and name given in the call,
  // nothing is written while there is no KOV.INI.
  log.Write("x", 0xFFFFFFFF, 0xFFFFFFFF, 1, LogFile().c_str());
  Print(log, 64, 1, "y");
  EXPECT_FALSE(kov_test::FileExists(LogFile()));
}

TEST_F(DebugLogTest, LevelMaskAndTags) {
  // LEVEL is a bit mask in decimal or hex, and a message passes when it shares a bit with it.
  // Level 65 passes LEVEL=1 because 65 & 1 is 1, but has no tag of its own; level 64 shares no bit
  // with 1 and is dropped.
  static const struct {
    const char* level_value;
    unsigned level;
    const char* written;  // nullptr: filtered out
  } cases[] = {
      {"0x40", 64, "[ACTION]msg 7"},
      {"64", 64, "[ACTION]msg 7"},
      {"0X40", 64, "[ACTION]msg 7"},
      {"1", 65, "msg 7"},
      {"1", 64, nullptr},
      {"0", 64, nullptr},
      {"0xFF", 8, "[WAINNING]msg 7"},
      {"abc", 1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("LEVEL=") + c.level_value + ", level " + std::to_string(c.level));
    WriteSettings(std::string("LEVEL=") + c.level_value + "\r\nOUTPUT=1\r\nLOGNAME=" + LogFile() + "\r\n");
    ::DeleteFileA(LogFile().c_str());
    // A new writer per case has no cached settings, so it reads the KOV.INI just written although
    // the ticks stand still.
    kov::LogWriter log(kShortRefresh, FakeTicks);
    Print(log, c.level, 1, "msg %d", 7);
    const std::vector<std::string> lines = SplitLines(kov_test::ReadFileText(LogFile()));
    if (c.written == nullptr) {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(MessageOf(lines[0]), c.written);
    }
  }
}

TEST_F(DebugLogTest, CategoryMaskAndOverrides) {
  // LOG=2 lets only categories with bit 2 through. OUTPUT=4 selects the viewer alone, so a line
  // reaches a file only if the call itself asks for output 1.
  WriteSettings("LEVEL=0xFF\r\nLOG=2\r\nOUTPUT=4\r\nLOGNAME=" + LogFile() + "\r\n");
  kov::LogWriter log(kShortRefresh, FakeTicks);
  log.Write("cat1", 64, 1, 1, nullptr);              // category filtered out
  log.Write("cat2 viewer only", 64, 2, 0, nullptr);  // OUTPUT=4 without a viewer: nowhere
  log.Write("cat2 file", 64, 2, 1, nullptr);         // output override: the file
  // Category 3 contains bit 2 and passes; the file name in the call replaces LOGNAME for this
  // line.
  log.Write("elsewhere", 64, 3, 1, LogFile("other.log").c_str());
  EXPECT_EQ(SplitLines(kov_test::ReadFileText(LogFile())).size(), 1u);
  EXPECT_EQ(MessageOf(SplitLines(kov_test::ReadFileText(LogFile()))[0]), "[ACTION]cat2 file");
  EXPECT_EQ(MessageOf(SplitLines(kov_test::ReadFileText(LogFile("other.log")))[0]), "[ACTION]elsewhere");

  // "LOG" and "OUTPUT" of 0 read as their defaults: every category, file and debugger.
  WriteSettings("LEVEL=0xFF\r\nLOG=0\r\nOUTPUT=0\r\nLOGNAME=" + LogFile() + "\r\n");
  // Forces the new settings to be read, since g_ticks has not moved.
  log.Write(nullptr, 0, 0, 0, nullptr);
  log.Write("any category", 64, 0x80000000, 0, nullptr);
  // The line from the first half is still there, so two lines mean that exactly one was added.
  EXPECT_EQ(SplitLines(kov_test::ReadFileText(LogFile())).size(), 2u);
}

TEST_F(DebugLogTest, LongMessageIsCutInTheFile) {
  WriteSettings("LEVEL=64\r\nOUTPUT=1\r\nLOGNAME=" + LogFile() + "\r\n");
  kov::LogWriter log(kShortRefresh, FakeTicks);
  Print(log, 64, 1, "%s", std::string(3000, 'm').c_str());
  const std::string text = kov_test::ReadFileText(LogFile());
  // The limit covers the whole line with its header, not just the message.
  EXPECT_EQ(text.size(), 2047u);
  EXPECT_EQ(text.back(), 'm') << "no room left for the line end";
}

TEST_F(DebugLogTest, SizeLimitZeroKeepsOnlyTheNewestLine) {
  WriteSettings("LEVEL=64\r\nOUTPUT=1\r\nLOGSIZE=0\r\nLOGNAME=" + LogFile("host.exe.log") + "\r\n");
  kov::LogWriter log(kShortRefresh, FakeTicks);
  for (int i = 1; i <= 3; ++i) Print(log, 64, 1, "line %d", i);
  const auto current = SplitLines(kov_test::ReadFileText(LogFile("host.exe.log")));
  const auto rotated = SplitLines(kov_test::ReadFileText(LogFile("host.exe2.log")));
  ASSERT_EQ(current.size(), 1u);
  ASSERT_EQ(rotated.size(), 1u);
  EXPECT_EQ(MessageOf(current[0]), "[ACTION]line 3");
  EXPECT_EQ(MessageOf(rotated[0]), "[ACTION]line 2");

  // Only the low 24 bits of the limit count: 0x1000000 is 0 as well.
  WriteSettings("LEVEL=64\r\nOUTPUT=1\r\nLOGSIZE=16777216\r\nLOGNAME=" + LogFile("host.exe.log") + "\r\n");
  log.Write(nullptr, 0, 0, 0, nullptr);
  Print(log, 64, 1, "line 4");
  EXPECT_EQ(SplitLines(kov_test::ReadFileText(LogFile("host.exe.log"))).size(), 1u);

  // A read-only old file is replaced too.
  ::SetFileAttributesA(LogFile("host.exe2.log").c_str(), FILE_ATTRIBUTE_READONLY);
  Print(log, 64, 1, "line 5");
  EXPECT_EQ(MessageOf(SplitLines(kov_test::ReadFileText(LogFile("host.exe2.log")))[0]), "[ACTION]line 4");

  // The default limit (512 KB) keeps appending.
  WriteSettings("LEVEL=64\r\nOUTPUT=1\r\nLOGNAME=" + LogFile("host.exe.log") + "\r\n");
  log.Write(nullptr, 0, 0, 0, nullptr);
  Print(log, 64, 1, "line 6");
  EXPECT_EQ(SplitLines(kov_test::ReadFileText(LogFile("host.exe.log"))).size(), 2u);
}

TEST_F(DebugLogTest, FileNamesBesideTheExecutable) {
  char exe[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, exe, MAX_PATH);
  // These files lie beside the test program and not in the temporary folder, so the process id
  // keeps them from clashing with another run.
  const std::string bare = ExeDirectory() + "kovlogtest-" + std::to_string(::GetCurrentProcessId());
  const struct {
    std::string logname;
    std::string file;
    std::string rotated;
  } cases[] = {
      {bare.substr(bare.rfind('\\') + 1) + ".txt", bare + ".txt", bare + "2.log"},
      {"", std::string(exe) + ".log", std::string(exe) + "2.log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("LOGNAME=" + c.logname);
    ::DeleteFileA(c.file.c_str());
    ::DeleteFileA(c.rotated.c_str());
    WriteSettings("LEVEL=64\r\nOUTPUT=1\r\nLOGSIZE=0\r\nLOGNAME=" + c.logname + "\r\n");
    kov::LogWriter log(kShortRefresh, FakeTicks);
    Print(log, 64, 1, "first");
    Print(log, 64, 1, "second");
    // Both files are read and then deleted before the first assertion, so a failing case leaves
    // nothing beside the program.
    const auto current = SplitLines(kov_test::ReadFileText(c.file));
    const auto rotated = SplitLines(kov_test::ReadFileText(c.rotated));
    ::DeleteFileA(c.file.c_str());
    ::DeleteFileA(c.rotated.c_str());
    ASSERT_EQ(current.size(), 1u);
    ASSERT_EQ(rotated.size(), 1u);
    EXPECT_EQ(MessageOf(current[0]), "[ACTION]second");
    EXPECT_EQ(MessageOf(rotated[0]), "[ACTION]first");
  }
}

TEST_F(DebugLogTest, SettingsAreReadAgainAfterTheInterval) {
  WriteSettings("LEVEL=64\r\nOUTPUT=1\r\nLOGNAME=" + LogFile() + "\r\n");
  static const struct {
    const kov::LogProfile* profile;
    DWORD still_cached;  // ticks after the first call that still use the old settings
  } profiles[] = {{&kShortRefresh, 10000}, {&kLongRefresh, 60000}};
  for (const auto& p : profiles) {
    SCOPED_TRACE("refresh interval " + std::to_string(p.profile->refresh_interval_ms));
    // The round before ended with LEVEL=0, so logging is switched on again.
    WriteSettings("LEVEL=64\r\nOUTPUT=1\r\nLOGNAME=" + LogFile() + "\r\n");
    ::DeleteFileA(LogFile().c_str());
    g_ticks = 500000;
    kov::LogWriter log(*p.profile, FakeTicks);
    log.Write("one", 64, 1, 0, nullptr);
    WriteSettings("LEVEL=0\r\nOUTPUT=1\r\nLOGNAME=" + LogFile() + "\r\n");
    // The border is exact: with the short profile, 10000 ticks after reading the old settings
    // still apply and "two" is written; one tick later LEVEL=0 is read and "three" is dropped.
    g_ticks += p.still_cached;
    log.Write("two", 64, 1, 0, nullptr);
    g_ticks += 1;
    log.Write("three", 64, 1, 0, nullptr);
    const auto lines = SplitLines(kov_test::ReadFileText(LogFile()));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(MessageOf(lines[1]), "[ACTION]two");
  }

  // Shortly after system start the first reading waits for the interval.
  WriteSettings("LEVEL=64\r\nOUTPUT=1\r\nLOGNAME=" + LogFile() + "\r\n");
  ::DeleteFileA(LogFile().c_str());
  // A new writer behaves as if it had last read at tick 0: 9000 is within the interval and nothing
  // is logged, while 10001 is past it.
  g_ticks = 9000;
  kov::LogWriter young(kShortRefresh, FakeTicks);
  young.Write("early", 64, 1, 0, nullptr);
  EXPECT_FALSE(kov_test::FileExists(LogFile()));
  g_ticks = 10001;
  young.Write("later", 64, 1, 0, nullptr);
  EXPECT_TRUE(kov_test::FileExists(LogFile()));

  // The tick count wraps around after 49.7 days.
  g_ticks = 0xFFFFFF00u;
  young.Write("before wrap", 64, 1, 0, nullptr);  // due: refreshes
  WriteSettings("LEVEL=0\r\n");
  // Unsigned subtraction carries across the wrap: 0x100 - 0xFFFFFF00 is 0x200, or 512. A
  // comparison of the raw values would go wrong here.
  g_ticks = 0x100;
  young.Write("after wrap", 64, 1, 0, nullptr);  // 512 ticks later: still cached
  // The line appears because LEVEL=0 has not been read yet.
  EXPECT_EQ(MessageOf(SplitLines(kov_test::ReadFileText(LogFile())).back()), "[ACTION]after wrap");
}

TEST_F(DebugLogTest, NullTextRefreshesOrLogsAnEmptyMessage) {
  WriteSettings("LEVEL=0\r\nOUTPUT=1\r\nLOGNAME=" + LogFile() + "\r\n");
  kov::LogWriter refresh_only(kShortRefresh, FakeTicks);
  kov::LogWriter as_empty(kLongRefresh, FakeTicks);
  // These calls make both writers read LEVEL=0, so that later each one shows when it notices the
  // change.
  refresh_only.Write("off", 64, 1, 0, nullptr);
  as_empty.Write("off", 64, 1, 0, nullptr);
  WriteSettings("LEVEL=64\r\nOUTPUT=1\r\nLOGNAME=" + LogFile() + "\r\n");

  g_ticks += 1;
  // One nonzero argument is enough to make this an ordinary call, which reads nothing before the
  // interval is over.
  refresh_only.Write(nullptr, 64, 1, 0, nullptr);  // not all zero and not due: nothing at all
  refresh_only.Write("still off", 64, 1, 0, nullptr);
  EXPECT_FALSE(kov_test::FileExists(LogFile()));
  refresh_only.Write(nullptr, 0, 0, 0, nullptr);  // all zero: reads KOV.INI at once
  refresh_only.Write("on", 64, 1, 0, nullptr);
  refresh_only.Write(nullptr, 64, 1, 1, nullptr);  // a null text never writes
  // A null format has to be harmless as well, and must not reach the formatter.
  Print(refresh_only, 64, 1, nullptr);
  auto lines = SplitLines(kov_test::ReadFileText(LogFile()));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(MessageOf(lines[0]), "[ACTION]on");

  // Past the long interval, so as_empty now reads LEVEL=64 without being asked to.
  g_ticks += 60001;
  as_empty.Write(nullptr, 64, 1, 0, nullptr);  // a null text is an empty message
  lines = SplitLines(kov_test::ReadFileText(LogFile()));
  ASSERT_EQ(lines.size(), 2u);
  // The tag alone proves that an empty message was logged and not skipped.
  EXPECT_EQ(MessageOf(lines[1]), "[ACTION]");
}

TEST_F(DebugLogTest, LinesFromManyThreadsAllArrive) {
  WriteSettings("LEVEL=64\r\nOUTPUT=1\r\nLOGNAME=" + LogFile() + "\r\n");
  kov::LogWriter log(kShortRefresh, FakeTicks);
  // The threads share one writer and the same file. Lost lines show in the count, and lines torn
  // or mixed together show in the check of each beginning.
  const int kThreads = 4, kLines = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&log, t] {
      for (int i = 0; i < kLines; ++i) Print(log, 64, 1, "thread %d line %03d", t, i);
    });
  }
  for (auto& thread : threads) thread.join();
  const auto lines = SplitLines(kov_test::ReadFileText(LogFile()));
  EXPECT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
  // 15 is the length of "[ACTION]thread ". The order of the lines is not checked, since the
  // threads run freely.
  for (const auto& line : lines) ASSERT_EQ(MessageOf(line).substr(0, 15), "[ACTION]thread ") << line;
}

// A window of the viewer's class in this thread, keeping the blocks it receives.
class ViewerWindow {
 public:
  ViewerWindow() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = &ViewerWindow::Proc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = kov::kDebugViewClass;
    ::RegisterClassA(&wc);
    window_ =
        ::CreateWindowA(kov::kDebugViewClass, "", 0, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    // The list is static and outlives a window, so blocks from an earlier one are dropped.
    received_.clear();
  }
  ~ViewerWindow() {
    ::DestroyWindow(window_);
    ::UnregisterClassA(kov::kDebugViewClass, ::GetModuleHandleA(nullptr));
  }
  HWND Get() const { return window_; }
  // Static because Proc is a plain callback without an object to store into.
  static std::vector<std::vector<unsigned char>> received_;
  static std::vector<WPARAM> senders_;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COPYDATA) {
      const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      const auto* data = static_cast<const unsigned char*>(copy->lpData);
      // The data of WM_COPYDATA is valid only while the message is handled, so it is copied.
      std::vector<unsigned char> block(data, data + copy->cbData);
      // Puts the low byte of the identifier in front, so the block itself starts at index 1 of
      // each entry.
      block.insert(block.begin(), reinterpret_cast<const unsigned char*>(&copy->dwData),
                   reinterpret_cast<const unsigned char*>(&copy->dwData) + 1);
      received_.push_back(block);
      senders_.push_back(wparam);
      return TRUE;
    }
    return ::DefWindowProcA(window, message, wparam, lparam);
  }
  HWND window_;
};
std::vector<std::vector<unsigned char>> ViewerWindow::received_;
std::vector<WPARAM> ViewerWindow::senders_;

TEST_F(DebugLogTest, ViewerReceivesTheBlock) {
  // The window belongs to the thread that logs, so a sent message calls Proc directly and no
  // message loop is needed.
  ViewerWindow viewer;
  ASSERT_NE(viewer.Get(), nullptr);
  // 5 is file (1) plus viewer (4), so the first line must reach both.
  WriteSettings("LEVEL=0xFF\r\nOUTPUT=5\r\nLOGNAME=" + LogFile() + "\r\n");
  kov::LogWriter log(kShortRefresh, FakeTicks);
  Print(log, 8, 1, "to the viewer %s", "now");
  // Output 4 in the call overrides the setting and leaves out the file, which is why only one line
  // is expected there.
  log.Write("override", 128, 0x40, 4, nullptr);

  const auto lines = SplitLines(kov_test::ReadFileText(LogFile()));
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(ViewerWindow::received_.size(), 2u);
  const struct {
    unsigned level, category;
    // Left empty for the second block: no file line exists to compare its time stamp with, so just
    // its message is checked.
    std::string line;
  } expected[] = {{8, 1, lines[0] + "\r\n"}, {128, 0x40, ""}};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE("block " + std::to_string(i));
    const std::vector<unsigned char>& got = ViewerWindow::received_[i];
    ASSERT_EQ(got.size(), 1u + 2068u);
    EXPECT_EQ(got[0], 0) << "copy-data identifier";
    EXPECT_EQ(ViewerWindow::senders_[i], 0u) << "sender window argument";
    uint32_t fields[5];
    std::memcpy(fields, &got[1], sizeof(fields));
    EXPECT_EQ(fields[0], 2068u);
    EXPECT_EQ(fields[1], ::GetCurrentProcessId());
    EXPECT_EQ(fields[2], ::GetCurrentThreadId());
    EXPECT_EQ(fields[3], expected[i].level);
    EXPECT_EQ(fields[4], expected[i].category);
    // One identifier byte plus the 20-byte header come before the text.
    const char* text = reinterpret_cast<const char*>(&got[21]);
    const size_t length = strnlen(text, 2048);
    ASSERT_LT(length, 2048u);
    if (!expected[i].line.empty()) {
      EXPECT_EQ(std::string(text), expected[i].line);
    } else {
      EXPECT_EQ(MessageOf(text), "[DETAIL]override\r\n");
    }
    // The index is reported without the leading identifier byte, as an offset within the block.
    for (size_t b = 21 + length; b < got.size(); ++b) ASSERT_EQ(got[b], 0) << "byte " << b - 1;
  }
}

// Another process that stalls while holding the log file's turn (here: a
// handle of this test that never lets go, or lets go after a few waits).
unsigned g_turn_waits = 0;
int g_release_after = -1;  // waits after which the holder lets go; -1 never
HANDLE g_turn_holder = nullptr;
// Called by the writer each time it finds the turn taken, with the number of waits so far. It can
// play the holder letting go, and its return value tells the writer whether to wait on.
bool CountingTurnWait(unsigned waits) {
  g_turn_waits = waits + 1;
  if (g_release_after >= 0 && waits + 1 == static_cast<unsigned>(g_release_after)) {
    OVERLAPPED turn = {};
    // An unlock must name the same byte that was locked.
    turn.OffsetHigh = kov::kLogTurnOffsetHigh;
    ::UnlockFileEx(g_turn_holder, 0, 1, 0, &turn);
  }
  return waits + 1 < 5;  // five waits, then the line goes out without the turn
}

TEST_F(DebugLogTest, StalledWriterHoldingTheTurnDelaysOthersBoundedly) {
  static const struct {
    const char* name;
    bool held;
    int release_after;
    unsigned waits;
  } cases[] = {
      {"turn free", false, -1, 0},
      {"holder lets go after 2 waits", true, 2, 2},
      {"holder never lets go", true, -1, 5},
  };
  WriteSettings("LEVEL=64\r\nOUTPUT=1\r\nLOGNAME=" + LogFile() + "\r\n");
  for (const auto& c : cases) {
    ::DeleteFileA(LogFile().c_str());
    // File locks belong to a handle, so this second handle holds off the writer although both are
    // in one process. It closes at the end of each round, which the next round's delete needs, as
    // deleting is not shared.
    kov::ScopedFile holder(::CreateFileA(LogFile().c_str(), GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0,
                                         nullptr));
    ASSERT_TRUE(holder.IsValid()) << c.name;
    OVERLAPPED turn = {};
    turn.OffsetHigh = kov::kLogTurnOffsetHigh;
    if (c.held) {
      ASSERT_TRUE(::LockFileEx(holder.Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn)) << c.name;
    }
    g_turn_waits = 0;
    g_release_after = c.release_after;
    g_turn_holder = holder.Get();
    kov::LogWriter log(kShortRefresh, FakeTicks, CountingTurnWait);
    Print(log, 64, 1, "line of %s", c.name);
    // The count shows both that a free turn costs no wait and that a stalled holder costs no more
    // than five.
    EXPECT_EQ(g_turn_waits, c.waits) << c.name;
    const auto lines = SplitLines(kov_test::ReadFileText(LogFile()));
    // The line must arrive in every case, with or without the turn.
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(MessageOf(lines[0]), std::string("[ACTION]line of ") + c.name);
    // In the other held case the callback has already unlocked the byte.
    if (c.held && c.release_after < 0) ::UnlockFileEx(holder.Get(), 0, 1, 0, &turn);
  }
}

// The panel and the Office plug-in are loaded and unloaded per call: each
// unload must leave nothing of the log behind, and the next load logs afresh.
TEST_F(DebugLogTest, DllLoadedAndUnloadedManyTimesLogsEveryTime) {
  static_assert(std::is_trivially_destructible<kov::LogWriter>::value,
                "the writer holds nothing that an unload would have to give back");
  WriteSettings("LEVEL=64\r\nOUTPUT=1\r\nLOGNAME=" + LogFile() + "\r\n");
  const std::string probe = ExeDirectory() + "log_unload_probe.dll";
  constexpr int kRounds = 60;
  DWORD handles_before = 0, handles_after = 0;
  for (int round = 0; round < kRounds; ++round) {
    HMODULE module = ::LoadLibraryA(probe.c_str());
    ASSERT_NE(module, nullptr) << "round " << round;
    auto probe_log = reinterpret_cast<void(__cdecl*)(const char*)>(
        reinterpret_cast<void*>(::GetProcAddress(module, "ProbeLog")));
    ASSERT_NE(probe_log, nullptr);
    // The number in the text ties each line to its load, so a round that logged nothing or twice
    // is found by the comparison at the end.
    probe_log(("round " + std::to_string(round)).c_str());
    ASSERT_TRUE(::FreeLibrary(module));
    // Proves that the module is really gone. If it stayed, the next load would only raise its
    // reference count and test nothing.
    ASSERT_EQ(::GetModuleHandleA("log_unload_probe.dll"), nullptr) << "round " << round;
    // Measured after the first round, so handles the system opens once and keeps are not counted
    // as a leak.
    if (round == 0) ::GetProcessHandleCount(::GetCurrentProcess(), &handles_before);
  }
  ::GetProcessHandleCount(::GetCurrentProcess(), &handles_after);
  // A leak of one handle per load would add 59 by now, far above the margin of 2.
  EXPECT_LE(handles_after, handles_before + 2) << "unloads leave handles behind";
  const auto lines = SplitLines(kov_test::ReadFileText(LogFile()));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kRounds));
  for (int round = 0; round < kRounds; ++round)
    EXPECT_EQ(MessageOf(lines[round]), "[ACTION]round " + std::to_string(round));
}

TEST_F(DebugLogTest, ProcessWideEntries) {
  WriteSettings("LEVEL=0xFF\r\nLOG=0xFFFFFFFF\r\nOUTPUT=1\r\nLOGNAME=" + LogFile() + "\r\n");
  // The process-wide writer may have cached settings from before, so this call makes it read the
  // new file.
  kov::LogWrite(nullptr, 0, 0, 0, nullptr);  // this program's profile reads KOV.INI at once
  kov::LogPrint("print %d", 1);
  kov::LogPrintLevel(1, "level %s", "one");
  kov::LogPrintEx(128, 2, "ex %u", 3u);
  kov::LogWrite("write", 4, 8, 0, nullptr);
  const auto lines = SplitLines(kov_test::ReadFileText(LogFile()));
  ASSERT_EQ(lines.size(), 4u);
  // LogPrint takes no level and logs as "[ACTION]"; the other entries show the tag of the level
  // they were given.
  const char* expected[] = {"[ACTION]print 1", "[FATAL]level one", "[DETAIL]ex 3", "[ALERT]write"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(MessageOf(lines[i]), expected[i]);
  // The process-wide writer outlives this test, so it is switched off before the folders
  // disappear.
  WriteSettings("LEVEL=0\r\n");
  kov::LogWrite(nullptr, 0, 0, 0, nullptr);
}

}  // namespace
