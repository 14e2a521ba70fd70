// VNXML.DLL as its callers use it: loaded by name, GetDLLObject(4353), then
// the document walked through the XMLTree.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "kov/win_handles.h"
#include "kov/xml_tree.h"
#include "kov_test/temp_dir.h"

namespace {

// Gives each test its own folder, library handle and XMLTree. SetUp stops at the first missing
// piece, and gtest still calls TearDown then, which is why tree_ starts as null and is checked
// before its release.
class XmlTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library_.Reset(LoadLibraryA(kov::kXmlReaderLibrary));
    ASSERT_TRUE(library_) << "VNXML.DLL beside the test";
    auto get = reinterpret_cast<kov::XmlGetDLLObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(library_.Get(), "GetDLLObject")));
    ASSERT_NE(get, nullptr);
    // One below kXmlTreeObject (4353), so a near miss must be refused as well.
    EXPECT_EQ(get(4352), nullptr) << "another object id";
    tree_ = get(kov::kXmlTreeObject);
    ASSERT_NE(tree_, nullptr);
  }
  void TearDown() override {
    // Must happen before library_ is destroyed: the code of Release lies in the DLL. Members are
    // destroyed after TearDown, which gives that order.
    if (tree_) tree_->Release();
  }
  // Writes `text` to the same doc.xml each time and returns LoadFile's result, non-zero for
  // success. The write is checked with EXPECT because gtest's ASSERT macros need a function
  // returning void.
  int Load(const std::string& text) {
    std::string path = dir_.File("doc.xml");
    EXPECT_TRUE(kov_test::WriteFileText(path, text));
    return tree_->LoadFile(path.c_str());
  }

  kov_test::TempDir dir_;
  kov::ScopedLibrary library_;
  kov::XMLTree* tree_ = nullptr;
};

TEST_F(XmlTreeTest, WalksElementsAndAttributesInDocumentOrder) {
  // SUPPORT has three child elements, A, B and A, with loose text before the first and a comment
  // between the last two. Neither the text nor the comment may show up as a node in the walk
  // below.
  ASSERT_NE(Load("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<!-- catalogue -->\n"
                 "<SOFTLIST>\n"
                 "  <XmlInfo VersionNo=\"17\"/>\n"
                 "  <SUPPORT>text<A SoftName=\"Caf\xC3\xA9\" Id=\"-3\" Mark=\"12abc\" Word=\"x\"/>\n"
                 "    <B/><!-- between --><A Id=\"2\"><C/></A>\n"
                 "  </SUPPORT>\n"
                 "</SOFTLIST>\n"),
            0);
  kov::XmlNode top = tree_->FindChild(tree_->GetRoot(), "SOFTLIST");
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(tree_->FindChild(tree_->GetRoot(), "softlist"), nullptr) << "names compare exactly";
  EXPECT_EQ(tree_->GetIntAttribute(tree_->FindChild(top, "XmlInfo"), "VersionNo"), 17);
  kov::XmlNode support = tree_->FindChild(top, "SUPPORT");
  // A null name asks for the first child element of any name, here the A after the loose text.
  kov::XmlNode first = tree_->FindChild(support, nullptr);
  ASSERT_NE(first, nullptr);
  // The bytes C3 A9 become the single byte E9, which holds only where the process's ANSI code page
  // is 1252.
  EXPECT_STREQ(tree_->GetAttribute(first, "SoftName"), "Caf\xE9") << "UTF-8 text comes out in code page 1252";
  EXPECT_EQ(tree_->GetIntAttribute(first, "Id"), -3);
  EXPECT_EQ(tree_->GetIntAttribute(first, "Mark"), 12) << "leading digits";
  EXPECT_EQ(tree_->GetIntAttribute(first, "Word"), 0);
  EXPECT_EQ(tree_->GetIntAttribute(first, "Missing"), 0);
  EXPECT_STREQ(tree_->GetAttribute(first, "Missing"), "") << "absent attribute: empty, never null";
  // The count is of attributes, not of children: SoftName, Id, Mark and Word.
  EXPECT_EQ(tree_->GetNodeCount(first), 4);

  kov::XmlNode second = tree_->NextSibling(first, 0);
  kov::XmlNode third = tree_->NextSibling(second, 0);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(tree_->GetNodeCount(second), 0);
  EXPECT_EQ(tree_->GetIntAttribute(third, "Id"), 2);
  EXPECT_EQ(tree_->NextSibling(third, 0), nullptr);
  // Two children are named A. The first in document order is returned, as the same pointer that
  // the walk gave.
  EXPECT_EQ(tree_->FindChild(support, "A"), first);
  EXPECT_NE(tree_->FindChild(third, "C"), nullptr);
  EXPECT_EQ(tree_->FindChild(second, nullptr), nullptr) << "an empty element has no children";

  // Null nodes are answered, not followed.
  EXPECT_EQ(tree_->FindChild(nullptr, "A"), nullptr);
  EXPECT_EQ(tree_->NextSibling(nullptr, 0), nullptr);
  EXPECT_STREQ(tree_->GetAttribute(nullptr, "A"), "");
  EXPECT_EQ(tree_->GetIntAttribute(nullptr, "A"), 0);
  EXPECT_EQ(tree_->GetNodeCount(nullptr), 0);
}

