// One client's communication object. A client with a sink is listed in the
// client table and owns its pipe and a receiver thread that hands every
// message arriving there to the sink, one at a time, in the order each
// sender sent them. A client without a sink only sends and is not listed.
// Sends, posts and SendToProgram connect to each target's pipe in turn;
// a target whose pipe is gone (its process died) is struck from the table.
#pragma once

#include <windows.h>

#include <cstdint>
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

 private:
  // A message's data as it goes on the wire.
  struct Payload {
    const void* data = nullptr;
    uint32_t length = 0;
    std::string text;  // a -1 text cut to the longest that fits
  };
  enum class Delivery { kDone, kGone, kFailed };

  HubConnection(IHubSink* sink, const char* name);
  ~HubConnection();
  bool Start();

  static bool MakePayload(const void* data, int length, Payload* payload);
  Delivery DeliverTo(const ClientEntry& target, RequestKind kind, unsigned message, const Payload& payload,
                     int* answer);
  // Delivers to each target; returns how many took it and the first answer.
  int DeliverToAll(const std::vector<ClientEntry>& targets, RequestKind kind, unsigned message,
                   const Payload& payload, int* first_answer);

  // One instance of the client's pipe and its pending connection.
  struct ReceiveEnd {
    ScopedFile pipe;
    ScopedHandle connected;  // set when a sender has connected
    OVERLAPPED overlapped{};
    bool ready = false;  // connected before the wait began
    bool broken = false;
  };

  static bool ClaimPipes(uint32_t id, void* self);
  static DWORD WINAPI ReceiverMain(void* self);
  void Receive();
  void Listen(ReceiveEnd& end);
  // Reads one request from a connected sender, answers it and calls the sink.
  void Serve(HANDLE pipe);
  int CallSink(unsigned message, const void* data, uint32_t length);

  ClientTable table_;
  IHubSink* const sink_;
  std::string name_;
  uint32_t id_ = 0;  // the slot and pipe id; 0 for a client without a sink
  ReceiveEnd ends_[kClientPipeInstances];
  ScopedHandle io_done_;
  ScopedHandle stop_;
  ScopedHandle thread_;
  DWORD thread_id_ = 0;
  volatile LONG release_requested_ = 0;
};

}  // namespace kov::hub
