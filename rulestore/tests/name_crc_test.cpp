// Path macros and the four ways a name becomes CRCs.

#include "name_crc.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "kov_test/temp_dir.h"
#include "path_macros.h"

namespace {

using kov::NameCrc;
using kov::PathCrcSet;

// Takes its text by value because UpperAscii changes the string in place, so the caller's copy
// keeps its spelling. The tests build their expected hash input with it, since NameCrc itself does
// not fold case.
std::string Upper(std::string text) {
  kov::UpperAscii(&text);
  return text;
}

std::string ShortForm(const std::string& path) {
  char buffer[MAX_PATH] = {};
  // On success the call returns the length without the terminator, on failure 0, and for a buffer
  // that is too small the size it would need, which is at least sizeof(buffer). The check on the
  // next line therefore turns both bad outcomes into an empty string. The path must exist, or
  // there is no short form to ask for.
  const DWORD length = GetShortPathNameA(path.c_str(), buffer, sizeof(buffer));
  return length > 0 && length < sizeof(buffer) ? std::string(buffer, length) : std::string();
}

// The empty text gives 1 because a CRC over no bytes is just its seed. "A" and "a" have different
// values, which pins down that NameCrc hashes the bytes as they come and leaves upper-casing to
// its callers.
TEST(NameCrcTest, KnownValues) {
  // Expected values from zlib's crc32(1, text).
  const struct {
    const char* text;
    std::uint32_t crc;
  } cases[] = {
      {"ABC", 0xA241697Fu},
      {"", 1u},
      {"A", 0xA4DEAE1Du},
      {"a", 0x9FB08ED5u},
      {"KOVGUARD.EXE", 0xBB2FCD69u},
      {"C:\\WINDOWS\\EXPLORER.EXE", 0x03D63DF8u},
  };
  for (const auto& c : cases) EXPECT_EQ(c.crc, NameCrc(std::string(c.text))) << "text \"" << c.text << "\"";
}

// The last case holds the direct neighbours of the two letter ranges: "@" and "[" around A to Z,
// "`" and "{" around a to z. A range test that is off by one would change one of them. Bytes from
// 0x80 up must pass through whatever the code page.
TEST(NameCrcTest, UpperCasesAsciiLettersOnly) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"abc-xyz_09", "ABC-XYZ_09"},
      {"c:\\Program Files\\a.exe", "C:\\PROGRAM FILES\\A.EXE"},
      {"\xe9t\xe9", "\xe9T\xe9"},                  // Latin-1 letters stay
      {"\xd6\xd0w\xce\xc4", "\xd6\xd0W\xce\xc4"},  // double-byte characters stay
      {"[`{@]", "[`{@]"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, Upper(c.in)) << "text " << c.in;
}

// The reported length is the number of bytes hashed, not the size of the input: 600 bytes of "x"
// give 511, and "tail" behind 511 bytes of "y" leaves no trace. An empty text is valid and returns
// 1 with length 0, while a null pointer returns 0.
TEST(NameCrcTest, NameCrcOfCutsAt511BytesAndIgnoresCase) {
  std::uint32_t crc = 0, length = 0;
  const struct {
    std::string text;
    std::string hashed;
  } cases[] = {
      {"C:\\Apps\\Tool.exe", "C:\\APPS\\TOOL.EXE"},
      {std::string(600, 'x'), std::string(511, 'X')},
      {std::string(511, 'y') + "tail", std::string(511, 'Y')},
      {"", ""},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(1, kov::NameCrcOf(c.text.c_str(), &crc, &length)) << c.text.size() << " bytes";
    EXPECT_EQ(NameCrc(c.hashed), crc) << c.text.size() << " bytes";
    EXPECT_EQ(c.hashed.size(), length) << c.text.size() << " bytes";
  }
  EXPECT_EQ(0, kov::NameCrcOf(nullptr, &crc, &length));
}

