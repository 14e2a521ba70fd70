/*
 * Connects to the communication hub by loading its library and creating one communication object
 * through the exported factory. Open stores the library and the object together, Close gives both
 * back, and the send and enumeration calls pass straight through to the object while it exists.
 */
#include "kov/hub_client.h"

#include <cstring>

#include "kov/library_load.h"

namespace kov {

std::string HubClient::LibraryPath(const char* folder) {
  if (!folder || folder[0] == '\0') return kHubLibrary;
  std::string path = folder;
  if (path.back() != '\\' && path.back() != '/') path += '\\';
  return path + kHubLibrary;
}

int HubClient::Open(const char* folder, const char* client_name, IHubSink* sink) {
  Close();
  if (!client_name) return 0;
  // Held locally until everything has succeeded, so each early return unloads it again.
  ScopedLibrary library(folder && *folder ? LoadSuiteLibrary(folder, kHubLibrary)
                                          : LoadHostLibrary(kHubLibrary));
  if (!library) return 0;
  auto create = reinterpret_cast<CreateCommunicationObjectFn>(
      reinterpret_cast<void*>(GetProcAddress(library.Get(), kHubFactoryExport)));
  if (!create) return 0;
  char name[128];
  // Cuts the name to 127 characters and always ends it.
  lstrcpynA(name, client_name, sizeof(name));
  ICommObject* object = nullptr;
  int result = create(&object, sink, name, 1);
  // Zero means failure for this factory. An object that came with it is released while the library
  // is still loaded.
  if (result == 0 || !object) {
    if (object) object->Release();
    return 0;
  }
  library_ = std::move(library);
  object_ = object;
  return result;
}

void HubClient::Close() {
  if (object_) {
    // Must come before the library is reset, since Release runs code inside it.
    object_->Release();
    object_ = nullptr;
  }
  library_.Reset();
}

int HubClient::SendToProgram(const char* program, unsigned message, const void* data, int length) const {
  // Without a connection the three sending calls answer differently: kHubNotSent here, -1 for
  // SendToConnection and 0 for PostToConnection.
  return object_ ? object_->SendToProgram(program, message, data, length) : kHubNotSent;
}

int HubClient::SendToConnection(unsigned message, const void* data, int length,
                                const char* connection) const {
  return object_ ? object_->SendToConnection(message, data, length, connection) : -1;
}

int HubClient::PostToConnection(const char* connections, unsigned message, const void* data,
                                int length) const {
  return object_ ? object_->PostToConnection(connections, message, data, length) : 0;
}

int HubClient::EnumClients(HubClientFilter filter, void* context) const {
  return object_ ? object_->EnumClients(filter, context) : 0;
}

}  // namespace kov
