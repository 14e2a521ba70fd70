// One client's communication object. A client with a sink is listed in the
// client table and owns its pipe and two threads: the receiver takes
// requests from the pipe and queues them, the dispatcher hands them to the
// sink one at a time, in the order they arrived. A busy sink therefore never
// holds up a post (it is queued at once), and a send waits for the sink only
// as long as its sender's limit allows (see client_pipe.h). A client
// without a sink only sends and is not listed.
// Sends, posts and SendToProgram connect to each target's pipe in turn;
// a target whose pipe is gone (its process died) is struck from the table.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "client_pipe.h"
#include "client_table.h"
#include "kov/commhub.h"
#include "kov/win_handles.h"

namespace kov::hub {

class HubConnection final : public ICommObject {
 public:
  // Joins the hub under `name` (at most 127 characters are used); null when
  // the hub's shared objects or the client's pipe cannot be had.
  static HubConnection* Join(IHubSink* sink, const char* name);

  int __stdcall SendToConnection(unsigned message, const void* data, int length,
                                 const char* connection) override;
  int __stdcall PostToConnection(const char* connections, unsigned message, const void* data,
                                 int length) override;
  int __stdcall SendToProgram(const char* program, unsigned message, const void* data, int length) override;
  void __stdcall Release() override;
  int __stdcall IsConnected() override;
  int __stdcall EnumClients(HubClientFilter filter, void* context) override;

  // How long a send waits for the receiver's sink to take the message, and
  // then for its answer (30 s unless a test says otherwise).
  static void SetSendWait(DWORD milliseconds);

 private:
  // A message's data as it goes on the wire.
  struct Payload {
    const void* data = nullptr;
    uint32_t length = 0;
    std::string text;  // a -1 text cut to the longest that fits
  };
  // kDone: delivered (with the answer of a send); kNoAnswer: a send was
  // delivered but its answer did not come in time; kGone, kFailed: not delivered.
  enum class Delivery { kDone, kNoAnswer, kGone, kFailed };

  HubConnection(IHubSink* sink, const char* name);
  ~HubConnection();
  bool Start();

  static bool MakePayload(const void* data, int length, Payload* payload);
  Delivery DeliverTo(const ClientEntry& target, RequestKind kind, unsigned message, const Payload& payload,
                     int* answer);
  // Delivers to each target; returns how many took it and the first answer.
  int DeliverToAll(const std::vector<ClientEntry>& targets, RequestKind kind, unsigned message,
                   const Payload& payload, int* first_answer);

  // One instance of the client's pipe.
  struct ReceiveEnd {
    ScopedFile pipe;
    ScopedHandle event;  // listening: a sender has connected; held: the dispatcher is done with it
    OVERLAPPED overlapped{};
    bool ready = false;  // connected before the wait began
    bool broken = false;
    bool held = false;  // a send on it waits in the queue or at the sink
  };
  // A confirmed message waiting for the sink; a send keeps its pipe instance.
  struct Job {
    RequestKind kind;
    unsigned message;
    std::vector<char> data;  // with one extra 0
    uint32_t length;
    int end;  // the instance of a send, -1 for a post
  };

  static bool ClaimPipes(uint32_t id, void* self);
  static DWORD WINAPI ReceiverMain(void* self);
  static DWORD WINAPI DispatcherMain(void* self);
  bool StartThread(LPTHREAD_START_ROUTINE main, ScopedHandle* thread, DWORD* thread_id);
  void Receive();
  void Listen(ReceiveEnd& end);
  // Reads one request from a connected sender on instance `index`; a post is
  // offered, confirmed and queued, a send is queued with its instance.
  void Serve(int index);
  void Dispatch();
  void DeliverSend(Job& job);
  void Enqueue(Job job);
  int CallSink(unsigned message, const void* data, uint32_t length);

  ClientTable table_;
  IHubSink* const sink_;
  std::string name_;
  uint32_t id_ = 0;  // the slot and pipe id; 0 for a client without a sink
  ReceiveEnd ends_[kClientPipeInstances];
  ScopedHandle io_done_;       // the receiver's transfers
  ScopedHandle sink_io_done_;  // the dispatcher's transfers
  ScopedHandle stop_;
  ScopedHandle queued_;  // set while jobs wait
  std::mutex queue_lock_;
  std::deque<Job> queue_;
  ScopedHandle thread_;  // the receiver
  DWORD thread_id_ = 0;
  ScopedHandle dispatcher_;
  DWORD dispatcher_id_ = 0;
  volatile LONG release_requested_ = 0;
};

}  // namespace kov::hub
