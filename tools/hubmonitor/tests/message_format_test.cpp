/*
 * Checks the exact lines DescribeMessage produces. A table covers short inputs: none, words, texts
 * and zero tails on both sides of the folding limit. A second test uses 300 bytes to compare the
 * cut line with the full one.
 */
#include "message_format.h"

#include <gtest/gtest.h>

namespace {

TEST(DescribeMessage, Cases) {
  struct Case {
    const char* what;
    unsigned message;
    // Data with zeros inside or at the end is built with an explicit length, since a plain literal
    // would stop at the first zero.
    std::string data;
    bool null_data;
    bool full;
    std::string line;
  } cases[] = {
      {"no data", 110, "", true, false, "message 110, 0 bytes"},
      {"two words", 219, std::string("\x20\0\0\0\x20\0\0\0", 8), false, false,
       "message 219, 8 bytes: hex 20 00 00 00 20 00 00 00 | text  ... "},
      {"text with its terminator", 200, std::string("Skin\0", 5), false, false,
       "message 200, 5 bytes: hex 53 6b 69 6e 00 | text Skin"},
      {"bytes outside ASCII", 7, "\x01\xff~", false, false, "message 7, 3 bytes: hex 01 ff 7e | text ..~"},
      {"padded path", 505, std::string("\x01\0\0\0C:\\a", 8) + std::string(10, '\0'), false, false,
       "message 505, 18 bytes: hex 01 00 00 00 43 3a 5c 61 +10 zero bytes | text ....C:\\a"},
      {"all zeros", 9, std::string(8, '\0'), false, false, "message 9, 8 bytes: hex +8 zero bytes | text "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.line, kov::hubtools::DescribeMessage(c.message, c.null_data ? nullptr : c.data.data(),
                                                     static_cast<int>(c.data.size()), c.full))
        << c.what;
  }
}

TEST(DescribeMessage, LongDataIsCutUnlessFull) {
  const std::string data(300, 'A');
  std::string hex;
  // 'A' is byte 0x41, so the cut line must hold " 41" 264 times; the other 36 bytes show only as
  // "...".
  for (int i = 0; i < kov::hubtools::kShownBytes; ++i) hex += " 41";
  EXPECT_EQ("message 1, 300 bytes: hex" + hex + " ... | text " +
                std::string(kov::hubtools::kShownBytes, 'A') + "...",
            kov::hubtools::DescribeMessage(1, data.data(), 300, false));
  std::string full = kov::hubtools::DescribeMessage(1, data.data(), 300, true);
  EXPECT_EQ(std::string::npos, full.find("..."));
  // The text is the last part of the line, so this comparison also proves that nothing follows it.
  EXPECT_EQ("| text " + data, full.substr(full.find("| text ")));
}

}  // namespace
