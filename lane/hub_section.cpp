// CommHub.dll between two 32-bit processes: this lane and its peer (the same
// program running LaneHubPeer.DISABLED_AnswersTheLane, started by the lane
// script). Every operation a hub client has is called through the library
// as the suite's programs call it, in both directions.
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

// Compares the name exactly, case included, and sets the caller's bool without ever clearing it.
// One match among the enumerated clients is therefore enough, whatever names come after it. The
// return value is 1 for a match and a miss alike.
int __stdcall FindPeer(const char* name, void* context) {
  if (name && std::string(name) == kPeerClient) *static_cast<bool*>(context) = true;
  return 1;
}

// The lane's own client, joined with a sink that keeps what arrives.
class LaneHubClient {
 public:
  LaneHubClient() : library_(::LoadLibraryA(kov::kHubLibrary)) {
    // Without the export nothing is joined: `joined_` stays 0 and `object_` null, which the test
    // checks before it uses the client.
    auto create = kov::GetExport<kov::CreateCommunicationObjectFn>(library_.Get(), kov::kHubFactoryExport);
    if (create) joined_ = create(&object_, &log_, kLaneClient, 1);
  }
  ~LaneHubClient() {
    if (object_) object_->Release();
  }
  int joined() const { return joined_; }
  kov::ICommObject* object() { return object_; }
  HubMessageLog& log() { return log_; }

 private:
  // Members are destroyed in reverse order, after the destructor body has released the hub object.
  // The sink therefore outlives the object that calls it, and the library is unloaded last.
  kov::ScopedLibrary library_;
  HubMessageLog log_;
  kov::ICommObject* object_ = nullptr;
  int joined_ = 0;
};

TEST(LaneHub, TalksWithASecondProcess) {
  LaneHubClient lane;
  ASSERT_EQ(kov::kHubJoined, lane.joined());
  kov::ICommObject* hub = lane.object();
  ASSERT_NE(nullptr, hub);
  EXPECT_NE(0, hub->IsConnected());

  bool peer_listed = false;
  // The peer may start later than the lane, so the list is read again until its name shows up;
  // sending earlier could find no such client.
  ASSERT_TRUE(WaitUntil(
      [&] {
        hub->EnumClients(&FindPeer, &peer_listed);
        return peer_listed;
      },
      WaitLimitMs()))
      << "the peer (" << kPeerClient << ") never joined the hub; the lane script starts it";

  const std::string question = "how far is the peer?";
  EXPECT_EQ(AnswerFor(question),
            hub->SendToConnection(kAsk, question.data(), static_cast<int>(question.size()), kPeerClient))
      << "the peer's sink answers a send";

  struct Echo {
    const char* name;
    unsigned message;
    std::string data;
  } echoes[] = {
      {"PostToConnection", kPostedEcho, std::string("posted\0with a zero", 17)},
      {"SendToProgram", kProgramEcho, "sent to the program, case aside"},
  };
  // The order matters: the peer waits for kPostedEcho first and kProgramEcho second. The replies
  // come back as 5302 and 5304, so an echo can't be mistaken for the message that caused it.
  for (const Echo& echo : echoes) {
    const int length = static_cast<int>(echo.data.size());
    if (echo.message == kPostedEcho) {
      EXPECT_EQ(1, hub->PostToConnection(kPeerClient, echo.message, echo.data.data(), length)) << echo.name;
    } else {
      // The name differs from kPeerClient only in case, so delivery here shows that SendToProgram
      // ignores case.
      EXPECT_EQ(kov::kHubSent, hub->SendToProgram("i686lane.PEER", echo.message, echo.data.data(), length))
          << echo.name;
    }
    std::string back;
    EXPECT_TRUE(lane.log().Take(echo.message + kEchoOffset, &back, WaitLimitMs()))
        << echo.name << ": no echo";
    EXPECT_EQ(echo.data, back) << echo.name;
  }

  EXPECT_EQ(kov::kHubNoSuchClient, hub->SendToProgram("I686Lane.Nobody", kAsk, nullptr, 0));
  // This goes last because the peer releases its hub object once it has taken kQuit.
  EXPECT_EQ(kov::kHubSent, hub->SendToProgram(kPeerClient, kQuit, nullptr, 0));
}

}  // namespace
}  // namespace lane
