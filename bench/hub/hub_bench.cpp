// Round trip of one hub message between two processes. The program starts a
// copy of itself as the peer ("--peer NAME": joins, answers every message,
// ends on message 100) and times the hub's operations against it. For scale
// it also times the least a round trip between two processes costs on this
// system: one named event set and one awaited in each direction.
//
//   hub_bench.exe [messages per measurement, default 2000]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kov/hub_client.h"
#include "kov/program_folder.h"
#include "kov/win_handles.h"

namespace {

// Given to the copy on its command line and used as the address of the messages, so both processes
// agree on it. The SendToProgram measurement spells the same name in capitals as a literal, which
// has to follow any change here.
constexpr char kPeerName[] = "HubBench.Peer";
// Must differ from the numbers the measurements send (0, 7, 219 and 505), or the peer would leave
// in the middle of a run.
constexpr unsigned kQuit = 100;

std::string BinFolder() { return kov::ProgramFolder(); }

class AnsweringSink : public kov::IHubSink {
 public:
  explicit AnsweringSink(HANDLE quit) : quit_(quit) {}
  // The length goes back as the answer, which lets the sender tell a delivered message from a
  // failed one: 264 bytes sent must return 264. On kQuit it only sets the event, so the hub is
  // closed by the waiting thread and not from within this callback.
  int __stdcall OnHubMessage(unsigned message, const void*, int length) override {
    if (message == kQuit) SetEvent(quit_);
    return length;
  }

 private:
  HANDLE quit_;
};

// Both processes create these events by name and whoever comes second gets the existing one, so
// start order does not matter. They reset themselves after one wait, and a ping set before the
// other side waits is kept, not lost.
constexpr char kPingEvent[] = "HubBench.Ping";
constexpr char kPongEvent[] = "HubBench.Pong";

// Ends by itself after ten minutes without a ping; otherwise it runs until the peer process exits.
DWORD WINAPI AnswerPings(void*) {
  kov::ScopedHandle ping(CreateEventA(nullptr, FALSE, FALSE, kPingEvent));
  kov::ScopedHandle pong(CreateEventA(nullptr, FALSE, FALSE, kPongEvent));
  while (WaitForSingleObject(ping.Get(), 600000) == WAIT_OBJECT_0) SetEvent(pong.Get());
  return 0;
}

int RunPeer(const char* name) {
  kov::ScopedHandle pinger(CreateThread(nullptr, 0, AnswerPings, nullptr, 0, nullptr));
  kov::ScopedHandle quit(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  // Declared after the event and before the hub client, because destruction runs in reverse: the
  // client goes first, while the sink and the event it may still use exist.
  AnsweringSink sink(quit.Get());
  kov::HubClient hub;
  if (hub.Open(BinFolder().c_str(), name, &sink) != kov::kHubJoined) return 1;
  // The limit of ten minutes keeps a peer from staying behind for good if the sender dies without
  // sending kQuit.
  WaitForSingleObject(quit.Get(), 600000);
  return 0;
}

double Microseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  return (to.QuadPart - from.QuadPart) * 1e6 / frequency.QuadPart;
}

template <typename Operation>
void Measure(const char* what, int count, Operation operation) {
  std::vector<double> times;
  times.reserve(count);
  int failures = 0;
  for (int i = 0; i < count; ++i) {
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    // A failed operation is still timed, so a row with failures may mix in time-outs and should
    // not be compared with the others.
    if (!operation()) ++failures;
    QueryPerformanceCounter(&end);
    times.push_back(Microseconds(start, end));
  }
  std::sort(times.begin(), times.end());
  double total = 0;
  for (double t : times) total += t;
  // Both figures are picked from the sorted times by index: for 2000 runs the median is
  // times[1000] and p90 is times[1800].
  std::printf("%-48s n=%d  median %8.1f us  p90 %8.1f us  mean %8.1f us  failures %d\n", what, count,
              times[count / 2], times[count * 9 / 10], total / count, failures);
}

struct Count {
  int names = 0;
};
int __stdcall CountName(const char*, void* context) {
  ++static_cast<Count*>(context)->names;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Checked before anything else, so that the started copy becomes the peer and does not start
  // another copy.
  if (argc == 3 && std::strcmp(argv[1], "--peer") == 0) return RunPeer(argv[2]);
  int count = argc > 1 ? std::atoi(argv[1]) : 2000;
  if (count <= 0) count = 2000;

  kov::HubClient hub;
  if (hub.Open(BinFolder().c_str(), "HubBench.Sender", nullptr) != kov::kHubJoined) {
    std::fprintf(stderr, "hub_bench: cannot open the hub\n");
    return 1;
  }
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof(self));
  // The quotes keep a program path with spaces in one piece.
  std::string command = std::string("\"") + self + "\" --peer " + kPeerName;
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION peer{};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &peer)) {
    std::fprintf(stderr, "hub_bench: cannot start the peer\n");
    return 1;
  }
  kov::ScopedHandle peer_process(peer.hProcess);
  CloseHandle(peer.hThread);
  // Waits until the peer has joined: message 0 with no data is answered with its length, 0. It
  // tries up to 400 times, 50 ms apart, about 20 seconds of pauses, and then goes on regardless; a
  // missing peer shows up as failures.
  for (int i = 0; i < 400 && hub.SendToConnection(0, nullptr, 0, kPeerName) != 0; ++i) Sleep(50);

  kov::ScopedHandle ping(CreateEventA(nullptr, FALSE, FALSE, kPingEvent));
  kov::ScopedHandle pong(CreateEventA(nullptr, FALSE, FALSE, kPongEvent));
  Measure("baseline: event round trip (other process)", count, [&] {
    SetEvent(ping.Get());
    return WaitForSingleObject(pong.Get(), 10000) == WAIT_OBJECT_0;
  });
  const std::string words(8, '\x20');
  const std::string notice(264, 'n');
  const std::string largest(65535, 'x');
  Measure("send, 8 bytes, answer awaited (other process)", count,
          [&] { return hub.SendToConnection(219, words.data(), 8, kPeerName) == 8; });
  Measure("send, 264 bytes, answer awaited (other process)", count,
          [&] { return hub.SendToConnection(505, notice.data(), 264, kPeerName) == 264; });
  Measure("send, 65535 bytes, answer awaited (other process)", count / 10,
          [&] { return hub.SendToConnection(7, largest.data(), 65535, kPeerName) == 65535; });
  // Success here is a return of 1, not the length, so no answer from the peer is checked.
  Measure("post, 8 bytes (other process)", count,
          [&] { return hub.PostToConnection(kPeerName, 219, words.data(), 8) == 1; });
  Measure("SendToProgram, 8 bytes (other process)", count,
          [&] { return hub.SendToProgram("HUBBENCH.PEER", 219, words.data(), 8) == kov::kHubSent; });
  Measure("EnumClients", count, [&] {
    Count seen;
    hub.EnumClients(CountName, &seen);
    return seen.names > 0;
  });
  // The joiner is destroyed when the lambda returns, before the second clock reading, so leaving
  // is timed too. The sink needs no event, as nothing here sends kQuit to this name.
  Measure("join and leave (with sink)", count / 10, [&] {
    AnsweringSink sink(nullptr);
    kov::HubClient joiner;
    return joiner.Open(BinFolder().c_str(), "HubBench.Joiner", &sink) == kov::kHubJoined;
  });

  hub.SendToConnection(kQuit, nullptr, 0, kPeerName);
  // The process handle is signalled when the peer exits, so it normally does not outlive the
  // benchmark; after ten seconds the wait is given up.
  WaitForSingleObject(peer_process.Get(), 10000);
  return 0;
}
