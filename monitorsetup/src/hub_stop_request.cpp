#include "hub_stop_request.h"

#include <windows.h>

#include "bounded_copy.h"
#include "kov/commhub.h"
#include "kov/monitor_service_names.h"
#include "kov/win_handles.h"

namespace kov {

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
  const bool connected = object->IsConnected() != 0;
  // The send result tells nothing about the stop; the caller waits for it.
  if (connected) object->SendToProgram(kMonitorHubName, kMsgStopService, nullptr, 0);
  object->Release();
  return connected;
}

}  // namespace kov
