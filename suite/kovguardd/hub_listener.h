// The monitor service's place on the suite's communication hub: it joins as
// "KOVGUARDD.EXE", writes every message it receives to the debug log, and
// calls back when it is told to stop (message 110).
#pragma once

#include "kov/commhub.h"
#include "kov/win_handles.h"

namespace kov {

class HubListener final : public IHubSink {
 public:
  using StopCallback = void (*)(void* context);

  HubListener(StopCallback on_stop, void* context) : on_stop_(on_stop), context_(context) {}
  ~HubListener() { Leave(); }
  HubListener(const HubListener&) = delete;
  HubListener& operator=(const HubListener&) = delete;

  // Loads CommHub.dll and joins the hub. False, and no messages, without
  // the library, its export or a connection.
  bool Join();
  // Leaves the hub; no message arrives after it returns.
  void Leave();

  int __stdcall OnHubMessage(unsigned message, const void* data, int length) override;

 private:
  StopCallback on_stop_;
  void* context_;
  ScopedLibrary library_;
  ICommObject* object_ = nullptr;
};

}  // namespace kov
