// The library's only export: joins the hub and hands out a communication object.
#include <cstring>

#include "hub_connection.h"
#include "kov/commhub.h"

// CreateCommunicationObject(out object, sink or null, client name, flags):
// kHubJoined with the object, or 0 with a null object when the name is empty
// or holds ";" (names are joined with ";" when posting) or the hub cannot be
// joined. Only the first 127 characters of the name count.
extern "C" int __stdcall CreateCommunicationObject(kov::ICommObject** object, kov::IHubSink* sink,
                                                   const char* client_name, int /*flags*/) {
  if (!object) return 0;
  *object = nullptr;
  if (!client_name || client_name[0] == '\0') return 0;
  if (std::memchr(client_name, ';', strnlen(client_name, kov::hub::kClientNameSize - 1))) return 0;
  kov::hub::HubConnection* connection = kov::hub::HubConnection::Join(sink, client_name);
  if (!connection) return 0;
  *object = connection;
  return kov::kHubJoined;
}