TEST_F(XmlTreeTest, DamagedOrForeignFilesFailCleanly) {
  // 200 levels, properly closed, so that depth is the reason for refusal: the parser gives up at
  // the 65th open tag.
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "<a>";
  for (int i = 0; i < 200; ++i) deep += "</a>";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty file", ""},
      {"plain text", "this is not xml"},
      {"binary bytes", std::string("MZ\x90\0\x03\0\0\0\x04\0\0\0\xff\xff", 16)},
      {"cut off in a tag", "<SOFTLIST><SUPPORT><A SoftName=\"x"},
      {"unclosed element", "<SOFTLIST><SUPPORT></SUPPORT>"},
      {"mismatched end tag", "<SOFTLIST><SUPPORT></SOFT></SOFTLIST>"},
      {"two top elements", "<A/><B/>"},
      {"duplicate attribute", "<A x=\"1\" x=\"2\"/>"},
      {"unquoted attribute", "<A x=1/>"},
      {"a DTD with an entity", "<!DOCTYPE A [<!ENTITY e \"eeeeeeeeee\">]><A x=\"&e;\"/>"},
      {"nesting too deep", deep},
      {"only a declaration", "<?xml version=\"1.0\"?>"},
  };
  for (const auto& c : cases) {
    // A good document first, so that a failed load must also drop it.
    ASSERT_NE(Load("<A/>"), 0);
    EXPECT_EQ(Load(c.text), 0) << c.name;
    EXPECT_EQ(tree_->GetRoot(), nullptr) << c.name << ": no document after a failed load";
    // Passes the null root straight on, as a caller that does not check LoadFile's result would.
    EXPECT_EQ(tree_->FindChild(tree_->GetRoot(), nullptr), nullptr) << c.name;
  }
  // The missing file and the folder fail when CreateFileA tries to open them. Empty and null paths
  // are turned away before that.
  EXPECT_EQ(tree_->LoadFile(dir_.File("missing.xml").c_str()), 0);
  EXPECT_EQ(tree_->LoadFile(dir_.Path().c_str()), 0) << "a folder";
  EXPECT_EQ(tree_->LoadFile(""), 0);
  EXPECT_EQ(tree_->LoadFile(nullptr), 0);
}

// Documents made to hurt the reader: each is answered (read or refused)
// promptly (the whole table takes about a second).
TEST_F(XmlTreeTest, HostileDocumentsAreAnsweredCleanly) {
  // nested(2) gives "<a><a></a></a>". The parser compares the number of elements already open with
  // 64: the 64th tag finds 63 and passes, the 65th finds 64 and is refused.
  auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a>";
    for (int i = 0; i < depth; ++i) text += "</a>";
    return text;
  };
  // attributes(2) gives <A a0="1" a1="1"/>. The names differ so that the check for repeated
  // attributes cannot be what refuses the document.
  auto attributes = [](int count) {
    std::string text = "<A";
    for (int i = 0; i < count; ++i) text += " a" + std::to_string(i) + "=\"1\"";
    return text + "/>";
  };
  std::string utf16 = "\xFF\xFE";  // byte order mark, then UTF-16LE
  // A zero byte after each ASCII character makes it a UTF-16LE unit.
  for (char c : std::string("<A x=\"16\"/>")) utf16 += std::string(1, c) + std::string(1, '\0');
  // The spaces alone fill the 16 MB limit exactly, and the two tags put the file 7 bytes over it.
  std::string oversized = "<A>" + std::string(16u * 1024 * 1024, ' ') + "</A>";

  const struct {
    const char* name;
    std::string text;
    bool read;
  } cases[] = {
      {"larger than 16 MB", oversized, false},
      {"UTF-16 with a byte order mark", utf16, true},
      {"invalid UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><A x=\"\xC3\x28\xFF\"/>", false},
      {"an encoding the reader does not know", "<?xml version=\"1.0\" encoding=\"x-unknown-42\"?><A/>",
       false},
      {"64 levels deep", nested(64), true},
      {"65 levels deep", nested(65), false},
      {"256 attributes", attributes(256), true},
      {"257 attributes", attributes(257), false},
      {"100,000 attributes", attributes(100000), false},
  };
  for (const auto& c : cases) {
    // Starts each case from a loaded document, so a null root afterwards shows that the refused
    // load dropped it.
    ASSERT_NE(Load("<A/>"), 0);
    EXPECT_EQ(Load(c.text) != 0, c.read) << c.name;
    EXPECT_EQ(tree_->GetRoot() != nullptr, c.read) << c.name;
  }
  // Loaded again because the table ends with a refused document. Reading 16 back shows that the
  // UTF-16 text was decoded, not merely accepted.
  ASSERT_NE(Load(utf16), 0);
  EXPECT_EQ(tree_->GetIntAttribute(tree_->FindChild(tree_->GetRoot(), "A"), "x"), 16);
}

}  // namespace
