#include "hub_stop_request.h"

#include <windows.h>

#include "bounded_copy.h"
#include "kov/commhub.h"
#include "kov/monitor_service_names.h"
#include "kov/win_handles.h"

namespace kov {
namespace {

int __stdcall FindMonitorClient(const char* client_name, void* context) {
  if (client_name && ::lstrcmpiA(client_name, kMonitorHubName) == 0) {
    *static_cast<bool*>(context) = true;
    return 0;  // found: stop the listing
  }
  return 1;
}

}  // namespace

bool SendHubStopRequest(const char* hub_library) {
  ScopedLibrary hub(::LoadLibraryA(hub_library));
  if (!hub) return false;
  auto create = reinterpret_cast<CreateCommunicationObjectFn>(
      reinterpret_cast<void*>(::GetProcAddress(hub.Get(), kHubFactoryExport)));
  if (!create) return false;
  char client_name[128] = {};
  CopyBounded(client_name, sizeof(client_name), kSetupHubName);
  ICommObject* object = nullptr;
  create(&object, nullptr, client_name, 1);
  if (!object) return false;
  // A connected hub says nothing about the monitor: the message counts only
  // when the monitor has joined and the hub took it for the monitor.
  bool delivered = false;
  if (object->IsConnected()) {
    bool monitor_joined = false;
    object->EnumClients(&FindMonitorClient, &monitor_joined);
    delivered =
        monitor_joined && object->SendToProgram(kMonitorHubName, kMsgStopService, nullptr, 0) == kHubSent;
  }
  object->Release();
  return delivered;
}

}  // namespace kov
