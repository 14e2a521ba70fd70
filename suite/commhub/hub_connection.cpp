#include "hub_connection.h"

#include <cstring>

namespace kov::hub {

namespace {

constexpr DWORD kConnectTimeoutMs = 5000;   // waiting for a busy receiver
constexpr DWORD kTransferTimeoutMs = 5000;  // moving a request or an acknowledgement
constexpr DWORD kAnswerTimeoutMs = 30000;   // a sink taking a send, then answering it
volatile LONG g_send_wait_ms = kAnswerTimeoutMs;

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
  sink_io_done_.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  queued_.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  if (!stop_ || !io_done_ || !sink_io_done_ || !queued_) return false;
  for (ReceiveEnd& end : ends_) {
    end.event.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!end.event) return false;
  }
  id_ = table_.Add(name_.c_str(), ClaimPipes, this);
  if (id_ == 0) return false;
  if (!StartThread(DispatcherMain, &dispatcher_, &dispatcher_id_)) {
    table_.Remove(id_);
    return false;
  }
  if (!StartThread(ReceiverMain, &thread_, &thread_id_)) {
    table_.Remove(id_);
    SetEvent(stop_.Get());
    WaitForSingleObject(dispatcher_.Get(), INFINITE);
    return false;
  }
  return true;
}

// Each thread keeps the hub library loaded while it runs, so a client may
// unload it right after Release, even when Release came from its own sink.
bool HubConnection::StartThread(LPTHREAD_START_ROUTINE main, ScopedHandle* thread, DWORD* thread_id) {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(main), &module);
  thread->Reset(CreateThread(nullptr, 0, main, this, 0, thread_id));
  if (!*thread && module) FreeLibrary(module);
  return thread->IsValid();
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

namespace {

HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&ThisModule), &module);
  return module;
}

// Waits for `thread` to end while handling messages that other threads send
// to this one: a sink that sends a window message to the thread releasing
// its object must not deadlock. Posted messages stay queued.
void WaitPumpingSentMessages(HANDLE thread) {
  for (;;) {
    DWORD wait = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE);
    if (wait != WAIT_OBJECT_0 + 1) return;
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

}  // namespace

DWORD WINAPI HubConnection::ReceiverMain(void* self) {
  static_cast<HubConnection*>(self)->Receive();
  FreeLibraryAndExitThread(ThisModule(), 0);
  return 0;
}

DWORD WINAPI HubConnection::DispatcherMain(void* self) {
  auto* connection = static_cast<HubConnection*>(self);
  connection->Dispatch();
  if (connection->release_requested_) {  // Release was called by its own sink
    if (connection->thread_) WaitForSingleObject(connection->thread_.Get(), INFINITE);
    delete connection;
  }
  FreeLibraryAndExitThread(ThisModule(), 0);
  return 0;
}

void HubConnection::Receive() {
  for (ReceiveEnd& end : ends_) Listen(end);
  HANDLE waits[1 + kClientPipeInstances] = {stop_.Get()};
  for (DWORD i = 0; i < kClientPipeInstances; ++i) waits[1 + i] = ends_[i].event.Get();
  for (;;) {
    DWORD wait = WaitForMultipleObjects(1 + kClientPipeInstances, waits, FALSE, INFINITE);
    if (wait < WAIT_OBJECT_0 + 1 || wait >= WAIT_OBJECT_0 + 1 + kClientPipeInstances) break;
    const int index = static_cast<int>(wait - WAIT_OBJECT_0 - 1);
    ReceiveEnd& end = ends_[index];
    if (!end.held) {
      DWORD ignored;
      if (end.ready || GetOverlappedResult(end.pipe.Get(), &end.overlapped, &ignored, FALSE)) Serve(index);
      if (end.held) continue;  // the dispatcher gives it back when the send is done
    }
    end.held = false;
    DisconnectNamedPipe(end.pipe.Get());
    Listen(end);
  }
  for (ReceiveEnd& end : ends_) {
    if (end.ready || end.broken || end.held) continue;
    DWORD ignored;
    CancelIo(end.pipe.Get());
    GetOverlappedResult(end.pipe.Get(), &end.overlapped, &ignored, TRUE);  // the cancelled wait has ended
  }
}

// Starts waiting for the next sender on `end`. A sender that came and went
// before the wait began is dropped; an instance that fails otherwise is left
// out from then on.
void HubConnection::Listen(ReceiveEnd& end) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    ResetEvent(end.event.Get());
    end.overlapped = OVERLAPPED{};
    end.overlapped.hEvent = end.event.Get();
    end.ready = false;
    if (ConnectNamedPipe(end.pipe.Get(), &end.overlapped)) {
      end.ready = true;
      SetEvent(end.event.Get());
      return;
    }
    DWORD error = GetLastError();
    if (error == ERROR_IO_PENDING) return;
    if (error == ERROR_PIPE_CONNECTED) {
      end.ready = true;
      SetEvent(end.event.Get());
      return;
    }
    DisconnectNamedPipe(end.pipe.Get());
  }
  end.broken = true;
  ResetEvent(end.event.Get());
}

