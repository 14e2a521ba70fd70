// Zip members read for naming, and the archive limits, over well-formed,
// damaged and hostile archives built here.
#include "zip_members.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "kov/wide_text.h"
#include "kov_test/temp_dir.h"
#include "scan_samples.h"

namespace kov {
namespace {

using kov_test::ZipArchive;

// Writes the value low byte first, the byte order of zip fields. The four bytes from `at` must
// already exist, since the string isn't grown.
void Put32At(std::string* zip, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*zip)[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
// Steps from one central header signature to the next, so index 1 is the second member's entry.
// The entry must exist: the result isn't checked for npos.
size_t CentralAt(const std::string& zip, int index = 0) {
  size_t at = 0;
  for (int i = 0; i <= index; ++i) at = zip.find("PK\1\2", i ? at + 1 : 0);
  return at;
}
// Searches from the back because the end record is the last record ZipArchive's output holds.
size_t EndAt(const std::string& zip) { return zip.rfind("PK\5\6"); }

// Each case damages one field of the same good archive, then checks both the full walk and the
// limits check against it. An empty `visited` also proves that no member was handed out before the
// archive was refused.
TEST(ZipMembers, WellFormedDamagedAndHostileArchives) {
  const std::string text = "member text " + std::string(1000, 'm');
  const std::string two = ZipArchive({{"a.txt", "alpha", false}, {"dir/b.txt", text, true}});
  ZipLimits small;
  // Tight enough for tiny archives to exceed: four members break the limit of 3, and two texts of
  // 1012 bytes make 2024, over 1500.
  small.max_members = 3;
  small.max_unpacked = 1500;
  struct Case {
    const char* name;
    std::string zip;
    ZipLimits limits;
    ZipResult result;
    ZipResult limits_result;
    std::string visited;  // "name=size;" of every visited member
  } cases[] = {
      {"stored and deflated members", two, ZipLimits(), ZipResult::kDone, ZipResult::kDone,
       "a.txt=5;dir/b.txt=1012;"},
      {"cut central directory (more entries than it holds)",
       [&] {
         std::string zip = two;
         // Raises both entry counts of the end record from 2 to 5. The directory's size still
         // covers two entries, so parsing fails on the third header.
         zip[EndAt(zip) + 8] = 5, zip[EndAt(zip) + 10] = 5;
         return zip;
       }(),
       ZipLimits(), ZipResult::kUnreadable, ZipResult::kUnreadable, ""},
      {"archive cut in its central directory", two.substr(0, CentralAt(two, 1) + 10), ZipLimits(),
       ZipResult::kUnreadable, ZipResult::kUnreadable, ""},
      {"directory offset near 4 GiB",
       [&] {
         std::string zip = two;
         Put32At(&zip, EndAt(zip) + 16, 0xFFFFFFF0u);
         return zip;
       }(),
       ZipLimits(), ZipResult::kUnreadable, ZipResult::kUnreadable, ""},
      {"name length past the directory's end",
       [&] {
         std::string zip = two;
         // Sets the second entry's name length to 0x7FFF, or 32767 bytes, far more than the
         // directory has left.
         zip[CentralAt(zip, 1) + 28] = static_cast<char>(0xFF), zip[CentralAt(zip, 1) + 29] = 0x7F;
         return zip;
       }(),
       ZipLimits(), ZipResult::kUnreadable, ZipResult::kUnreadable, ""},
      {"deflated member whose size lies (smaller than it unpacks to)",
       [&] {
         std::string zip = two;
         // Claims 10 unpacked bytes for a member of 1012. The directory itself stays valid, so
         // only this member is skipped and the result is still kDone.
         Put32At(&zip, CentralAt(zip, 1) + 24, 10);
         return zip;
       }(),
       ZipLimits(), ZipResult::kDone, ZipResult::kDone, "a.txt=5;"},
      {"stored member bigger than the archive",
       [&] {
         std::string zip = two;
         // Packed and unpacked size change together, which keeps the ratio at 1; the total of
         // almost 2 GiB is what breaks the default limit of 512 MiB.
         Put32At(&zip, CentralAt(zip, 0) + 20, 0x7FFFFFF0u);
         Put32At(&zip, CentralAt(zip, 0) + 24, 0x7FFFFFF0u);
         return zip;
       }(),
       ZipLimits(), ZipResult::kOverLimits, ZipResult::kOverLimits, ""},
      {"stored member of a megabyte in an archive of a kilobyte",
       [&] {
         std::string zip = two;
         // A megabyte is within every limit, so the directory passes and the member is dropped
         // only when its data is found to run past the archive's end.
         Put32At(&zip, CentralAt(zip, 0) + 20, 1000000);
         Put32At(&zip, CentralAt(zip, 0) + 24, 1000000);
         return zip;
       }(),
       ZipLimits(), ZipResult::kDone, ZipResult::kDone, "dir/b.txt=1012;"},
      {"local header offset near 4 GiB",
       [&] {
         std::string zip = two;
         // Only the link to the local header is broken, so the walk skips the first member and
         // goes on to the second.
         Put32At(&zip, CentralAt(zip, 0) + 42, 0xFFFFFFF0u);
         return zip;
       }(),
       ZipLimits(), ZipResult::kDone, ZipResult::kDone, "dir/b.txt=1012;"},
      {"more members than allowed",
       ZipArchive({{"1", "a", false}, {"2", "b", false}, {"3", "c", false}, {"4", "d", false}}), small,
       ZipResult::kOverLimits, ZipResult::kOverLimits, ""},
      {"more unpacked bytes than allowed", ZipArchive({{"1", text, false}, {"2", text, false}}), small,
       ZipResult::kOverLimits, ZipResult::kOverLimits, ""},
      {"a member packed more than 200 to 1", ZipArchive({{"zeros", std::string(4 << 20, '\0'), true}}),
       ZipLimits(), ZipResult::kOverLimits, ZipResult::kOverLimits, ""},
      {"no zip at all", "just some text, no archive", ZipLimits(), ZipResult::kUnreadable,
       ZipResult::kUnreadable, ""},
  };
  kov_test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.File("sample.zip");
    ASSERT_TRUE(kov_test::WriteFileText(path, c.zip));
    std::string visited;
    ZipResult result =
        ForEachZipMember(ToWide(path), c.limits, [&](const std::string& name, const std::string& bytes) {
          visited += name + "=" + std::to_string(bytes.size()) + ";";
          if (name == "dir/b.txt") {
            EXPECT_EQ(text, bytes);
          }
          return true;
        });
    // Compared as int so that a failure prints plain numbers for the enum class.
    EXPECT_EQ(static_cast<int>(c.result), static_cast<int>(result));
    EXPECT_EQ(c.visited, visited);
    EXPECT_EQ(static_cast<int>(c.limits_result), static_cast<int>(CheckZipLimits(ToWide(path), c.limits)));
  }
}

}  // namespace
}  // namespace kov
