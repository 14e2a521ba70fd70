// What a message may carry: nothing, up to 65535 bytes, or a text (-1).
#include <gtest/gtest.h>

#include "hub_test_support.h"

namespace {

using hub_test::ChildProcess;
using hub_test::RecordingSink;

// Bytes run 3, 10, 17 and so on, wrapping at 256. As 7 is odd, all 256 values occur before the
// pattern repeats, zeros included, so data cut at a 0 or shifted by a few bytes does not compare
// equal.
std::string Pattern(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 + 3);
  return data;
}

// Every row goes out twice, as a send (300) answered with the sink's 5 and as a post (301), since
// both must apply the same length rules.
TEST(HubData, LengthsAndTexts) {
  const std::string folder = hub_test::BinFolder();
  RecordingSink sink(5);
  kov::HubClient receiver, sender;
  ASSERT_EQ(kov::kHubJoined, receiver.Open(folder.c_str(), "HubTest.Data", &sink));
  ASSERT_EQ(kov::kHubJoined, sender.Open(folder.c_str(), "HubTest.DataSender", nullptr));

  const std::string largest = Pattern(65535);
  // Longer than the 65535-byte limit, so as a text it arrives as 65534 characters plus the closing
  // 0.
  const std::string long_text(70000, 'x');
  struct Case {
    const char* what;
    const void* data;
    int length;
    bool delivered;
    std::string received;  // with null data for an empty one
  } cases[] = {
      {"no data", nullptr, 0, true, ""},
      {"data pointer with length 0", "abc", 0, true, ""},
      {"one byte", "\x7f", 1, true, "\x7f"},
      {"65535 bytes", largest.data(), 65535, true, largest},
      {"text", "hello", kov::kHubTextLength, true, std::string("hello", 6)},
      {"empty text", "", kov::kHubTextLength, true, std::string(1, '\0')},
      {"text too long is cut", long_text.c_str(), kov::kHubTextLength, true,
       long_text.substr(0, 65534) + '\0'},
      {"65536 bytes", long_text.data(), 65536, false, ""},
      {"length -2", "abc", -2, false, ""},
      {"null data with a length", nullptr, 5, false, ""},
      {"null text", nullptr, kov::kHubTextLength, false, ""},
  };
  size_t expected_count = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(c.delivered ? 5 : -1, sender.SendToConnection(300, c.data, c.length, "HubTest.Data")) << c.what;
    EXPECT_EQ(c.delivered ? kov::kHubSent : kov::kHubNotSent,
              sender.SendToProgram("HubTest.Data", 301, c.data, c.length))
        << c.what;
    // Refused rows leave expected_count alone, so a message that got through anyway would upset
    // the final count.
    if (!c.delivered) continue;
    expected_count += 2;
    // The sink keeps the messages of earlier rows, so the count is cumulative: after the third row
    // it is 6, and the loop below checks entries 4 and 5.
    ASSERT_TRUE(sink.WaitFor(expected_count)) << c.what;
    std::vector<hub_test::Received> got = sink.Messages();
    for (size_t i = expected_count - 2; i < expected_count; ++i) {
      EXPECT_EQ(c.received, got[i].data) << c.what;
      // Length 0 arrives as a null pointer even if the sender passed a real one, while an empty
      // text arrives as a single 0 byte.
      EXPECT_EQ(c.received.empty(), got[i].null_data) << c.what;
    }
  }
  EXPECT_EQ(expected_count, sink.Messages().size()) << "refused messages never arrive";
}

TEST(HubData, LargestMessageFromAnotherProcess) {
  RecordingSink sink;
  kov::HubClient hub;
  ASSERT_EQ(kov::kHubJoined, hub.Open(hub_test::BinFolder().c_str(), "HubTest.Large", &sink));
  // The text row expects 22 bytes: 21 characters and the closing 0.
  struct Case {
    const char* arguments;
    std::string received;
  } cases[] = {
      {"HubTest.Large 7 --bytes 65535", std::string()},
      {"HubTest.Large 8 --text \"Panel Language Change\"", std::string("Panel Language Change", 22)},
      {"HubTest.Large 9", std::string()},
  };
  std::string counting(65535, '\0');
  // The expected bytes count 0 to 255 over and over, ending with 254 at index 65534.
  for (size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<char>(i & 0xFF);
  cases[0].received = counting;
  size_t count = 0;
  for (const Case& c : cases) {
    ChildProcess sender;
    ASSERT_TRUE(sender.Start("HubSend.exe", c.arguments)) << c.arguments;
    EXPECT_EQ(0u, sender.Wait()) << c.arguments;
    ASSERT_TRUE(sink.WaitFor(++count)) << c.arguments;
    // The last message belongs to this row, because the children run one after another and each
    // row waits for its own message.
    EXPECT_EQ(c.received, sink.Messages().back().data) << c.arguments;
  }
}

}  // namespace