TEST(NameCrcTest, StoredNameCrcCutsAt260Bytes) {
  std::uint32_t crc = 0, length = 0;
  ASSERT_EQ(1, kov::StoredNameCrc("kovguard.exe", &crc, &length));
  EXPECT_EQ(0xBB2FCD69u, crc);
  EXPECT_EQ(12u, length);
  // The prefix has 19 characters, so the key is 419 bytes long and the cut at 260 keeps the prefix
  // and 241 of the 400 "k". Both the length and the CRC must come from that shortened, upper-cased
  // text.
  const std::string key = "HKEY_LOCAL_MACHINE\\" + std::string(400, 'k');
  ASSERT_EQ(1, kov::StoredNameCrc(key.c_str(), &crc, &length));
  EXPECT_EQ(260u, length);
  EXPECT_EQ(NameCrc(Upper(key.substr(0, 260))), crc);
  // No macro expansion for plain names.
  ASSERT_EQ(1, kov::StoredNameCrc("%KOV%\\Key", &crc, &length));
  EXPECT_EQ(0x4EFBD79Fu, crc);
  EXPECT_EQ(0, kov::StoredNameCrc(nullptr, &crc, &length));
}

// When no short form can be had, the short CRC and length repeat the long ones instead of being
// zero. The inputs need not be file paths: a registry key and a bare file name take the same way,
// and 600 bytes of "p" are cut to 511 first.
TEST(NameCrcTest, PathCrcsOfMissingPathsUseTheLongForm) {
  const std::string cases[] = {
      "C:\\no such folder\\no such file.exe",
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrel",
      "notepad-that-is-not-here.exe",
      std::string(600, 'p'),
  };
  for (const auto& text : cases) {
    PathCrcSet crcs;
    ASSERT_EQ(1, kov::PathCrcs(text.c_str(), &crcs)) << text;
    const std::string hashed = Upper(text.substr(0, 511));
    EXPECT_EQ(NameCrc(hashed), crcs.LongCrc) << text;
    EXPECT_EQ(hashed.size(), crcs.LongLen) << text;
    EXPECT_EQ(crcs.LongCrc, crcs.ShortCrc) << text;
    EXPECT_EQ(crcs.LongLen, crcs.ShortLen) << text;
  }
  PathCrcSet crcs;
  EXPECT_EQ(0, kov::PathCrcs(nullptr, &crcs));
}

TEST(NameCrcTest, PathCrcsOfAnExistingFileUseItsShortForm) {
  kov_test::TempDir dir;
  const std::string folder = dir.File("Long Folder Name");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  const std::string file = folder + "\\Some Long File Name.data";
  // The file has to exist before any CRC is taken, because Windows gives a short name only for
  // something that is on the disk.
  ASSERT_TRUE(kov_test::WriteFileText(file, "x"));
  const std::string short_form = ShortForm(file);
  ASSERT_FALSE(short_form.empty());
  // On a volume without 8.3 names both forms would be equal, and the checks below could not tell
  // the short form from the fallback to the long one. The test stops here in that case.
  ASSERT_NE(Upper(short_form), Upper(file)) << "the system made no 8.3 name";

  PathCrcSet mixed, upper;
  ASSERT_EQ(1, kov::PathCrcs(file.c_str(), &mixed));
  // Windows finds the file whatever the case of its path, so the upper-cased spelling must lead to
  // the same short name and not to the fallback.
  ASSERT_EQ(1, kov::PathCrcs(Upper(file).c_str(), &upper));
  EXPECT_EQ(NameCrc(Upper(file)), mixed.LongCrc);
  EXPECT_EQ(file.size(), mixed.LongLen);
  EXPECT_EQ(NameCrc(Upper(short_form)), mixed.ShortCrc);
  EXPECT_EQ(short_form.size(), mixed.ShortLen);
  // Both spellings of the same file give the same CRCs.
  EXPECT_EQ(mixed.LongCrc, upper.LongCrc);
  EXPECT_EQ(mixed.ShortCrc, upper.ShortCrc);
  EXPECT_EQ(mixed.ShortLen, upper.ShortLen);
}

