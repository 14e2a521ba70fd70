#include "hub_connection.h"

#include <cstring>

namespace kov::hub {

namespace {

constexpr DWORD kConnectTimeoutMs = 5000;   // waiting for a busy receiver
constexpr DWORD kTransferTimeoutMs = 5000;  // moving a request or an acknowledgement
constexpr DWORD kAnswerTimeoutMs = 30000;   // a sink answering a send

// The connection whose receiver runs on this thread: a message that a sink
// sends to its own client is handed over at once instead of through the pipe
// its receiver is busy serving.
thread_local HubConnection* t_receiving = nullptr;
thread_local uint32_t t_receiving_id = 0;

bool SameName(const std::string& a, const char* b) { return lstrcmpiA(a.c_str(), b) == 0; }

bool Listed(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& listed : names) {
    if (SameName(name, listed.c_str())) return true;
  }
  return false;
}

std::vector<std::string> SplitNames(const char* joined) {
  std::vector<std::string> names;
  const char* start = joined;
  for (const char* p = joined;; ++p) {
    if (*p == ';' || *p == '\0') {
      if (p > start) names.emplace_back(start, p);
      if (*p == '\0') break;
      start = p + 1;
    }
  }
  return names;
}

}  // namespace

HubConnection::HubConnection(IHubSink* sink, const char* name)
    : sink_(sink), name_(name, strnlen(name, kClientNameSize - 1)) {}

HubConnection::~HubConnection() = default;

HubConnection* HubConnection::Join(IHubSink* sink, const char* name) {
  auto* connection = new HubConnection(sink, name);
  if (!connection->Start()) {
    delete connection;
    return nullptr;
  }
  return connection;
}

bool HubConnection::Start() {
  if (!table_.Attach()) return false;
  if (!sink_) return true;
  stop_.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  io_done_.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  if (!stop_ || !io_done_) return false;
  for (ReceiveEnd& end : ends_) {
    end.connected.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!end.connected) return false;
  }
  id_ = table_.Add(name_.c_str(), ClaimPipes, this);
  if (id_ == 0) return false;
  thread_.Reset(CreateThread(nullptr, 0, ReceiverMain, this, 0, &thread_id_));
  if (!thread_) {
    table_.Remove(id_);
    return false;
  }
  return true;
}

bool HubConnection::ClaimPipes(uint32_t id, void* self) {
  ReceiveEnd* ends = static_cast<HubConnection*>(self)->ends_;
  for (DWORD i = 0; i < kClientPipeInstances; ++i) {
    ends[i].pipe = CreateClientPipe(id, i == 0);
    if (!ends[i].pipe) {
      for (DWORD j = 0; j < i; ++j) ends[j].pipe.Reset();
      return false;
    }
  }
  return true;
}

// The receiver keeps the hub library loaded while it runs, so a client may
// unload it right after Release, even when Release came from its own sink.
DWORD WINAPI HubConnection::ReceiverMain(void* self) {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&ReceiverMain),
                     &module);
  auto* connection = static_cast<HubConnection*>(self);
  connection->Receive();
  if (connection->release_requested_) delete connection;  // Release was called by its own sink
  if (module) FreeLibraryAndExitThread(module, 0);
  return 0;
}

void HubConnection::Receive() {
  t_receiving = this;
  t_receiving_id = id_;
  for (ReceiveEnd& end : ends_) Listen(end);
  HANDLE waits[1 + kClientPipeInstances] = {stop_.Get()};
  for (DWORD i = 0; i < kClientPipeInstances; ++i) waits[1 + i] = ends_[i].connected.Get();
  while (!release_requested_) {
    DWORD wait = WaitForMultipleObjects(1 + kClientPipeInstances, waits, FALSE, INFINITE);
    if (wait < WAIT_OBJECT_0 + 1 || wait >= WAIT_OBJECT_0 + 1 + kClientPipeInstances) break;
    ReceiveEnd& end = ends_[wait - WAIT_OBJECT_0 - 1];
    DWORD ignored;
    if (end.ready || GetOverlappedResult(end.pipe.Get(), &end.overlapped, &ignored, FALSE))
      Serve(end.pipe.Get());
    DisconnectNamedPipe(end.pipe.Get());
    Listen(end);
  }
  for (ReceiveEnd& end : ends_) {
    if (end.ready || end.broken) continue;
    DWORD ignored;
    CancelIo(end.pipe.Get());
    GetOverlappedResult(end.pipe.Get(), &end.overlapped, &ignored, TRUE);  // the cancelled wait has ended
  }
  t_receiving = nullptr;
  t_receiving_id = 0;
}

