/*
 * Exercises the text form of a configuration tree in both directions. One test builds a tree in
 * memory, formats it, parses the result and compares the node maps. The other feeds malformed
 * texts to ParseConfigText and checks the exact message, and that a failed parse leaves the target
 * tree as it was.
 */
#include "config_text.h"

#include <gtest/gtest.h>

#include "kov/appmgr.h"

namespace kov {
namespace {

TEST(ConfigText, FormatThenParseGivesTheSameTree) {
  ConfigTree tree;
  ConfigItem& number = tree.nodes[{0x4002, 2}][116];
  number.type = ItemType::kInt;
  // With the top bit set the value is negative as an int32_t, so the round trip has to keep all 32
  // bits.
  number.number = static_cast<int32_t>(0x80000011);
  number.attributes[kAttrFlags] = kAttrLocked;
  ConfigItem& text = tree.nodes[{1, 3}][3];
  text.type = ItemType::kText;
  text.bytes = "quote \" backslash \\ tab\t new\nline \xB2\xE9";
  ConfigItem& wide = tree.nodes[{0x4015, 2}][7];
  wide.type = ItemType::kRaw;
  // The explicit length keeps the embedded zeros: five UTF-16 units and a terminator make 12
  // bytes. The last check expects this raw item in its readable wtext form.
  wide.bytes = std::string("N\0o\0t\0e\0s\0\0\0", 12);
  ConfigItem& raw = tree.nodes[{0x4015, 2}][8];
  raw.type = ItemType::kRaw;
  raw.bytes = std::string("\x00\x01\xFF", 3);
  tree.nodes[{0xFFFFFFFF, 2, 3}][0].attributes[kAttrOrigin] = 7;
  // Indexing alone creates a node without items, which must survive the round trip too.
  tree.nodes[{9}];

  std::string text_form = FormatConfigText(tree);
  ConfigTree parsed;
  std::string error;
  ASSERT_TRUE(ParseConfigText(text_form, &parsed, &error)) << error << "\n" << text_form;
  EXPECT_EQ(tree.nodes, parsed.nodes) << text_form;
  EXPECT_NE(std::string::npos, text_form.find("7 = wtext \"Notes\"")) << text_form;
}

TEST(ConfigText, ErrorsNameTheLineAndChangeNothing) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"1 = int 2\n", "line 1: an item before the first [node]"},
      {"[1]\n\n2 = int x\n", "line 3: integer expected"},
      {"[1 0]\n", "line 1: node ids (not 0) and \"]\" expected"},
      {"[]\n", "line 1: a node has 1 to 64 ids"},
      {"[1]\n[1]\n", "line 2: node given twice"},
      {"[1]\n2 = int 1\n2 = int 2\n", "line 3: item given twice in this node"},
      {"[1]\n2 = text \"open\n", "line 2: quoted text expected"},
      {"[1]\n2 = text \"a\\x00b\"\n", "line 2: a text cannot hold \\x00"},
      {"[1]\n2 = float 1\n", "line 2: type int, text, wtext, raw or none expected"},
      {"[1]\n2 = int 1 extra\n", "line 2: unexpected text after the value"},
      {"[1]\n2 = int 1 @3\n", "line 2: attribute @kind=value expected"},
      {"[1]\n2 = raw 0\n", "line 2: raw bytes are two hexadecimal digits each"},
      {"[1]\n2 = int 0x100000000\n", "line 2: integer expected"},
  };
  for (const Case& c : cases) {
    ConfigTree tree;
    // A node present beforehand shows that a failure neither clears the tree nor adds the nodes
    // parsed before the bad line.
    tree.nodes[{5}];
    std::string error;
    EXPECT_FALSE(ParseConfigText(c.text, &tree, &error)) << c.text;
    EXPECT_EQ(c.error, error) << c.text;
    EXPECT_EQ(1u, tree.nodes.size()) << c.text;
  }
  std::string path = "[";
  for (int i = 0; i < 65; ++i) path += "1 ";
  ConfigTree tree;
  std::string error;
  EXPECT_FALSE(ParseConfigText(path + "]\n", &tree, &error));
  EXPECT_EQ("line 1: a node has 1 to 64 ids", error);
  EXPECT_FALSE(
      ParseConfigText("[1]\n2 = text \"" + std::string(kCfgMaxValueSize, 'a') + "\"\n", &tree, &error));
  EXPECT_EQ("line 2: text too long", error);
}

}  // namespace
}  // namespace kov