TEST(NameCrcTest, SpellingsThatDifferInNonAsciiLettersDiffer) {
  // Only a to z are upper-cased, so e-acute and E-acute stay different.
  std::uint32_t lower = 0, upper = 0, length = 0;
  // After upper-casing, the two texts differ in one byte, 0xE9 against 0xC9, and that is enough
  // for different CRCs.
  ASSERT_EQ(1, kov::NameCrcOf("C:\\caf\xe9.exe", &lower, &length));
  ASSERT_EQ(1, kov::NameCrcOf("C:\\CAF\xc9.EXE", &upper, &length));
  EXPECT_NE(lower, upper);
}

// The folder takes the place of the macro with nothing put between it and the rest of the text.
// "%KOVDATA%x.dat" becomes a proper path only because that folder ends in a backslash. The result
// is not scanned again, so a second macro right behind the first stays as text.
TEST(PathMacroTableTest, ExpandsOneMacroAtTheStartOnly) {
  kov::PathMacroTable table;
  table.AddEntry("%KOV%", "C:\\Suite");
  table.AddEntry("%EMPTY%", "");
  table.AddEntry("%KOVDATA%", "D:\\Data\\");
  table.AddEntry("%KOV%", "C:\\Second");  // an earlier entry wins
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"%KOV%\\KovGuard.exe", "C:\\Suite\\KovGuard.exe"},
      {"%KOVDATA%x.dat", "D:\\Data\\x.dat"},
      {"%KOV%%KOVDATA%", "C:\\Suite%KOVDATA%"},  // at most one macro
      {"C:\\%KOV%\\a.exe", "C:\\%KOV%\\a.exe"},  // only at the start
      {"%kov%\\a.exe", "%kov%\\a.exe"},          // case-sensitive
      {"%EMPTY%\\a.exe", "%EMPTY%\\a.exe"},      // empty folders are never used
      {"%KO", "%KO"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, table.Expand(c.in)) << "text " << c.in;
}

TEST(PathMacroTableTest, SystemTableFollowsTheRegisteredFolders) {
  kov_test::ProductFolders kov("Kov");
  // Reload once the folders are registered, so that the expansions below are checked against this
  // fixture's folders and not against a table read earlier. For the same reason the test reloads
  // again after the key is removed.
  kov::ReloadPathMacros();
  const struct {
    // The expected texts show a difference between the two system entries: %KOVDATA% expands with
    // a backslash at its end, %KOV% without one. Stored texts must therefore bring their own
    // backslash after %KOV% but not after %KOVDATA%.
    std::string in, out;
  } cases[] = {
      {"%KOV%\\KovGuard.exe", kov.InstallDir() + "\\KovGuard.exe"},
      {"%KOVDATA%x.dat", kov.DataDir() + "\\x.dat"},
      {"C:\\x\\%KOV%\\a.exe", "C:\\x\\%KOV%\\a.exe"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, kov::ExpandPathMacro(c.in.c_str())) << c.in;

  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, sizeof(windows));
  EXPECT_EQ(std::string(windows) + "\\a.exe", kov::ExpandPathMacro("%WINDOWS%\\a.exe"));

  // A stored text with a macro is hashed after its expansion.
  PathCrcSet stored, direct;
  ASSERT_EQ(1, kov::StoredPathCrcs("%KOV%\\KovGuard.exe", &stored));
  ASSERT_EQ(1, kov::PathCrcs((kov.InstallDir() + "\\KovGuard.exe").c_str(), &direct));
  EXPECT_EQ(direct.LongCrc, stored.LongCrc);
  EXPECT_EQ(direct.LongLen, stored.LongLen);
  EXPECT_EQ(direct.ShortCrc, stored.ShortCrc);

  // Without the product key the macro is left out and the text stays.
  kov.RemoveKey();
  kov::ReloadPathMacros();
  EXPECT_EQ("%KOV%\\KovGuard.exe", kov::ExpandPathMacro("%KOV%\\KovGuard.exe"));
}