// Starts waiting for the next sender on `end`. A sender that came and went
// before the wait began is dropped; an instance that fails otherwise is left
// out from then on.
void HubConnection::Listen(ReceiveEnd& end) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    ResetEvent(end.connected.Get());
    end.overlapped = OVERLAPPED{};
    end.overlapped.hEvent = end.connected.Get();
    end.ready = false;
    if (ConnectNamedPipe(end.pipe.Get(), &end.overlapped)) {
      end.ready = true;
      SetEvent(end.connected.Get());
      return;
    }
    DWORD error = GetLastError();
    if (error == ERROR_IO_PENDING) return;
    if (error == ERROR_PIPE_CONNECTED) {
      end.ready = true;
      SetEvent(end.connected.Get());
      return;
    }
    DisconnectNamedPipe(end.pipe.Get());
  }
  end.broken = true;
  ResetEvent(end.connected.Get());
}

void HubConnection::Serve(HANDLE pipe) {
  HANDLE io = io_done_.Get();
  RequestHeader request{};
  std::vector<char> data;
  bool valid = ReadExactly(pipe, &request, sizeof(request), kTransferTimeoutMs, stop_.Get(), io) &&
               request.magic == kWireMagic && request.length <= kMaxMessageData &&
               (request.kind == static_cast<uint32_t>(RequestKind::kSend) ||
                request.kind == static_cast<uint32_t>(RequestKind::kPost));
  if (valid && request.length > 0) {
    data.resize(request.length + 1, '\0');  // one extra 0 keeps a careless text reader inside the buffer
    valid = ReadExactly(pipe, data.data(), request.length, kTransferTimeoutMs, stop_.Get(), io);
  }
  if (!valid) return;

  // The sender closes its end once it has the reply; disconnecting earlier
  // would discard the reply.
  auto reply_and_wait_for_close = [&](int answer) {
    ReplyHeader reply{kWireMagic, answer};
    if (WriteExactly(pipe, &reply, sizeof(reply), kTransferTimeoutMs, nullptr, io)) {
      char extra;
      ReadExactly(pipe, &extra, 1, kTransferTimeoutMs, nullptr, io);
    }
  };
  const void* message_data = request.length ? data.data() : nullptr;
  if (request.kind == static_cast<uint32_t>(RequestKind::kPost)) {
    reply_and_wait_for_close(0);
    CallSink(request.message, message_data, request.length);
  } else {
    reply_and_wait_for_close(CallSink(request.message, message_data, request.length));
  }
}

int HubConnection::CallSink(unsigned message, const void* data, uint32_t length) {
  if (release_requested_) return 0;
  return sink_->OnHubMessage(message, data, static_cast<int>(length));
}

bool HubConnection::MakePayload(const void* data, int length, Payload* payload) {
  if (length == kHubTextLength) {
    if (!data) return false;
    const char* text = static_cast<const char*>(data);
    payload->text.assign(text, strnlen(text, kMaxMessageData - 1));
    payload->data = payload->text.c_str();
    payload->length = static_cast<uint32_t>(payload->text.size() + 1);  // with the terminator
    return true;
  }
  if (length < 0 || static_cast<uint32_t>(length) > kMaxMessageData) return false;
  if (length > 0 && !data) return false;
  payload->data = data;
  payload->length = static_cast<uint32_t>(length);
  return true;
}

HubConnection::Delivery HubConnection::DeliverTo(const ClientEntry& target, RequestKind kind,
                                                 unsigned message, const Payload& payload, int* answer) {
  if (t_receiving && target.id == t_receiving_id) {
    *answer = t_receiving->CallSink(message, payload.data, payload.length);
    return Delivery::kDone;
  }
  ScopedFile pipe;
  switch (ConnectClientPipe(target.id, kConnectTimeoutMs, &pipe)) {
    case PipeState::kConnected:
      break;
    case PipeState::kGone:
      table_.Remove(target.id);  // its process ended without leaving
      return Delivery::kGone;
    case PipeState::kUnreachable:
      return Delivery::kFailed;
  }
  ScopedHandle io_done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  if (!io_done) return Delivery::kFailed;
  RequestHeader request{kWireMagic, static_cast<uint32_t>(kind), message, payload.length};
  std::vector<char> wire(sizeof(request) + payload.length);
  std::memcpy(wire.data(), &request, sizeof(request));
  if (payload.length > 0) std::memcpy(wire.data() + sizeof(request), payload.data, payload.length);
  if (!WriteExactly(pipe.Get(), wire.data(), static_cast<DWORD>(wire.size()), kTransferTimeoutMs, nullptr,
                    io_done.Get())) {
    return Delivery::kFailed;
  }
  ReplyHeader reply{};
  DWORD wait = kind == RequestKind::kSend ? kAnswerTimeoutMs : kTransferTimeoutMs;
  if (!ReadExactly(pipe.Get(), &reply, sizeof(reply), wait, nullptr, io_done.Get()) ||
      reply.magic != kWireMagic) {
    return Delivery::kFailed;
  }
  *answer = reply.answer;
  return Delivery::kDone;
}