void HubConnection::Serve(int index) {
  HANDLE pipe = ends_[index].pipe.Get();
  HANDLE io = io_done_.Get();
  RequestHeader request{};
  Job job{RequestKind::kPost, 0, {}, 0, -1};
  bool valid = ReadExactly(pipe, &request, sizeof(request), kTransferTimeoutMs, stop_.Get(), io) &&
               request.magic == kWireMagic && request.length <= kMaxMessageData &&
               (request.kind == static_cast<uint32_t>(RequestKind::kSend) ||
                request.kind == static_cast<uint32_t>(RequestKind::kPost));
  if (valid && request.length > 0) {
    job.data.resize(request.length + 1, '\0');  // one extra 0 keeps a careless text reader inside the buffer
    valid = ReadExactly(pipe, job.data.data(), request.length, kTransferTimeoutMs, stop_.Get(), io);
  }
  if (!valid) return;
  job.kind = static_cast<RequestKind>(request.kind);
  job.message = request.message;
  job.length = request.length;
  if (job.kind == RequestKind::kSend) {
    // The dispatcher offers it when the sink is free, on this instance.
    job.end = index;
    ends_[index].held = true;
    ResetEvent(ends_[index].event.Get());
    Enqueue(std::move(job));
    return;
  }
  ReplyHeader offer{kWireMagic, kReplyOffer, 0};
  char confirm = 0;
  if (WriteExactly(pipe, &offer, sizeof(offer), kTransferTimeoutMs, stop_.Get(), io) &&
      ReadExactly(pipe, &confirm, 1, kTransferTimeoutMs, stop_.Get(), io) && confirm == kConfirmByte) {
    Enqueue(std::move(job));
  }
}

void HubConnection::Enqueue(Job job) {
  std::lock_guard<std::mutex> guard(queue_lock_);
  queue_.push_back(std::move(job));
  SetEvent(queued_.Get());
}

void HubConnection::Dispatch() {
  t_receiving = this;
  t_receiving_id = id_;
  HANDLE waits[2] = {stop_.Get(), queued_.Get()};
  while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
    for (;;) {
      Job job;
      {
        std::lock_guard<std::mutex> guard(queue_lock_);
        if (queue_.empty()) {
          ResetEvent(queued_.Get());
          break;
        }
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      if (WaitForSingleObject(stop_.Get(), 0) == WAIT_OBJECT_0) {
        if (job.end >= 0) SetEvent(ends_[job.end].event.Get());  // not delivered; the receiver ends too
        continue;
      }
      if (job.kind == RequestKind::kSend) {
        DeliverSend(job);
      } else {
        CallSink(job.message, job.length ? job.data.data() : nullptr, job.length);
      }
    }
  }
  t_receiving = nullptr;
  t_receiving_id = 0;
}

// Offers a queued send to its sender; only a sender still waiting confirms,
// and only then does the sink see the message.
void HubConnection::DeliverSend(Job& job) {
  HANDLE pipe = ends_[job.end].pipe.Get();
  HANDLE io = sink_io_done_.Get();
  ReplyHeader offer{kWireMagic, kReplyOffer, 0};
  char confirm = 0;
  if (WriteExactly(pipe, &offer, sizeof(offer), kTransferTimeoutMs, stop_.Get(), io) &&
      ReadExactly(pipe, &confirm, 1, kTransferTimeoutMs, stop_.Get(), io) && confirm == kConfirmByte) {
    ReplyHeader answer{kWireMagic, kReplyAnswer,
                       CallSink(job.message, job.length ? job.data.data() : nullptr, job.length)};
    // The sender closes its end once it has the answer; disconnecting
    // earlier would discard it.
    if (WriteExactly(pipe, &answer, sizeof(answer), kTransferTimeoutMs, nullptr, io)) {
      char extra;
      ReadExactly(pipe, &extra, 1, kTransferTimeoutMs, nullptr, io);
    }
  }
  SetEvent(ends_[job.end].event.Get());  // back to the receiver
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
  // A post is offered at once; a send when the receiver's sink is free for it.
  ReplyHeader offer{};
  const DWORD send_wait = static_cast<DWORD>(g_send_wait_ms);
  DWORD wait = kind == RequestKind::kSend ? send_wait : kTransferTimeoutMs;
  if (!ReadExactly(pipe.Get(), &offer, sizeof(offer), wait, nullptr, io_done.Get()) ||
      offer.magic != kWireMagic || offer.kind != kReplyOffer) {
    return Delivery::kFailed;  // closing the pipe withdraws the message
  }
  if (!WriteExactly(pipe.Get(), &kConfirmByte, 1, kTransferTimeoutMs, nullptr, io_done.Get())) {
    return Delivery::kFailed;
  }
  if (kind == RequestKind::kPost) return Delivery::kDone;
  ReplyHeader reply{};
  if (!ReadExactly(pipe.Get(), &reply, sizeof(reply), send_wait, nullptr, io_done.Get()) ||
      reply.magic != kWireMagic || reply.kind != kReplyAnswer) {
    return Delivery::kNoAnswer;
  }
  *answer = reply.answer;
  return Delivery::kDone;
}

int HubConnection::DeliverToAll(const std::vector<ClientEntry>& targets, RequestKind kind, unsigned message,
                                const Payload& payload, int* first_answer) {
  int delivered = 0;
  for (const ClientEntry& target : targets) {
    int answer = kHubNoAnswer;
    Delivery delivery = DeliverTo(target, kind, message, payload, &answer);
    if (delivery != Delivery::kDone && delivery != Delivery::kNoAnswer) continue;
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
  if (!dispatcher_) {
    delete this;
    return;
  }
  if (GetCurrentThreadId() == dispatcher_id_) {  // from our own sink: the dispatcher ends and deletes us
    InterlockedExchange(&release_requested_, 1);
    SetEvent(stop_.Get());
    return;
  }
  SetEvent(stop_.Get());
  // A running sink may still send a window message to this thread.
  if (thread_) WaitPumpingSentMessages(thread_.Get());
  WaitPumpingSentMessages(dispatcher_.Get());
  delete this;
}

void HubConnection::SetSendWait(DWORD milliseconds) {
  InterlockedExchange(&g_send_wait_ms, static_cast<LONG>(milliseconds));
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
