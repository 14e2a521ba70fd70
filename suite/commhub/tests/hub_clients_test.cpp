// Joining, leaving and the list of clients.
#include <gtest/gtest.h>

#include "hub_test_support.h"

namespace {

using hub_test::ChildProcess;
using hub_test::RecordingSink;

// Each row opens a client of its own, declared inside the loop so that it is gone before the next
// row. The second row relies on this: it reuses the name HubTest.Open without a sink and expects
// to find nobody listed under it, so an object kept from the first row would make it fail.
TEST(HubClients, OpenResults) {
  const std::string folder = hub_test::BinFolder();
  RecordingSink sink;
  struct Case {
    const char* what;
    std::string folder;
    const char* name;
    kov::IHubSink* sink;
    int result;
  } cases[] = {
      {"folder and sink", folder, "HubTest.Open", &sink, kov::kHubJoined},
      {"folder with backslash, no sink", folder + "\\", "HubTest.Open", nullptr, kov::kHubJoined},
      {"bare library name", "", "HubTest.Open", &sink, kov::kHubJoined},
      {"empty name", folder, "", &sink, 0},
      {"name with ';'", folder, "HubTest;Open", &sink, 0},
      {"null name", folder, nullptr, &sink, 0},
      {"folder without the hub", folder + "\\no such folder", "HubTest.Open", &sink, 0},
  };
  for (const Case& c : cases) {
    kov::HubClient hub;
    EXPECT_EQ(c.result, hub.Open(c.folder.c_str(), c.name, c.sink)) << c.what;
    EXPECT_EQ(c.result != 0, hub.IsOpen()) << c.what;
    EXPECT_EQ(c.result != 0 ? 1 : 0, hub.IsConnected()) << c.what;
    // Joining and being listed are separate outcomes: the row with a null sink is connected, yet
    // must not appear in the table.
    EXPECT_EQ(c.result != 0 && c.sink != nullptr, hub_test::IsListed(hub, "HubTest.Open")) << c.what;
  }
}

// A null folder and an empty one both give the bare file name, and a backslash is added only where
// the folder lacks one.
TEST(HubClients, LibraryPath) {
  struct Case {
    const char* folder;
    const char* path;
  } cases[] = {
      {nullptr, "CommHub.dll"},
      {"", "CommHub.dll"},
      {"C:\\Kov", "C:\\Kov\\CommHub.dll"},
      {"C:\\Kov\\", "C:\\Kov\\CommHub.dll"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.path, kov::HubClient::LibraryPath(c.folder)) << (c.folder ? c.folder : "(null)");
  }
}

TEST(HubClients, ClientThatLeavesIsNoLongerListed) {
  const std::string folder = hub_test::BinFolder();
  RecordingSink sink;
  kov::HubClient watcher, leaver;
  ASSERT_EQ(kov::kHubJoined, watcher.Open(folder.c_str(), "HubTest.Watcher", nullptr));
  ASSERT_EQ(kov::kHubJoined, leaver.Open(folder.c_str(), "HubTest.Leaver", &sink));
  // The lower-case spelling must find the client too, as names are matched without regard to case.
  EXPECT_TRUE(hub_test::IsListed(watcher, "hubtest.leaver"));
  EXPECT_FALSE(hub_test::IsListed(watcher, "HubTest.Watcher")) << "a client without a sink is not listed";
  leaver.Close();
  EXPECT_EQ(0, leaver.IsConnected());
  EXPECT_FALSE(hub_test::IsListed(watcher, "HubTest.Leaver"));
  // The "no such client" result shows that the entry itself is gone. An entry left behind with a
  // dead pipe would give kHubNotSent instead, as in the next test.
  EXPECT_EQ(kov::kHubNoSuchClient, watcher.SendToProgram("HubTest.Leaver", 1, nullptr, 0));
}

// A killed process cannot take its own entry out of the table, so the entry stays until another
// client notices. Each row lets a different call be the first to notice.
TEST(HubClients, ClientWhoseProcessDiedIsNoLongerListed) {
  kov::HubClient hub;
  ASSERT_EQ(kov::kHubJoined, hub.Open(hub_test::BinFolder().c_str(), "HubTest.Survivor", nullptr));
  struct Case {
    const char* what;
    bool enumerate_first;
    int first_send;  // what a send finds before the hub has noticed
  } cases[] = {
      {"noticed by the enumeration", true, kov::kHubNoSuchClient},
      {"noticed by a send", false, kov::kHubNotSent},
  };
  for (const Case& c : cases) {
    ChildProcess doomed;
    ASSERT_TRUE(doomed.Start("HubMonitor.exe", "HubTest.Doomed")) << c.what;
    // The child joins in its own time. Killed before it was listed, it would leave no entry, and
    // the second row's send would find no such client rather than a dead pipe.
    ASSERT_TRUE(hub_test::WaitForListed(hub, "HubTest.Doomed")) << c.what;
    doomed.Kill();
    if (c.enumerate_first) {
      EXPECT_FALSE(hub_test::IsListed(hub, "HubTest.Doomed")) << c.what;
    }
    EXPECT_EQ(c.first_send, hub.SendToProgram("HubTest.Doomed", 1, nullptr, 0)) << c.what;
    // The failed send above has struck the dead entry, so the same send now finds nobody.
    EXPECT_EQ(kov::kHubNoSuchClient, hub.SendToProgram("HubTest.Doomed", 1, nullptr, 0)) << c.what;
    EXPECT_FALSE(hub_test::IsListed(hub, "HubTest.Doomed")) << c.what;
  }
}

// Each call reports a missing target in its own way: a result code, -1 in place of the sink's
// answer, or a count of 0 clients reached.
TEST(HubClients, NobodyOfThatName) {
  kov::HubClient hub;
  ASSERT_EQ(kov::kHubJoined, hub.Open(hub_test::BinFolder().c_str(), "HubTest.Lonely", nullptr));
  EXPECT_EQ(kov::kHubNoSuchClient, hub.SendToProgram("HubTest.Nobody", kov::kMsgStopService, nullptr, 0));
  EXPECT_EQ(-1, hub.SendToConnection(kov::kMsgStopService, nullptr, 0, "HubTest.Nobody"));
  EXPECT_EQ(0, hub.PostToConnection("HubTest.Nobody;HubTest.NobodyElse", kov::kMsgStopService, nullptr, 0));
}

// Counts first, then compares: the first call makes 1 and returns 1 to go on, the second makes 2
// and returns 0 to stop.
int __stdcall StopAtSecond(const char*, void* context) { return ++*static_cast<int*>(context) < 2; }

TEST(HubClients, EnumerationStopsWhenTheFilterSaysSo) {
  const std::string folder = hub_test::BinFolder();
  RecordingSink sink;
  kov::HubClient a, b, c;
  ASSERT_EQ(kov::kHubJoined, a.Open(folder.c_str(), "HubTest.E1", &sink));
  ASSERT_EQ(kov::kHubJoined, b.Open(folder.c_str(), "HubTest.E2", &sink));
  ASSERT_EQ(kov::kHubJoined, c.Open(folder.c_str(), "HubTest.E3", &sink));
  int all = a.EnumClients(nullptr, nullptr);
  // At least three, not exactly three, because the table is shared and clients of other programs
  // may be listed as well.
  EXPECT_GE(all, 3);
  int seen = 0;
  // The client at which the filter stops is included in the count.
  EXPECT_EQ(2, a.EnumClients(StopAtSecond, &seen));
  EXPECT_EQ(2, seen);
}

TEST(HubClients, PostReachesEachListedName) {
  const std::string folder = hub_test::BinFolder();
  RecordingSink sink_a, sink_b, sink_c;
  kov::HubClient a, b, c;
  ASSERT_EQ(kov::kHubJoined, a.Open(folder.c_str(), "HubTest.P1", &sink_a));
  ASSERT_EQ(kov::kHubJoined, b.Open(folder.c_str(), "HubTest.P2", &sink_b));
  ASSERT_EQ(kov::kHubJoined, c.Open(folder.c_str(), "HubTest.P3", &sink_c));
  // Five pieces, two deliveries: the empty piece and the unknown name are skipped, and the second
  // HubTest.P2 is the first one again in another case.
  EXPECT_EQ(2, a.PostToConnection("hubtest.p2;;HubTest.P3;HubTest.P2;HubTest.Nobody", 219, "x", 1));
  ASSERT_TRUE(sink_b.WaitFor(1));
  ASSERT_TRUE(sink_c.WaitFor(1));
  // This send also acts as a barrier. Messages reach the sink in order of arrival, so once its
  // answer is back, a duplicate post would already have been recorded, and the count of 2 below is
  // the post plus this send.
  EXPECT_EQ(0, a.SendToConnection(5, nullptr, 0, "HubTest.P2")) << "the answer of the recording sink";
  EXPECT_EQ(2u, sink_b.Messages().size()) << "a name listed twice takes the post once";
  EXPECT_TRUE(sink_a.Messages().empty());
}

}  // namespace
