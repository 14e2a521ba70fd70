// The plug-in's text rules: which documents and Office instances are
// scanned, how an object path is split for the log, and Scan's answer.
#include <gtest/gtest.h>

#include "scan_rules.h"

namespace {

// The excluded name is compared without regard to case and must be the whole file name:
// "mynormal.dot" and "normal.dotx" are still scanned. A path without a backslash is refused
// whatever its name, and null is a permitted input that gives false.
TEST(ScanRules, DocumentsThatAreNeverScanned) {
  const struct {
    const wchar_t* path;
    bool scanned;
  } cases[] = {
      {L"C:\\docs\\a.doc", true},
      {L"C:\\templates\\Normal.dot", false},
      {L"C:\\templates\\NORMAL.DOT", false},
      {L"C:\\templates\\normal.Dot", false},
      {L"C:\\templates\\normal.dotx", true},
      {L"C:\\templates\\mynormal.dot", true},
      {L"Normal.dot", false},
      {L"a.doc", false},  // no backslash
      {L"", false},
      {nullptr, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.scanned, kov::IsScannableDocument(c.path)) << (c.path ? c.path : L"(null)");
}

// The switch counts only at the very end of the command line, in either case and with "/" or "-".
// A trailing space, a further switch or one extra letter makes the answer false. The "-" inside
// "C:\x-y" must not be mistaken for the start of the switch.
TEST(ScanRules, EmbeddedOfficeInstances) {
  const struct {
    const char* command_line;
    bool embedded;
  } cases[] = {
      {"\"C:\\Office\\WINWORD.EXE\" /Embedding", true},
      {"\"C:\\Office\\WINWORD.EXE\" -Embedding", true},
      {"WINWORD.EXE /embedding", true},
      {"WINWORD.EXE /Embedding /n", false},
      {"WINWORD.EXE /Embedding ", false},
      {"WINWORD.EXE /Embeddings", false},
      {"WINWORD.EXE C:\\docs\\a.doc", false},
      {"C:\\x-y\\WINWORD.EXE /Embedding", true},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.embedded, kov::IsEmbeddedInstance(c.command_line)) << c.command_line;
}

// The split is at the last backslash before a ">>", so the path inside an archive stays with the
// file name; a ">>" at position 0 does not count as such a mark. At least two characters must
// follow the backslash: "C:\docs\ab" is split, while "C:\docs\a" goes whole into file_name with an
// empty folder.
TEST(ScanRules, ObjectPathSplitForTheLog) {
  const struct {
    const char* object;
    const char* folder;
    const char* file_name;
  } cases[] = {
      {"C:\\docs\\a.doc", "C:\\docs", "a.doc"},
      {"C:\\docs\\pack.zip>>in\\eicar.com", "C:\\docs", "pack.zip>>in\\eicar.com"},
      {"C:\\docs\\pack.zip>>eicar.com", "C:\\docs", "pack.zip>>eicar.com"},
      {">>C:\\docs\\a.doc", ">>C:\\docs", "a.doc"},
      {"a.doc", "", "a.doc"},
      {"\\a.doc", "", "\\a.doc"},          // backslash at position 0
      {"C:\\docs\\a", "", "C:\\docs\\a"},  // too close to the end
      {"C:\\docs\\ab", "C:\\docs", "ab"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    // The "?" start values show that both outputs are written, even where an empty text is
    // expected.
    std::string folder = "?", file_name = "?";
    kov::SplitObjectPath(c.object, &folder, &file_name);
    EXPECT_EQ(c.folder, folder) << c.object;
    EXPECT_EQ(c.file_name, file_name) << c.object;
  }
}

// S_FALSE is a success code in COM, so SUCCEEDED() accepts it just like S_OK. The exact values are
// therefore compared, to keep "removed" (3 and 5) apart from "nothing found" (0).
TEST(ScanRules, ScanAnswerOfTheLastResultKind) {
  const struct {
    unsigned kind;
    HRESULT answer;
  } cases[] = {{0, S_OK},   {3, S_FALSE}, {5, S_FALSE}, {2, E_FAIL},
               {4, E_FAIL}, {6, E_FAIL},  {15, E_FAIL}, {16, E_FAIL}};
  for (const auto& c : cases) EXPECT_EQ(c.answer, kov::ScanResultOfKind(c.kind)) << "kind " << c.kind;
}

// The name is searched for anywhere in the list, ignoring case, and not as a whole entry between
// "|" marks: "MSOFFICE" matches because it contains "office", while "Offic" is too short.
TEST(ScanRules, SwitchedOffListNamingOffice) {
  const struct {
    const char* list;
    bool names_office;
  } cases[] = {{"Office", true}, {"Notes|office", true}, {"MSOFFICE", true}, {"Notes", false},
               {"", false},      {"Offic", false}};
  for (const auto& c : cases) EXPECT_EQ(c.names_office, kov::NamesOffice(c.list)) << c.list;
}

}  // namespace
