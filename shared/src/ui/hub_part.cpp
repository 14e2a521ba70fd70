#include "kov/ui/hub_part.h"

#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>

#include "kov/debug_log.h"
#include "kov/ui/session_id.h"

namespace kov::ui {
namespace {

constexpr size_t kNamePartLimit = 64;

int TextLength(const void* data, int length) {
  if (length != kHubTextLength) return length;
  if (!data) return 0;
  size_t size = strnlen(static_cast<const char*>(data), 65534) + 1;
  return static_cast<int>(size);
}

// A notice on its way to the dialog's thread. The hub's thread may stop
// waiting for it while the window still holds it in its queue, so the window
// and the sender each hold a reference and the last one frees it.
struct QueuedNotice : HubNotice {
  std::string text_copy;
  std::atomic<int> references{2};

  static void Release(HubNotice* notice) {
    auto* queued = static_cast<QueuedNotice*>(notice);
    if (queued->references.fetch_sub(1) == 1) delete queued;
  }
};

struct ModuleQuery {
  const char* pattern;
  unsigned session;
  std::string list;
};

int __stdcall CollectModule(const char* client_name, void* context) {
  auto* query = static_cast<ModuleQuery*>(context);
  if (ModuleNameMatches(client_name, query->pattern, query->session)) {
    if (!query->list.empty()) query->list += ";";
    query->list += client_name;
  }
  return 1;
}

}  // namespace

bool ModuleNameMatches(const char* client_name, const char* pattern, unsigned session) {
  if (!client_name || !pattern) return false;
  size_t first = std::strcspn(client_name, ".+");
  if (first > kNamePartLimit) first = kNamePartLimit;
  const size_t wanted = std::strcspn(pattern, ".");
  if (first != wanted || _strnicmp(client_name, pattern, wanted) != 0) return false;
  const char* plus = std::strrchr(client_name, '+');
  if (!plus) return true;
  char* end = nullptr;
  unsigned long number = std::strtoul(plus + 1, &end, 10);
  return end != plus + 1 && *end == '\0' && number == session;
}

HubPart::HubPart() : idle_(::CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}

HubPart::~HubPart() { Disconnect(); }

int HubPart::Connect(const std::string& full_name) {
  if (!enabled_) return 0;
  closing_.store(false);
  if (client_.Open(nullptr, full_name.c_str(), this) == 0) {
    Disconnect();
    return 0;
  }
  return 1;
}

void HubPart::Disconnect() {
  if (!client_.IsOpen()) return;
  // A notice under way waits for this thread: let it through before the hub
  // object (which waits for its receiver) goes.
  closing_.store(true);
  while (in_flight_.load() > 0) {
    HANDLE idle = idle_.Get();
    if (::MsgWaitForMultipleObjects(1, &idle, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
      MSG message;
      ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
  }
  client_.Close();
}

int __stdcall HubPart::OnHubMessage(unsigned message, const void* data, int length) {
  in_flight_.fetch_add(1);
  ::ResetEvent(idle_.Get());
  int answer = 1;
  HWND target = target_.load();
  if (!closing_.load() && target) answer = Forward(target, message, data, length);
  if (in_flight_.fetch_sub(1) == 1) ::SetEvent(idle_.Get());
  return answer;
}

int HubPart::Forward(HWND target, unsigned message, const void* data, int length) {
  // The hub calls the sink: nothing may be thrown back into it.
  std::unique_ptr<QueuedNotice> notice;
  try {
    notice.reset(new QueuedNotice);
    // The text as a terminated string, whatever the sender passed.
    if (data && length > 0)
      notice->text_copy.assign(static_cast<const char*>(data),
                               strnlen(static_cast<const char*>(data), length));
  } catch (...) {
    return 0;
  }
  notice->code = message;
  notice->text = notice->text_copy.c_str();
  notice->length = data ? length : 0;
  notice->handled = QueuedNotice::Release;
  DWORD_PTR result = 1;
  QueuedNotice* queued = notice.release();  // from here on owned by its two references
  int answer = 0;
  if (::SendMessageTimeoutW(target, kMsgHubNotice, 0, reinterpret_cast<LPARAM>(queued), SMTO_NORMAL,
                            notice_wait_ms_.load(), &result)) {
    answer = static_cast<int>(result);
  } else {
    const DWORD error = ::GetLastError();
    LogPrintLevel(kLogWarning, "HubPart: hub message %u not taken by the dialog (error %lu)", message,
                  static_cast<unsigned long>(error));
    // Timed out, the window may still take it later; a window that is gone never will.
    if (error != ERROR_TIMEOUT && !::IsWindow(target)) QueuedNotice::Release(queued);
  }
  QueuedNotice::Release(queued);
  return answer;
}

int HubPart::Send(unsigned code, const void* data, int length, const char* connection) const {
  if (!client_.IsOpen()) return -1;
  return client_.SendToConnection(code, data, TextLength(data, length), connection);
}

int HubPart::Post(const char* connections, unsigned code, const void* data, int length) const {
  if (!client_.IsOpen()) return -1;
  return client_.PostToConnection(connections, code, data, TextLength(data, length));
}

int HubPart::SendToProgram(const char* program, unsigned code, const void* data, int length) const {
  if (!client_.IsOpen()) return -1;
  return client_.SendToProgram(program, code, data, TextLength(data, length));
}

int HubPart::SendToModules(unsigned code, const char* text, int length, int /*parameter*/,
                           const char* pattern) const {
  if (!client_.IsOpen() || !pattern) return 0;
  ModuleQuery query = {pattern, 0, std::string()};
  GetSessionID(&query.session);
  client_.EnumClients(CollectModule, &query);
  if (query.list.empty()) return 0;
  return Post(query.list.c_str(), code, text, length);
}

}  // namespace kov::ui
