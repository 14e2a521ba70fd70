// Sinks that call the hub back: a send to their own client and a Release of
// their own object, both from the hub's thread.
#include <gtest/gtest.h>

#include "hub_test_support.h"

namespace {

// On message 1 sends message 2 to its own client and records the answer.
class EchoSink : public kov::IHubSink {
 public:
  int __stdcall OnHubMessage(unsigned message, const void*, int) override {
    if (message == 1) inner_answer_ = hub->SendToConnection(2, "again", kov::kHubTextLength, "HubTest.Echo");
    seen_ += message;
    return static_cast<int>(message) * 10;
  }
  kov::HubClient* hub = nullptr;
  int inner_answer_ = 0;
  unsigned seen_ = 0;
};

TEST(HubSink, SendsToItsOwnClientFromItsSink) {
  EchoSink sink;
  kov::HubClient hub, sender;
  sink.hub = &hub;
  ASSERT_EQ(kov::kHubJoined, hub.Open(hub_test::BinFolder().c_str(), "HubTest.Echo", &sink));
  ASSERT_EQ(kov::kHubJoined, sender.Open(hub_test::BinFolder().c_str(), "HubTest.EchoSender", nullptr));
  EXPECT_EQ(10, sender.SendToConnection(1, nullptr, 0, "HubTest.Echo"));
  EXPECT_EQ(20, sink.inner_answer_);
  EXPECT_EQ(3u, sink.seen_);
}

// Releases its own communication object when message 100 arrives.
class QuittingSink : public kov::IHubSink {
 public:
  int __stdcall OnHubMessage(unsigned message, const void*, int) override {
    if (message == kov::kMsgStopIdleScan && object) {
      object->Release();
      object = nullptr;
      SetEvent(released.Get());
    }
    return 0;
  }
  kov::ICommObject* object = nullptr;
  kov::ScopedHandle released{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
};

TEST(HubSink, ReleasesItsObjectFromItsSink) {
  kov::ScopedLibrary library(
      LoadLibraryA(kov::HubClient::LibraryPath(hub_test::BinFolder().c_str()).c_str()));
  ASSERT_TRUE(library);
  auto create = reinterpret_cast<kov::CreateCommunicationObjectFn>(
      reinterpret_cast<void*>(GetProcAddress(library.Get(), kov::kHubFactoryExport)));
  ASSERT_NE(nullptr, create);
  QuittingSink sink;
  ASSERT_EQ(kov::kHubJoined, create(&sink.object, &sink, "HubTest.Quitter", 1));

  kov::HubClient sender;
  ASSERT_EQ(kov::kHubJoined, sender.Open(hub_test::BinFolder().c_str(), "HubTest.QuitSender", nullptr));
  EXPECT_EQ(0, sender.SendToConnection(kov::kMsgStopIdleScan, nullptr, 0, "HubTest.Quitter"));
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(sink.released.Get(), hub_test::kWaitMs));
  EXPECT_TRUE(hub_test::WaitForListed(sender, "HubTest.Quitter", false));
  EXPECT_EQ(kov::kHubNoSuchClient, sender.SendToProgram("HubTest.Quitter", 1, nullptr, 0));
  library.Reset();  // the hub's thread keeps the library until it has ended
  Sleep(200);
}

}  // namespace
