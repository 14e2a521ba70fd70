// The pipe through which a client receives: "\\.\pipe\KovCommHub.<id>", four
// instances, owned by the client (while one sender is served or waits for the
// sink, the next ones already connect to the others). All I/O is overlapped so
// that every wait has a limit and the receiver can be stopped.
//
// One exchange: the sender writes a request (header and data); the receiver
// answers kReplyOffer when it is ready to take the message (a post at once,
// a send when the sink is free for it); the sender confirms with one byte,
// and only a confirmed message reaches the sink. A sender that gave up before
// the offer never confirms, so a message is either delivered and reported so,
// or not delivered at all. A send then gets kReplyAnswer with the sink's answer.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "kov/win_handles.h"

namespace kov::hub {

constexpr uint32_t kWireMagic = 0x4D42484B;  // "KHBM"
constexpr uint32_t kMaxMessageData = 65535;

enum class RequestKind : uint32_t { kSend = 1, kPost = 2 };
enum ReplyKind : uint32_t { kReplyOffer = 1, kReplyAnswer = 2 };
constexpr char kConfirmByte = 1;

#pragma pack(push, 4)
struct RequestHeader {
  uint32_t magic;
  uint32_t kind;  // RequestKind
  uint32_t message;
  uint32_t length;  // data bytes that follow, at most kMaxMessageData
};
struct ReplyHeader {
  uint32_t magic;
  uint32_t kind;   // ReplyKind
  int32_t answer;  // the sink's answer with kReplyAnswer
};
#pragma pack(pop)

std::string ClientPipeName(uint32_t id);

constexpr DWORD kClientPipeInstances = 4;

// One instance of the receiving end. The first instance is null when the name
// exists already (it is someone else's).
ScopedFile CreateClientPipe(uint32_t id, bool first);

// What a sender found at a client's pipe.
enum class PipeState { kConnected, kGone, kUnreachable };

// Connects to client `id`, waiting at most `timeout_ms` while the pipe is busy.
// kGone: no such pipe (its client has left or its process has died).
PipeState ConnectClientPipe(uint32_t id, DWORD timeout_ms, ScopedFile* pipe);

// True unless the pipe of client `id` no longer exists.
bool ClientPipeExists(uint32_t id);

// Moves exactly `size` bytes; false on error, after `timeout_ms`, or when
// `stop` (may be null) is signalled first. `io_done` is a manual-reset event
// the caller keeps for its transfers.
bool ReadExactly(HANDLE pipe, void* buffer, DWORD size, DWORD timeout_ms, HANDLE stop, HANDLE io_done);
bool WriteExactly(HANDLE pipe, const void* buffer, DWORD size, DWORD timeout_ms, HANDLE stop, HANDLE io_done);

}  // namespace kov::hub
