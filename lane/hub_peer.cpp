// The lane's hub peer: a second 32-bit process that the lane script starts
// beside the lane (--gtest_also_run_disabled_tests
// --gtest_filter=LaneHubPeer.*). It answers the lane's send, sends posted
// messages back to the lane, and leaves when the lane says so.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "hub_lane_messages.h"
#include "hub_message_log.h"
#include "kov/commhub.h"
#include "kov/library_export.h"
#include "kov/win_handles.h"
#include "lane_wait.h"

namespace lane {
namespace {

class PeerSink final : public HubMessageLog {
 protected:
  int Answer(unsigned message, const std::string& data) override {
    return message == kAsk ? AnswerFor(data) : 0;
  }
};

TEST(LaneHubPeer, DISABLED_AnswersTheLane) {
  kov::ScopedLibrary library(::LoadLibraryA(kov::kHubLibrary));
  auto create = kov::GetExport<kov::CreateCommunicationObjectFn>(library.Get(), kov::kHubFactoryExport);
  ASSERT_TRUE(create);
  PeerSink sink;
  kov::ICommObject* hub = nullptr;
  ASSERT_EQ(kov::kHubJoined, create(&hub, &sink, kPeerClient, 1));
  ASSERT_NE(nullptr, hub);

  // The lane starts as slowly as the peer and runs other sections too.
  const DWORD limit = 3 * WaitLimitMs();
  std::string data;
  std::string ask;
  EXPECT_TRUE(sink.Take(kAsk, &ask, limit)) << "the lane never sent";
  for (unsigned message : {kPostedEcho, kProgramEcho}) {
    if (!sink.Take(message, &data, limit)) {
      ADD_FAILURE() << "message " << message << " never came";
      continue;
    }
    EXPECT_EQ(kov::kHubSent, hub->SendToProgram(kLaneClient, message + kEchoOffset, data.data(),
                                                static_cast<int>(data.size())));
  }
  EXPECT_TRUE(sink.Take(kQuit, &data, limit)) << "the lane never said it was done";
  hub->Release();
}

}  // namespace
}  // namespace lane
