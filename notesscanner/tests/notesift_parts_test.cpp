// The scanner's pieces on their own: safe attachment names and the trace
// log's record layout and rotation.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "attachment_name.h"
#include "kov_test/temp_dir.h"
#include "trace_log.h"

namespace {

// The cases fall into three groups. A path keeps only its last component. A plain name passes
// unchanged, console.txt included, because only a whole device name before the dot counts.
// Everything else, such as an empty last part, a colon, a device name, a trailing dot or space, or
// a character Windows forbids, becomes AttachmentN.att, where N is the index passed in, here 3.
TEST(NoteSiftParts, HostileAttachmentNamesStayInsideTheFolder) {
  const struct {
    const char* name;
    const char* safe;
  } cases[] = {
      {"report.doc", "report.doc"},
      {"..\\..\\windows\\evil.exe", "evil.exe"},
      {"C:\\Windows\\system32\\x.dll", "x.dll"},
      {"../../etc/passwd", "passwd"},
      {"..", "Attachment3.att"},
      {"a\\..", "Attachment3.att"},
      {"C:evil.exe", "Attachment3.att"},
      {"file.txt:stream", "Attachment3.att"},
      {"CON", "Attachment3.att"},
      {"nul.txt", "Attachment3.att"},
      {"com1", "Attachment3.att"},
      {"LPT9.doc", "Attachment3.att"},
      {"console.txt", "console.txt"},
      {"", "Attachment3.att"},
      {"dir\\", "Attachment3.att"},
      {"trailing. ", "Attachment3.att"},
      {"a<b>.txt", "Attachment3.att"},
      {"\xd6\xd0\xce\xc4.doc", "\xd6\xd0\xce\xc4.doc"},  // two GBK characters
      {"\\\\server\\share\\x.doc", "x.doc"},
  };
  // The name is streamed into the failure text because one loop checks every row.
  for (const auto& c : cases) EXPECT_EQ(c.safe, kov::notesift::SafeAttachmentName(c.name, 3)) << c.name;
}

// One call's local names: each attachment its own file, whatever the names.
TEST(NoteSiftParts, LocalNamesAreReservedForTheWholeCall) {
  kov_test::TempDir dir;
  const std::string folder = dir.Path() + "\\";
  // Nothing in the call reserves this name, so the ONDISK.DOC case passes only if Reserve also
  // looks at the disk, without regard to case.
  kov_test::WriteFileText(folder + "onDisk.doc", "a file of someone else");
  // A folder so deep that a long name no longer fits in MAX_PATH.
  std::string deep = folder;
  // Each round adds 7 characters and creates one level, since CreateDirectoryA does not create
  // missing parents. Starting below 200, the loop ends with a folder of 200 to 206 characters.
  while (deep.size() < 200) {
    deep += "deeper\\";
    CreateDirectoryA(deep.c_str(), nullptr);
  }
  // 74 characters: after the deep folder that makes at least 274, over MAX_PATH (260), while the
  // plain temporary folder leaves room for it.
  const std::string long_name = std::string(70, 'n') + ".doc";
  const struct {
    const char* name;
    std::string in;
    std::vector<std::string> attachments;
    std::vector<std::string> local;
  } cases[] = {
      {"a device name, then a real name like the generated one",
       folder,
       {"CON", "Attachment0.att"},
       {"Attachment0.att", "Attachment1.att"}},
      {"the real name first", folder, {"Attachment1.att", "CON"}, {"Attachment1.att", "Attachment1_1.att"}},
      {"one name in two folders",
       folder,
       {"x\\report.doc", "y\\report.doc"},
       {"report.doc", "Attachment1.att"}},
      {"case", folder, {"A.doc", "a.doc", "a.DOC"}, {"A.doc", "Attachment1.att", "Attachment2.att"}},
      {"twins", folder, {"t.exe", "t.exe"}, {"t.exe", "Attachment1.att"}},
      {"a file already there", folder, {"ONDISK.DOC"}, {"Attachment0.att"}},
      {"the scanner's own files",
       folder,
       {"VirusReport12.txt", "vnerror20260101.log", "VnVirus.log"},
       {"Attachment0.att", "Attachment1.att", "Attachment2.att"}},
      {"a name that fits", folder, {long_name}, {long_name}},
      {"a name that would not fit", deep, {long_name}, {"Attachment0.att"}},
  };
  for (const auto& c : cases) {
    // A new object for each case, so names reserved in one case do not count in the next.
    kov::notesift::LocalNames names(c.in);
    for (size_t i = 0; i < c.attachments.size(); ++i) {
      // The index picks the generated name. When an earlier attachment already holds that name, a
      // suffix is added: "CON" at index 1 after a real Attachment1.att becomes Attachment1_1.att.
      std::string path = names.Reserve(c.attachments[i], static_cast<unsigned>(i));
      EXPECT_EQ(c.in + c.local[i], path) << c.name << " #" << i;
      EXPECT_LT(path.size(), static_cast<size_t>(MAX_PATH)) << c.name;
    }
  }
}

// Reads the record at `offset` and un-XORs its fields.
struct TraceRecord {
  // Fields stand in the order in which ReadRecord takes them from the file: three 32-bit words,
  // then three texts, each with its length in front.
  uint32_t flag = 0, category = 0, line = 0;
  std::string time_text, message, source;
};

// Moves the offset past what it reads, so repeated calls walk through the log. On false the offset
// stays after the last field that could be read.
bool ReadRecord(const std::string& bytes, size_t* offset, TraceRecord* record) {
  auto word = [&](uint32_t* value) {
    if (*offset + 4 > bytes.size()) return false;
    memcpy(value, bytes.data() + *offset, 4);
    *offset += 4;
    return true;
  };
  auto field = [&](std::string* text) {
    uint32_t length = 0;
    if (!word(&length) || *offset + length > bytes.size()) return false;
    *text = bytes.substr(*offset, length);
    // XOR with the same byte undoes itself, so reading uses the operation that writing used. The
    // key is the low byte of the stored length.
    for (char& c : *text) c = static_cast<char>(c ^ (length & 0xFF));
    *offset += length;
    return true;
  };
  return word(&record->flag) && word(&record->category) && word(&record->line) && field(&record->time_text) &&
         field(&record->message) && field(&record->source);
}

TEST(NoteSiftParts, TraceRecordLayoutAndXor) {
  kov_test::TempDir dir;
  std::string path = dir.File("KovGuardNote.log");
  // The message goes in as UTF-8 and the source as a full path. The checks below expect code page
  // 936 and the bare file name followed by a line break.
  kov::notesift::WriteTrace(1, 42, "C:\\src\\init_scanner.cpp", "Init()\xe6\x88\x90\xe5\x8a\x9f!", path);
  kov::notesift::WriteTrace(0, 7, "scan_note.cpp", "ERROR: can not get viruslibtag", path);
  std::string bytes = kov_test::ReadFileText(path);
  size_t offset = 0;
  TraceRecord first, second;
  ASSERT_TRUE(ReadRecord(bytes, &offset, &first));
  ASSERT_TRUE(ReadRecord(bytes, &offset, &second));
  // An offset equal to the file size shows that no separator, header or padding surrounds the
  // records.
  EXPECT_EQ(bytes.size(), offset) << "two records and nothing else";
  EXPECT_EQ(1u, first.flag);
  EXPECT_EQ(1u, first.category);
  EXPECT_EQ(42u, first.line);
  EXPECT_EQ("Init()\xb3\xc9\xb9\xa6!", first.message) << "the message in code page 936";
  EXPECT_EQ("init_scanner.cpp\r\n", first.source);
  EXPECT_NE(std::string::npos, first.time_text.find("\xb7\xd6")) << "minutes mark of the time text";
  EXPECT_EQ(0u, second.flag);
  EXPECT_EQ(7u, second.line);
  EXPECT_EQ("ERROR: can not get viruslibtag", second.message);
  // The stored field is XORed with its length's low byte.
  std::string stored = kov::notesift::TraceField("AB");
  // The length needs an explicit count of 4 because it holds zero bytes. 'A' (0x41) ^ 2 is 'C' and
  // 'B' (0x42) ^ 2 is '@'.
  EXPECT_EQ(std::string("\x02\x00\x00\x00", 4) + char('A' ^ 2) + char('B' ^ 2), stored);
}

// The rotation check adds only the message's length to the file size, not the whole record's. With
// a 14-byte message, a log of limit - 14 bytes is appended to, and one byte more moves it to .bak.
TEST(NoteSiftParts, TraceLogRotatesAtTheExactLimit) {
  const std::string message = "rotation probe";  // 14 bytes
  const struct {
    const char* name;
    size_t size_before;
    bool rotated;
  } cases[] = {
      {"one byte below the limit", kov::notesift::kTraceLogLimit - message.size(), false},
      {"at the limit", kov::notesift::kTraceLogLimit - message.size() + 1, true},
  };
  for (const auto& c : cases) {
    kov_test::TempDir dir;
    std::string path = dir.File("KovGuardNote.log");
    std::string old(c.size_before, 'x');
    ASSERT_TRUE(kov_test::WriteFileText(path, old));
    kov::notesift::WriteTrace(0, 1, "probe.cpp", message, path);
    std::string now = kov_test::ReadFileText(path);
    // After a rotation the new log holds just the new record, from offset 0. Otherwise the record
    // follows the old filler bytes.
    size_t offset = c.rotated ? 0 : c.size_before;
    TraceRecord record;
    EXPECT_TRUE(ReadRecord(now, &offset, &record)) << c.name;
    EXPECT_EQ(message, record.message) << c.name;
    EXPECT_EQ(now.size(), offset) << c.name;
    EXPECT_EQ(c.rotated, kov_test::FileExists(path + ".bak")) << c.name;
    if (c.rotated) {
      EXPECT_EQ(old, kov_test::ReadFileText(path + ".bak")) << c.name;
    }
  }
}

}  // namespace