int HubConnection::DeliverToAll(const std::vector<ClientEntry>& targets, RequestKind kind, unsigned message,
                                const Payload& payload, int* first_answer) {
  int delivered = 0;
  for (const ClientEntry& target : targets) {
    int answer = 0;
    if (DeliverTo(target, kind, message, payload, &answer) != Delivery::kDone) continue;
    if (delivered++ == 0 && first_answer) *first_answer = answer;
  }
  return delivered;
}

int HubConnection::SendToConnection(unsigned message, const void* data, int length, const char* connection) {
  Payload payload;
  if (!connection || !MakePayload(data, length, &payload)) return -1;
  std::vector<ClientEntry> targets;
  for (ClientEntry& entry : table_.Snapshot()) {
    if (SameName(entry.name, connection)) targets.push_back(std::move(entry));
  }
  int answer = -1;
  DeliverToAll(targets, RequestKind::kSend, message, payload, &answer);
  return answer;
}

int HubConnection::PostToConnection(const char* connections, unsigned message, const void* data, int length) {
  Payload payload;
  if (!connections || !MakePayload(data, length, &payload)) return 0;
  std::vector<std::string> names = SplitNames(connections);
  std::vector<ClientEntry> targets;
  for (ClientEntry& entry : table_.Snapshot()) {
    if (Listed(names, entry.name)) targets.push_back(std::move(entry));
  }
  return DeliverToAll(targets, RequestKind::kPost, message, payload, nullptr);
}

int HubConnection::SendToProgram(const char* program, unsigned message, const void* data, int length) {
  Payload payload;
  if (!program || !MakePayload(data, length, &payload)) return kHubNotSent;
  const bool everyone = std::strcmp(program, "*") == 0;
  std::vector<ClientEntry> targets;
  for (ClientEntry& entry : table_.Snapshot()) {
    bool wanted = everyone ? entry.id != id_ : SameName(entry.name, program);
    if (wanted) targets.push_back(std::move(entry));
  }
  if (targets.empty()) return kHubNoSuchClient;
  // Queued at the receivers; the sinks run on their own time.
  int delivered = DeliverToAll(targets, RequestKind::kPost, message, payload, nullptr);
  return delivered > 0 ? kHubSent : kHubNotSent;
}

void HubConnection::Release() {
  if (id_ != 0) table_.Remove(id_);
  if (!thread_) {
    delete this;
    return;
  }
  if (GetCurrentThreadId() == thread_id_) {  // from our own sink: the receiver ends and deletes us
    InterlockedExchange(&release_requested_, 1);
    SetEvent(stop_.Get());
    return;
  }
  SetEvent(stop_.Get());
  WaitForSingleObject(thread_.Get(), INFINITE);
  delete this;
}

int HubConnection::IsConnected() {
  if (!table_.IsAttached()) return 0;
  if (!sink_) return 1;
  return WaitForSingleObject(thread_.Get(), 0) == WAIT_TIMEOUT && table_.Contains(id_) ? 1 : 0;
}

int HubConnection::EnumClients(HubClientFilter filter, void* context) {
  std::vector<ClientEntry> live;
  for (ClientEntry& entry : table_.Snapshot()) {
    if (ClientPipeExists(entry.id)) {
      live.push_back(std::move(entry));
    } else {
      table_.Remove(entry.id);  // its process ended without leaving
    }
  }
  int count = 0;
  for (const ClientEntry& entry : live) {
    ++count;
    if (filter && !filter(entry.name.c_str(), context)) break;
  }
  return count;
}

}  // namespace kov::hub
