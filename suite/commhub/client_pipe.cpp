/*
 * Creates, finds and connects to the clients' named pipes, and moves exact byte counts through
 * them within a time limit. ReadExactly and WriteExactly share TransferExactly, which repeats
 * TransferOnce until the whole size has moved or one deadline has passed. The pipes are in byte
 * mode, so one transfer may move less than was asked and message boundaries are up to the caller.
 */
#include "client_pipe.h"

#include <cstdio>

#include "kov/all_users_security.h"
#include "kov/tick_count.h"

namespace kov::hub {

namespace {

// Room for the largest request in one piece: 16 header bytes and 65535 data bytes make 65551.
constexpr DWORD kPipeBufferSize = sizeof(RequestHeader) + kMaxMessageData;
#ifndef PIPE_REJECT_REMOTE_CLIENTS
#define PIPE_REJECT_REMOTE_CLIENTS 0x00000008
#endif

ULONGLONG Now() { return kov::TickCount64(); }

// One overlapped read or write of up to `size` bytes; returns the bytes moved.
bool TransferOnce(HANDLE pipe, bool write, void* buffer, DWORD size, DWORD timeout_ms, HANDLE stop,
                  HANDLE done, DWORD* moved) {
  OVERLAPPED overlapped{};
  overlapped.hEvent = done;
  BOOL ok = write ? WriteFile(pipe, buffer, size, nullptr, &overlapped)
                  : ReadFile(pipe, buffer, size, nullptr, &overlapped);
  if (!ok && GetLastError() != ERROR_IO_PENDING) return false;
  if (!ok) {
    // When both events are signalled the wait reports the lower index, so a finished transfer wins
    // over a stop.
    HANDLE waits[2] = {done, stop};
    DWORD wait = WaitForMultipleObjects(stop ? 2 : 1, waits, FALSE, timeout_ms);
    if (wait != WAIT_OBJECT_0) {
      CancelIo(pipe);
      // The system may still use the OVERLAPPED on this stack and the caller's buffer until the
      // cancelled operation ends, so returning without this wait could corrupt memory.
      GetOverlappedResult(pipe, &overlapped, moved, TRUE);  // the cancelled I/O has ended
      return false;
    }
  }
  // A transfer of no bytes counts as failure; otherwise the loop in TransferExactly could repeat
  // without progress.
  return GetOverlappedResult(pipe, &overlapped, moved, FALSE) && *moved > 0;
}

bool TransferExactly(HANDLE pipe, bool write, void* buffer, DWORD size, DWORD timeout_ms, HANDLE stop,
                     HANDLE done) {
  // The limit covers the whole transfer, not each piece: with 5000 ms, a first piece that takes
  // 3000 leaves 2000 for the rest. After a failure part of the data may already have moved, so the
  // stream cannot be resumed at a known place.
  ULONGLONG deadline = Now() + timeout_ms;
  char* cursor = static_cast<char*>(buffer);
  while (size > 0) {
    ULONGLONG now = Now();
    if (now >= deadline) return false;
    DWORD moved = 0;
    if (!TransferOnce(pipe, write, cursor, size, static_cast<DWORD>(deadline - now), stop, done, &moved)) {
      return false;
    }
    cursor += moved;
    size -= moved;
  }
  return true;
}

}  // namespace

std::string ClientPipeName(uint32_t id) {
  char name[64];
  std::snprintf(name, sizeof(name), "\\\\.\\pipe\\KovCommHub.%lu", static_cast<unsigned long>(id));
  return name;
}

ScopedFile CreateClientPipe(uint32_t id, bool first) {
  AllUsersSecurity security(SharedObjectKind::kPipe);
  std::string name = ClientPipeName(id);
  const DWORD open_mode =
      PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
  const DWORD pipe_mode = PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT;
  ScopedFile pipe(CreateNamedPipeA(name.c_str(), open_mode, pipe_mode | PIPE_REJECT_REMOTE_CLIENTS,
                                   kClientPipeInstances, kPipeBufferSize, kPipeBufferSize, 0,
                                   security.Get()));
  if (!pipe && GetLastError() == ERROR_INVALID_PARAMETER) {  // systems before Vista lack the flag
    pipe.Reset(CreateNamedPipeA(name.c_str(), open_mode, pipe_mode, kClientPipeInstances, kPipeBufferSize,
                                kPipeBufferSize, 0, security.Get()));
  }
  return pipe;
}

PipeState ConnectClientPipe(uint32_t id, DWORD timeout_ms, ScopedFile* pipe) {
  std::string name = ClientPipeName(id);
  ULONGLONG deadline = Now() + timeout_ms;
  for (;;) {
    // Identification only: the receiver may not act as the sender.
    pipe->Reset(CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (pipe->IsValid()) return PipeState::kConnected;
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return PipeState::kGone;
    // The limit is checked after an attempt, so even a timeout of 0 tries once. Below the deadline
    // the remaining wait is at least 1 ms, which matters because WaitNamedPipe takes 0 as the
    // pipe's default wait. A successful wait reserves nothing: another sender may take the
    // instance first, and the loop then tries again.
    ULONGLONG now = Now();
    if (error != ERROR_PIPE_BUSY || now >= deadline) return PipeState::kUnreachable;
    // Busy with another sender: wait for the instance to listen again.
    if (!WaitNamedPipeA(name.c_str(), static_cast<DWORD>(deadline - now)) &&
        GetLastError() == ERROR_FILE_NOT_FOUND) {
      return PipeState::kGone;
    }
  }
}

bool ClientPipeExists(uint32_t id) {
  std::string name = ClientPipeName(id);
  // A pipe whose instances are all busy makes this time out, which still counts as existing.
  if (WaitNamedPipeA(name.c_str(), 1)) return true;
  DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

bool ReadExactly(HANDLE pipe, void* buffer, DWORD size, DWORD timeout_ms, HANDLE stop, HANDLE io_done) {
  return TransferExactly(pipe, false, buffer, size, timeout_ms, stop, io_done);
}

bool WriteExactly(HANDLE pipe, const void* buffer, DWORD size, DWORD timeout_ms, HANDLE stop,
                  HANDLE io_done) {
  return TransferExactly(pipe, true, const_cast<void*>(buffer), size, timeout_ms, stop, io_done);
}

}  // namespace kov::hub
