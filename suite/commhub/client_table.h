// The hub's list of joined clients, shared by every process of the hub in a
// named file mapping and guarded by a named mutex. A slot holds a client's
// id (which also names its pipe), its process and the name it joined with.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kov/win_handles.h"

namespace kov::hub {

constexpr unsigned kMaxClients = 128;
constexpr unsigned kClientNameSize = 128;  // with the terminating 0

// The mapping's layout; fixed-width fields only, so 32-bit and 64-bit
// processes share it.
#pragma pack(push, 4)
struct ClientSlot {
  uint32_t id;  // 0: free
  uint32_t process_id;
  uint32_t reserved[2];
  char name[kClientNameSize];
};
struct ClientTableLayout {
  uint32_t magic;
  uint32_t version;
  uint32_t next_id;
  uint32_t reserved;
  ClientSlot slots[kMaxClients];
};
#pragma pack(pop)

struct ClientEntry {
  uint32_t id;
  uint32_t process_id;
  std::string name;
};

class ClientTable {
 public:
  ClientTable() = default;
  ~ClientTable();
  ClientTable(const ClientTable&) = delete;
  ClientTable& operator=(const ClientTable&) = delete;

  // Opens (or creates) the mapping and the mutex. False when neither the
  // all-sessions nor the session's own objects can be had.
  bool Attach();
  bool IsAttached() const { return view_ != nullptr; }

  // Frees the slots of clients whose process has ended, then reserves a slot
  // for `name`: takes fresh ids until `claim(id, context)`
  // accepts one (it creates the client's endpoint), then fills the slot.
  // Returns the id, or 0 when the table is full or no id was accepted.
  typedef bool (*ClaimFn)(uint32_t id, void* context);
  uint32_t Add(const char* name, ClaimFn claim, void* context);
  // Frees the slot of `id` (nothing when it is not listed).
  void Remove(uint32_t id);
  bool Contains(uint32_t id);
  // Every listed client, in slot order.
  std::vector<ClientEntry> Snapshot();

 private:
  class Lock;
  void Repair();

  ScopedHandle mapping_;
  ScopedHandle mutex_;
  ClientTableLayout* view_ = nullptr;
};

}  // namespace kov::hub
