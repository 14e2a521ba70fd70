// What the lane and its hub peer (a second 32-bit process, started by the
// lane script beside the lane) say to each other through CommHub.dll.
#pragma once

#include <string>

namespace lane {

constexpr char kLaneClient[] = "I686Lane.Main";
constexpr char kPeerClient[] = "I686Lane.Peer";

enum LaneMessage : unsigned {
  kAsk = 4301,          // sent to the peer's connection: its sink answers AnswerFor(data)
  kPostedEcho = 4302,   // posted to the peer: it sends the data back as 4302 + kEchoOffset
  kProgramEcho = 4304,  // SendToProgram to the peer: it sends the data back as 4304 + kEchoOffset
  kQuit = 4399,         // the lane is done: the peer leaves the hub
};
constexpr unsigned kEchoOffset = 1000;

// The peer's answer to kAsk: depends on every byte, so a garbled argument
// (a wrong calling convention on the way) shows.
inline int AnswerFor(const std::string& data) {
  int answer = static_cast<int>(data.size());
  for (unsigned char c : data) answer = answer * 31 + c;
  return answer;
}

}  // namespace lane