TEST(PathMacroTableTest, ProfilesIsTheCommonAppDataFolderCutTwice) {
  const kov::PathMacroTable table = kov::PathMacroTable::FromSystem();
  const auto& entries = table.Entries();
  std::string profiles;
  // If the table has no such entry, the string stays empty and the comparison at the end fails.
  for (const auto& entry : entries)
    if (entry.first == "%PROFILES%") profiles = entry.second;
  char app_data[MAX_PATH] = {};
  ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, app_data, CSIDL_COMMON_APPDATA, FALSE));
  std::string expected = app_data;
  // Each cut drops the last path component. "C:\ProgramData" becomes "C:" after the first cut, and
  // the second finds no backslash and changes nothing. A deeper folder such as "C:\Documents and
  // Settings\All Users\Application Data" ends as "C:\Documents and Settings".
  for (int cut = 0; cut < 2; ++cut) {
    const std::size_t slash = expected.rfind('\\');
    if (slash != std::string::npos) expected.resize(slash);
  }
  EXPECT_EQ(expected, profiles);
}

TEST(StoredPathCrcsTest, AnyProgramGivesZeros) {
  const char* cases[] = {"*", "*.exe", "*\\x"};
  for (const char* text : cases) {
    PathCrcSet crcs;
    // The fields start at 7 so that the zeros must have been written by the call. Zeros left over
    // from construction would prove nothing.
    crcs.LongCrc = crcs.ShortCrc = crcs.LongLen = crcs.ShortLen = 7;
    ASSERT_EQ(1, kov::StoredPathCrcs(text, &crcs)) << text;
    // The OR of the four fields is zero only if each of them is zero.
    EXPECT_EQ(0u, crcs.LongCrc | crcs.ShortCrc | crcs.LongLen | crcs.ShortLen) << text;
  }
  PathCrcSet crcs;
  EXPECT_EQ(0, kov::StoredPathCrcs(nullptr, &crcs));
  // A "*" that is not the first character is hashed.
  ASSERT_EQ(1, kov::StoredPathCrcs("C:\\*", &crcs));
  EXPECT_EQ(NameCrc(std::string("C:\\*")), crcs.LongCrc);
}

TEST(StoredPathCrcsTest, MemoGivesTheSameResultsAsAskingEachTime) {
  kov_test::TempDir dir;
  const std::string file = dir.File("A Rather Long Program Name.exe");
  ASSERT_TRUE(kov_test::WriteFileText(file, "x"));
  // The order matters: the same file is asked for on an empty memo, after the "*" entry, and once
  // more after its upper-cased spelling. A memo that returned the previous answer or mixed up its
  // entries would differ from the direct call in one of these rounds.
  const std::string texts[] = {file, "*", file, "C:\\missing\\x.exe", Upper(file), file};
  kov::PathCrcMemo memo;
  for (const auto& text : texts) {
    PathCrcSet direct, remembered, key_direct, key_remembered;
    ASSERT_EQ(1, kov::StoredPathCrcs(text.c_str(), &direct));
    ASSERT_EQ(1, memo.StoredPathCrcs(text.c_str(), &remembered));
    EXPECT_EQ(direct.LongCrc, remembered.LongCrc) << text;
    EXPECT_EQ(direct.ShortCrc, remembered.ShortCrc) << text;
    EXPECT_EQ(direct.LongLen, remembered.LongLen) << text;
    EXPECT_EQ(direct.ShortLen, remembered.ShortLen) << text;
    // The key lookup has no "any program" meaning: for "*" it must give the CRC of that character,
    // where StoredPathCrcs gives zeros. One memo serves both lookups with the same texts, so it
    // has to keep the two kinds of answer apart.
    ASSERT_EQ(1, kov::PathCrcs(text.c_str(), &key_direct));
    ASSERT_EQ(1, memo.StoredKeyCrcs(text.c_str(), &key_remembered));
    EXPECT_EQ(key_direct.LongCrc, key_remembered.LongCrc) << text;
    EXPECT_EQ(key_direct.ShortCrc, key_remembered.ShortCrc) << text;
  }
}

}  // namespace
