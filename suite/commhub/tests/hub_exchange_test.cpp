// Messages between processes: the hub tools run as the other process.
#include <gtest/gtest.h>

#include <cstring>

#include "hub_test_support.h"

namespace {

using hub_test::ChildProcess;
using hub_test::OutputFile;
using hub_test::RecordingSink;

// The bytes are taken as they lie in memory, low byte first: Words(0x20, 0x20) gives 20 00 00 00
// 20 00 00 00, as the hex text below expects. The explicit length keeps the zero bytes, at which a
// plain C string would end.
std::string Words(uint32_t a, uint32_t b) {
  uint32_t words[2] = {a, b};
  return std::string(reinterpret_cast<const char*>(words), sizeof(words));
}

TEST(HubExchange, TwoProcessesExchangeMessagesBothWays) {
  // Declared before the client and so destroyed after it, because the hub calls the sink from a
  // thread of its own.
  RecordingSink sink;
  kov::HubClient hub;
  ASSERT_EQ(kov::kHubJoined, hub.Open(hub_test::BinFolder().c_str(), "HubTest.Here", &sink));

  // To the other process: a synchronous send gets the peer's answer, then a
  // send by program name (case-insensitive) and a posted text.
  OutputFile out;
  ChildProcess peer;
  // The count of 3 matches the three messages that follow, and 7 is the answer the first of them
  // expects back.
  ASSERT_TRUE(peer.Start("HubMonitor.exe", "HubTest.Peer --count 3 --answer 7 --out \"" + out.Path() + "\""));
  // Start returns once the process exists, which can be before it has joined; a send made then
  // could find no such client.
  ASSERT_TRUE(hub_test::WaitForListed(hub, "HubTest.Peer"));
  // Zeroed first, so the unused end of host_path adds no text after the path. The leading word 1
  // shows up as four dots.
  kov::ScanNotice notice{};
  notice.one = 1;
  std::strcpy(notice.host_path, "C:\\Notes\\nlnotes.exe");
  EXPECT_EQ(7, hub.SendToConnection(kov::kMsgScanStart, &notice, sizeof(notice), "HubTest.Peer"));
  std::string words = Words(0x20, 0x20);
  EXPECT_EQ(kov::kHubSent, hub.SendToProgram("HUBTEST.PEER", kov::kMsgRulesChanged, words.data(), 8));
  // The text form counts the closing zero: 13 characters arrive as the 14 bytes checked below.
  EXPECT_EQ(1,
            hub.PostToConnection("hubtest.peer", kov::kMsgSuiteNotice, "SettingChange", kov::kHubTextLength));
  EXPECT_EQ(0u, peer.Wait());
  std::string text = out.Text();
  EXPECT_NE(std::string::npos, text.find("message 505, 264 bytes: hex 01 00 00 00 43 3a 5c")) << text;
  EXPECT_NE(std::string::npos, text.find("| text ....C:\\Notes\\nlnotes.exe\r\n")) << text;
  EXPECT_NE(std::string::npos, text.find("message 219, 8 bytes: hex 20 00 00 00 20 00 00 00 |")) << text;
  EXPECT_NE(std::string::npos, text.find("message 200, 14 bytes: hex 53 65")) << text;
  EXPECT_NE(std::string::npos, text.find("| text SettingChange\r\n")) << text;
  EXPECT_TRUE(hub_test::WaitForListed(hub, "HubTest.Peer", false)) << "the peer left when it ended";

  // From the other process to this one: the sink runs on a thread of the hub.
  ChildProcess sender;
  ASSERT_TRUE(sender.Start("HubSend.exe", "--from HubTest.Sender hubtest.here 219 --words 0x40 0x40"));
  EXPECT_EQ(0u, sender.Wait());
  // The sender's end does not prove that the sink has run, so the arrival is waited for
  // separately.
  ASSERT_TRUE(sink.WaitFor(1));
  std::vector<hub_test::Received> got = sink.Messages();
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(219u, got[0].message);
  EXPECT_EQ(Words(0x40, 0x40), got[0].data);
  EXPECT_NE(GetCurrentThreadId(), got[0].thread_id);
}

TEST(HubExchange, PostsFromOneSenderArriveInOrder) {
  RecordingSink sink;
  kov::HubClient receiver, sender;
  ASSERT_EQ(kov::kHubJoined, receiver.Open(hub_test::BinFolder().c_str(), "HubTest.Ordered", &sink));
  ASSERT_EQ(kov::kHubJoined, sender.Open(hub_test::BinFolder().c_str(), "HubTest.Poster", nullptr));
  // Each message number carries its position, 1000 to 1039, so a swapped or lost post shows as a
  // mismatch at its index.
  const unsigned kCount = 40;
  for (unsigned i = 0; i < kCount; ++i) {
    ASSERT_EQ(1, sender.PostToConnection("HubTest.Ordered", 1000 + i, &i, sizeof(i))) << "post " << i;
  }
  ASSERT_TRUE(sink.WaitFor(kCount));
  std::vector<hub_test::Received> got = sink.Messages();
  for (unsigned i = 0; i < kCount; ++i) EXPECT_EQ(1000 + i, got[i].message) << "position " << i;
}

TEST(HubExchange, BroadcastReachesEveryOtherClient) {
  const std::string folder = hub_test::BinFolder();
  RecordingSink sender_sink, sink_a, sink_b;
  kov::HubClient sender, a, b;
  ASSERT_EQ(kov::kHubJoined, sender.Open(folder.c_str(), "HubTest.Broadcaster", &sender_sink));
  ASSERT_EQ(kov::kHubJoined, a.Open(folder.c_str(), "HubTest.A", &sink_a));
  ASSERT_EQ(kov::kHubJoined, b.Open(folder.c_str(), "HubTest.B", &sink_b));
  OutputFile out;
  ChildProcess peer;
  ASSERT_TRUE(peer.Start("HubMonitor.exe", "HubTest.OtherProcess --count 1 --out \"" + out.Path() + "\""));
  // The other process has to be listed before the broadcast, or it could miss the message and wait
  // for its one message in vain.
  ASSERT_TRUE(hub_test::WaitForListed(sender, "HubTest.OtherProcess"));

  std::string words = Words(8, 8);
  EXPECT_EQ(kov::kHubSent, sender.SendToProgram("*", kov::kMsgRulesChanged, words.data(), 8));
  ASSERT_TRUE(sink_a.WaitFor(1));
  ASSERT_TRUE(sink_b.WaitFor(1));
  EXPECT_EQ(0u, peer.Wait());
  EXPECT_NE(std::string::npos, out.Text().find("message 219, 8 bytes: hex 08 00 00 00 08 00 00 00"))
      << out.Text();
  // Pointers, because a sink holds a mutex and cannot be copied into the list.
  for (RecordingSink* sink : {&sink_a, &sink_b}) {
    std::vector<hub_test::Received> got = sink->Messages();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(219u, got[0].message);
    EXPECT_EQ(words, got[0].data);
  }
  // A second broadcast, behind which the sender's own sink would show up.
  EXPECT_EQ(kov::kHubSent, sender.SendToProgram("*", 1, nullptr, 0));
  ASSERT_TRUE(sink_a.WaitFor(2));
  EXPECT_TRUE(sender_sink.Messages().empty()) << "the broadcaster does not hear itself";
}

}  // namespace
