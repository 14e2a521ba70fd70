// The crash report's text, made from exceptions and memory the tests build.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "kov/idle/crash_report.h"

namespace kov {
namespace {

// This is 8 in a 32-bit build and 16 in a 64-bit one. The column checks build on it: "0x", the
// digits and ": " take kPointerDigits + 4 characters, so a row's first word starts there.
constexpr size_t kPointerDigits = sizeof(void*) * 2;

// Text after the last "\r\n" is dropped, and a text that ends in "\r\n\r\n" gives an empty last
// line. Text without any "\r\n" gives no lines, so a caller must check the size before it takes an
// index.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// Pads with zeros to the pointer width, so addresses can be compared as text. The cast to unsigned
// long long matches the ll in the format when uintptr_t has only 32 bits.
std::string Hex(uintptr_t value) {
  char text[32];
  std::snprintf(text, sizeof(text), "0x%0*llx", static_cast<int>(kPointerDigits),
                static_cast<unsigned long long>(value));
  return text;
}

// Rows of a stack or data dump: "0x<address>: ..." lines.
std::vector<std::string> DumpRows(const std::string& section) {
  // The place of the colon tells rows from headers: it must stand at 2 + 8 = 10 in a 32-bit build
  // and at 18 in a 64-bit one. Titles fail the first test, as they don't start with "0x".
  std::vector<std::string> rows;
  for (const std::string& line : Lines(section))
    if (line.compare(0, 2, "0x") == 0 && line.find(": ") == 2 + kPointerDigits) rows.push_back(line);
  return rows;
}

// Committed memory that the tests fill and point the report at.
class Block {
 public:
  // VirtualAlloc gives page-aligned, zero-filled memory. The tests rely on the alignment for their
  // row addresses and can take access away from single pages.
  explicit Block(size_t size) : size_(size) {
    base_ =
        static_cast<unsigned char*>(::VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  }
  ~Block() { ::VirtualFree(base_, 0, MEM_RELEASE); }
  unsigned char* Get() const { return base_; }
  uintptr_t Address() const { return reinterpret_cast<uintptr_t>(base_); }
  // One past the last byte asked for; the system may have committed more, up to the end of the
  // page.
  uintptr_t End() const { return Address() + size_; }

 private:
  unsigned char* base_;
  size_t size_;
};

TEST(CrashReport, NamesTheExceptionAndWhereItHappened) {
  const struct {
    DWORD code;
    const char* name;
  } cases[] = {
      {0xC0000005, "an Access Violation"},       {0xC0000094, "an Integer Divide by Zero"},
      {0xE06D7363, "a Microsoft C++ Exception"}, {0x80000003, "a Breakpoint"},
      {0xE0001234, "an Unknown exception type"}, {0, "an Unknown exception type"},
      {0xC00000FE, "an Unknown exception type"},
  };
  for (const auto& c : cases) {
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = c.code;
    record.NumberParameters = 2;
    record.ExceptionAddress = reinterpret_cast<void*>(&Lines);  // inside the test program
    // A context of zeros must still give a context section, which the loop over the section titles
    // below checks.
    CONTEXT context = {};
    EXCEPTION_POINTERS pointers = {&record, &context};
    CrashReportInput input;
    input.pointers = &pointers;
    const std::string report = FormatCrashReport(input);
    char code[16];
    std::snprintf(code, sizeof(code), "0x%08x", static_cast<unsigned>(c.code));
    const std::vector<std::string> lines = Lines(report);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ("\t Ostrel Unhandled Exception Collection System ", lines[0]) << code;
    EXPECT_EQ("crash_reporter_tests.exe caused " + std::string(c.name) + " (" + code + ") ", lines[2])
        << code;
    // Position 0 means that the line starts with this text. The address behind it changes with
    // where the program is loaded, so it is left out.
    EXPECT_EQ(0u, lines[3].find("\tin module crash_reporter_tests.exe Address at "))
        << code << ": " << lines[3];
    // The two lines are searched as one string, which also fixes their order and spacing. The
    // flags are 0 because the record was zeroed, and the 2 is NumberParameters.
    EXPECT_NE(std::string::npos, report.find("Code : " + std::string(code) +
                                             " \t\t Flags : 0x00000000 \r\n"
                                             "Param : 0x00000002 \t\t Address : " +
                                             Hex(reinterpret_cast<uintptr_t>(record.ExceptionAddress))))
        << code;
    // Every section ends with an empty line.
    EXPECT_EQ("\r\n\r\n", report.substr(report.size() - 4)) << code;
    for (const char* section : {"\r\n\r\nSystem Information :\r\n",
                                "\r\n\r\nContext Information : ", "\r\n\r\nModule Information : \r\n"})
      EXPECT_NE(std::string::npos, report.find(section)) << code << ": " << section;
  }
}

TEST(CrashReport, UnreadablePointersLeaveOutTheirSections) {
  // Addresses 16 and 32 lie in the lowest 64 KiB, which Windows keeps unmapped, so a plain read
  // through them would fault. The structure that holds them is readable itself.
  EXCEPTION_POINTERS bad = {reinterpret_cast<EXCEPTION_RECORD*>(16), reinterpret_cast<CONTEXT*>(32)};
  const struct {
    const char* name;
    const EXCEPTION_POINTERS* pointers;
  } cases[] = {{"no pointers", nullptr}, {"unreadable record and context", &bad}};
  for (const auto& c : cases) {
    CrashReportInput input;
    input.pointers = c.pointers;
    const std::string report = FormatCrashReport(input);
    EXPECT_EQ(std::string::npos, report.find(" caused ")) << c.name;
    EXPECT_EQ(std::string::npos, report.find("Context Information")) << c.name;
    EXPECT_NE(std::string::npos, report.find("System Information :\r\nSystem Version Major ")) << c.name;
    EXPECT_NE(std::string::npos, report.find("Module Information : \r\n")) << c.name;
  }
}

TEST(CrashReport, StackDumpRunsFromTheStackPointerTowardsTheTop) {
  Block stack(32 * 1024);
  // Each word carries its own offset, so a dumped word tells where it was read: the word at offset
  // 0x3000, 20 KiB below the top, is 0x01003000.
  for (size_t i = 0; i < 32 * 1024; i += 4) {
    const uint32_t word = static_cast<uint32_t>(i) | 0x01000000u;  // no zero bytes in the high part
    std::memcpy(stack.Get() + i, &word, 4);
  }
  const uintptr_t top = stack.End();
  // A dump holds at most 512 rows of 16 bytes, 8 KiB, so 20 KiB and 8 KiB below the top give the
  // same count. The first row is rounded down to 16 bytes: 100 bytes below the top starts at top -
  // 112, and 112 / 16 = 7 rows.
  const struct {
    const char* name;
    uintptr_t stack_pointer;
    uintptr_t first_row;
    size_t rows;
  } cases[] = {
      {"20 KiB below the top", top - 20 * 1024, top - 20 * 1024, 512},
      {"20 KiB and 4 bytes below the top", top - 20 * 1024 - 4, (top - 20 * 1024 - 4) & ~uintptr_t{15}, 512},
      {"8 KiB below the top", top - 8 * 1024, top - 8 * 1024, 512},
      {"100 bytes below the top", top - 100, top - 112, 7},
      {"at the top", top, top, 0},
  };
  for (const auto& c : cases) {
    const std::string section = FormatStackSection(c.stack_pointer, top);
    // The title shows the stack pointer as given, not rounded down like the first row.
    EXPECT_EQ("Stack Information : " + Hex(c.stack_pointer) + " - " + Hex(top) + " ", Lines(section)[0])
        << c.name;
    const std::vector<std::string> rows = DumpRows(section);
    ASSERT_EQ(c.rows, rows.size()) << c.name;
    // With the stack pointer at the top there is no front or back row to look at.
    if (rows.empty()) continue;
    EXPECT_EQ(Hex(c.first_row) + ": ", rows.front().substr(0, kPointerDigits + 4)) << c.name;
    EXPECT_EQ(Hex(c.first_row + (c.rows - 1) * 16) + ": ", rows.back().substr(0, kPointerDigits + 4))
        << c.name;
    // The words are the memory's 32-bit words.
    char words[64];
    const uint32_t offset = static_cast<uint32_t>(c.first_row - stack.Address());
    std::snprintf(words, sizeof(words), "%08x %08x %08x %08x ", offset | 0x01000000u,
                  (offset + 4) | 0x01000000u, (offset + 8) | 0x01000000u, (offset + 12) | 0x01000000u);
    // Four words of eight digits and a space each make the 36 characters.
    EXPECT_EQ(words, rows.front().substr(kPointerDigits + 4, 36)) << c.name;
    EXPECT_EQ("\r\n\r\n", section.substr(section.size() - 4)) << c.name;
  }
}

TEST(CrashReport, StackDumpSkipsUnreadableRows) {
  SYSTEM_INFO system = {};
  ::GetSystemInfo(&system);
  const size_t page = system.dwPageSize;
  // The dump's 8 KiB window must reach past the second page, which loses its access below; four
  // pages leave room for that.
  Block stack(4 * page);
  DWORD old = 0;
  ASSERT_TRUE(::VirtualProtect(stack.Get() + page, page, PAGE_NOACCESS, &old));
  const std::vector<std::string> rows = DumpRows(FormatStackSection(stack.Address(), stack.End()));
  // With 4096-byte pages the window is 8192 / 16 = 512 rows, and the blocked page takes away 256
  // of them. Rows are left out, and later memory is not read to make up for them.
  EXPECT_EQ(std::min<size_t>(8192, 4 * page) / 16 - page / 16, rows.size());
  for (const std::string& row : rows) {
    const uintptr_t address = std::stoull(row.substr(2, kPointerDigits), nullptr, 16);
    EXPECT_FALSE(address >= stack.Address() + page && address < stack.Address() + 2 * page) << row;
  }
}

// The 16-character text columns of the stack and custom data rows.
TEST(CrashReport, TextColumnsShowPrintableBytesAndBlankOutTheRest) {
  // The two dumps treat bytes differently: the stack text blanks white space and keeps 0xFF, while
  // the data text keeps white space and blanks 0xFF. Both show a zero byte as a dot.
  const struct {
    const char* name;
    unsigned char bytes[16];
    const char* stack_text;
    const char* data_text;
  } cases[] = {
      {"zero bytes stay dots", {0}, "................", "................"},
      {"letters",
       {'K', 'o', 'v', 'C', 'r', 'a', 's', 'h', 0, 'l', 'o', 'g', 0, 0, 0, '!'},
       "KovCrash.log...!",
       "KovCrash.log...!"},
      {"white space",
       {'\t', '\n', '\f', '\r', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       "    a...........",
       "\t\n\f\ra..........."},
      {"0xFF",
       {0xFF, 'x', 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       "\xFFx\xFF.............",
       " x ............."},
  };
  Block memory(4096);
  for (const auto& c : cases) {
    std::memcpy(memory.Get(), c.bytes, 16);
    const std::vector<std::string> stack_rows =
        DumpRows(FormatStackSection(memory.Address(), memory.Address() + 16));
    ASSERT_EQ(1u, stack_rows.size()) << c.name;
    EXPECT_EQ(std::string(c.stack_text) + "  ", stack_rows[0].substr(kPointerDigits + 4 + 36)) << c.name;

    // The second entry, with address 0, ends the list before its count does.
    const CustomDataBlock blocks[] = {{memory.Address(), 16}, {0, 0}};
    const std::string data = FormatCustomDataSection(blocks, 2);
    const std::vector<std::string> data_rows = DumpRows(data);
    ASSERT_EQ(1u, data_rows.size()) << c.name;
    EXPECT_EQ(std::string(c.data_text) + "  ", data_rows[0].substr(kPointerDigits + 4 + 36)) << c.name;
  }
}

TEST(CrashReport, CustomDataBlocksAreNumberedAndEndAtTheFirstEmptyAddress) {
  Block memory(4096);
  // The text has 21 characters, so its ending 0 is not copied and the block's size is 0x15. That
  // is one full row and a second one with 5 bytes.
  std::memcpy(memory.Get(), "first block of twenty", 21);
  std::memcpy(memory.Get() + 64, "second", 6);
  const CustomDataBlock blocks[] = {{memory.Address(), 21},
                                    {16, 8} /* unreadable: left out */,
                                    {memory.Address() + 64, 6},
                                    {0, 0},
                                    {memory.Address(), 4} /* after the end */};
  const std::string text = FormatCustomDataSection(blocks, 5);
  const std::vector<std::string> lines = Lines(text);
  // Block 1 gives a title, two rows and an empty line, and the third entry a title, one row and an
  // empty line: 4 + 3. The unreadable entry adds no line but uses up number 2.
  ASSERT_EQ(7u, lines.size()) << text;
  EXPECT_EQ("Custom Data Information 1 : Address[" + Hex(memory.Address()) + "] Size[0x00000015] ", lines[0]);
  EXPECT_EQ(Hex(memory.Address()) + ": 73726966 6c622074 206b636f 7420666f first block of t  ", lines[1]);
  // The words are little-endian: "went" reads 746e6577 and the single "y" 00000079. The two words
  // past the end are blanks that keep the text column in place, and the text is filled up with
  // dots.
  EXPECT_EQ(Hex(memory.Address() + 16) + ": 746e6577 00000079                   wenty...........  ",
            lines[2]);
  EXPECT_EQ("", lines[3]);
  EXPECT_EQ("Custom Data Information 3 : Address[" + Hex(memory.Address() + 64) + "] Size[0x00000006] ",
            lines[4]);
  EXPECT_EQ("", lines[6]);
}

// Module rows line up under the header: the version and path columns start
// where "Version" and "PathName" do.
TEST(CrashReport, ModuleRowsLineUpUnderTheHeader) {
  const std::string report = FormatCrashReport(CrashReportInput());
  const size_t start = report.find("Module Information : \r\n");
  ASSERT_NE(std::string::npos, start);
  std::vector<std::string> lines = Lines(report.substr(start));
  ASSERT_GE(lines.size(), 3u);
  const std::string& header = lines[1];
  const size_t version_column = header.find("Version");
  const size_t path_column = header.find("PathName");
  EXPECT_EQ(0u, header.find("ModName      ImageBase "));
  bool found_program = false, found_kernel = false, found_version = false;
  for (size_t i = 2; i < lines.size() && !lines[i].empty(); ++i) {
    const std::string& row = lines[i];
    const size_t path = row.find(":\\");
    ASSERT_NE(std::string::npos, path) << row;
    const std::string name = row.substr(0, row.find(' '));
    // Looked up before the long-name check below: this name has 24 characters, so its row is
    // skipped there and would not be found afterwards.
    found_program |= row.find("crash_reporter_tests.exe") != std::string::npos;
    found_kernel |= _stricmp(name.c_str(), "kernel32.dll") == 0;
    if (name.size() > 12) continue;  // a long name pushes its row to the right
    // The name column is 12 characters and one space, so the image base starts at 13.
    EXPECT_EQ(13u, row.find("0x")) << row;
    EXPECT_EQ(' ', row[version_column - 1]) << row;
    // The version column is 14 characters wide unless a longer version pushes the path on.
    const size_t version_width = (path - 1) - version_column;
    if (version_width == 14) {
      EXPECT_EQ(path_column, path - 1) << row;
    } else {
      EXPECT_GT(version_width, 14u) << row;
      EXPECT_EQ(' ', row[path - 2]) << row;
    }
    found_version |= row[version_column] != ' ';
  }
  EXPECT_TRUE(found_program);
  EXPECT_TRUE(found_kernel);
  EXPECT_TRUE(found_version);
}

}  // namespace
}  // namespace kov
