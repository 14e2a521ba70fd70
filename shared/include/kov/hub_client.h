// A module's connection to the suite's communication hub: the hub library,
// the communication object and the sink the module hands in. Open loads
// "CommHub.dll" and joins; Close (or destruction) releases the object and
// then unloads the library.
#pragma once

#include <string>

#include "kov/commhub.h"
#include "kov/win_handles.h"

namespace kov {

class HubClient {
 public:
  HubClient() = default;
  ~HubClient() { Close(); }
  HubClient(const HubClient&) = delete;
  HubClient& operator=(const HubClient&) = delete;

  // Loads the hub library from `folder` + "\CommHub.dll", or, when `folder`
  // is null or empty, from the host program's folder (LoadHostLibrary); never
  // through the search order. Then joins under `client_name`
  // (copied into a 128-byte buffer first) with `sink` (null to only send).
  // Returns the factory's result (kHubJoined on success) when it gave a
  // non-zero result and an object, which the client then keeps; otherwise 0
  // (library, export or object missing). Closes any earlier connection first.
  int Open(const char* folder, const char* client_name, IHubSink* sink);
  void Close();

  bool IsOpen() const { return object_ != nullptr; }
  ICommObject* Object() const { return object_; }

  // The object's operations; without an object nothing is sent.
  int IsConnected() const { return object_ ? object_->IsConnected() : 0; }
  int SendToProgram(const char* program, unsigned message, const void* data, int length) const;
  int SendToConnection(unsigned message, const void* data, int length, const char* connection) const;
  int PostToConnection(const char* connections, unsigned message, const void* data, int length) const;
  int EnumClients(HubClientFilter filter, void* context) const;

  // The library's path for messages ("CommHub.dll" or folder + name).
  static std::string LibraryPath(const char* folder);

 private:
  ScopedLibrary library_;
  ICommObject* object_ = nullptr;
};

}  // namespace kov
