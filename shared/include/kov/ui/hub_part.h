// A dialog's link to the communication hub. The hub calls the sink on a
// thread of its own; the part hands each notice to the dialog's thread (a
// sent window message) so that the dialog handles it there, and makes sure
// no notice is under way when it leaves the hub.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "kov/commhub.h"
#include "kov/hub_client.h"
#include "kov/win_handles.h"

namespace kov::ui {

// Sent to the dialog with lParam = HubNotice*: handle the notice on the UI thread.
constexpr UINT kMsgHubNotice = WM_APP + 0x2C0;

// How long the hub's thread waits for the dialog's thread to take a notice.
constexpr DWORD kNoticeWaitMs = 10000;

struct HubNotice {
  unsigned code;
  const char* text;
  int length;
  // Called by the window once it has handled the notice (null: the sender
  // keeps the notice on its own stack and waits without a limit).
  void (*handled)(HubNotice* notice) = nullptr;
};

// True when the hub client `client_name` belongs to the module `pattern`:
// the client name up to its first ".", "+" or end (at most 64 characters)
// equals the pattern up to its first "." (case-insensitive), and a client
// name holding "+" ends in the session `session` after its last "+".
bool ModuleNameMatches(const char* client_name, const char* pattern, unsigned session);

class HubPart : public IHubSink {
 public:
  HubPart();
  ~HubPart();
  HubPart(const HubPart&) = delete;
  HubPart& operator=(const HubPart&) = delete;

  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool Enabled() const { return enabled_; }
  // The window that handles notices (on its own thread); null: none.
  void SetTarget(HWND window) { target_.store(window); }
  // The longest wait for the dialog's thread to take one notice (a hung
  // dialog must not hold the hub's thread); a notice not taken in time is
  // logged and answered 0.
  void SetNoticeWait(DWORD ms) { notice_wait_ms_.store(ms); }
  // True while a notice is on its way to the dialog's thread.
  bool NoticeInFlight() const { return in_flight_.load() > 0; }

  // Joins the hub as `full_name` with this part as sink. 1, or 0 (no hub).
  int Connect(const std::string& full_name);
  void Disconnect();
  bool IsConnected() const { return client_.IsOpen(); }

  int __stdcall OnHubMessage(unsigned message, const void* data, int length) override;

  // The hub object's operations; a length of -1 means the text's length
  // plus its terminator, at most 65535. Without a hub nothing is sent (-1).
  int Send(unsigned code, const void* data, int length, const char* connection) const;
  int Post(const char* connections, unsigned code, const void* data, int length) const;
  int SendToProgram(const char* program, unsigned code, const void* data, int length) const;
  // Posts to every client of the module `pattern` in this session; the
  // number of clients it was queued for (0 when none matched).
  int SendToModules(unsigned code, const char* text, int length, int parameter, const char* pattern) const;

 private:
  // Hands one notice to the dialog's thread and waits (bounded) for its answer.
  int Forward(HWND target, unsigned message, const void* data, int length);

  bool enabled_ = true;
  HubClient client_;
  std::atomic<HWND> target_{nullptr};
  std::atomic<bool> closing_{false};
  std::atomic<int> in_flight_{0};
  std::atomic<DWORD> notice_wait_ms_{kNoticeWaitMs};
  ScopedHandle idle_;  // set whenever no notice is under way
};

}  // namespace kov::ui
