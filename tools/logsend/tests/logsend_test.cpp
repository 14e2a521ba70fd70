/*
 * Runs ParseSendOptions over a table of argument lists. An accepted list must give the expected
 * value in every compared field; a refused one must return false and leave a message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "send_options.h"

namespace {

TEST(SendOptions, CommandLines) {
  static const struct {
    std::vector<std::string> args;
    // When false, the remaining columns are not compared and merely fill the row.
    bool ok;
    unsigned level, category, output;
    const char* file;
    unsigned wait;
    const char* text;
  } cases[] = {
      {{"hello", "world"}, true, 64, 1, 0, "", 0, "hello world"},
      {{"-l", "8", "-c", "0x80000000", "-o", "5", "-f", "C:\\a.log", "-w", "30", "x"},
       true,
       8,
       0x80000000u,
       5,
       "C:\\a.log",
       30,
       "x"},
      {{"-l", "0X40", "--", "-l", "is text"}, true, 64, 1, 0, "", 0, "-l is text"},
      {{"-"}, true, 64, 1, 0, "", 0, "-"},
      {{}, false, 0, 0, 0, "", 0, ""},
      {{"-l", "8"}, false, 0, 0, 0, "", 0, ""},
      {{"-l", "x", "t"}, false, 0, 0, 0, "", 0, ""},
      {{"-l", "-1", "t"}, false, 0, 0, 0, "", 0, ""},
      {{"-c", "0x100000000", "t"}, false, 0, 0, 0, "", 0, ""},
      {{"-f"}, false, 0, 0, 0, "", 0, ""},
      {{"-z", "t"}, false, 0, 0, 0, "", 0, ""},
  };
  for (const auto& c : cases) {
    // The brackets show where each argument begins and ends: {"--", "is text"} becomes [--][is
    // text].
    std::string joined;
    for (const auto& a : c.args) joined += "[" + a + "]";
    SCOPED_TRACE("arguments " + joined);
    kov_logsend::SendOptions options;
    std::string error;
    // A wrong return value ends the whole test, so later rows do not run; the field checks below
    // let the loop go on.
    ASSERT_EQ(kov_logsend::ParseSendOptions(c.args, &options, &error), c.ok);
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(options.level, c.level);
    EXPECT_EQ(options.category, c.category);
    EXPECT_EQ(options.output_override, c.output);
    EXPECT_EQ(options.file_override, c.file);
    EXPECT_EQ(options.wait_viewer_s, c.wait);
    EXPECT_EQ(options.text, c.text);
  }
}

}  // namespace
