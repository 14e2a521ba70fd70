#include "client_table.h"

#include <cstring>

#include "kov/all_users_security.h"

namespace kov::hub {

namespace {

constexpr uint32_t kTableMagic = 0x4255484B;  // "KHUB"
constexpr uint32_t kTableVersion = 1;
constexpr DWORD kLockTimeoutMs = 10000;

// All-sessions names first (the monitor service runs in another session than
// the desktop programs on newer Windows); a process without the right to
// create global objects falls back to its session's own.
struct ObjectNames {
  const char* mapping;
  const char* mutex;
};
constexpr ObjectNames kObjectNames[] = {
    {"Global\\KovCommHub.Clients.v1", "Global\\KovCommHub.Lock.v1"},
    {"KovCommHub.Clients.v1", "KovCommHub.Lock.v1"},
};

// True when the process `process_id` has ended. A process this one may not
// look at counts as running.
bool ProcessIsGone(uint32_t process_id) {
  if (process_id == 0) return true;
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, process_id);
  if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
  bool gone = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return gone;
}

}  // namespace

// Holds the table's mutex; an abandoned mutex (its owner died) is taken over
// and the table checked before use.
class ClientTable::Lock {
 public:
  explicit Lock(ClientTable& table) : table_(table) {
    if (!table.view_) return;
    DWORD wait = WaitForSingleObject(table.mutex_.Get(), kLockTimeoutMs);
    held_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    if (held_) table.Repair();
  }
  ~Lock() {
    if (held_) ReleaseMutex(table_.mutex_.Get());
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  bool Held() const { return held_; }

 private:
  ClientTable& table_;
  bool held_ = false;
};

ClientTable::~ClientTable() {
  if (view_) UnmapViewOfFile(view_);
}

bool ClientTable::Attach() {
  if (view_) return true;
  AllUsersSecurity mutex_security(SharedObjectKind::kMutex);
  AllUsersSecurity mapping_security(SharedObjectKind::kFileMapping);
  for (const ObjectNames& names : kObjectNames) {
    ScopedHandle mutex(CreateMutexA(mutex_security.Get(), FALSE, names.mutex));
    if (!mutex) mutex.Reset(OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, names.mutex));
    if (!mutex) continue;
    ScopedHandle mapping(OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, names.mapping));
    if (!mapping) {
      mapping.Reset(CreateFileMappingA(INVALID_HANDLE_VALUE, mapping_security.Get(), PAGE_READWRITE, 0,
                                       sizeof(ClientTableLayout), names.mapping));
    }
    if (!mapping) continue;
    void* view =
        MapViewOfFile(mapping.Get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(ClientTableLayout));
    if (!view) continue;
    mutex_ = std::move(mutex);
    mapping_ = std::move(mapping);
    view_ = static_cast<ClientTableLayout*>(view);
    return true;
  }
  return false;
}

// Called with the mutex held: a new mapping is all zeros, and a table of
// another layout (or a damaged one) is started afresh. Names are always
// kept terminated.
void ClientTable::Repair() {
  if (view_->magic != kTableMagic || view_->version != kTableVersion) {
    std::memset(view_, 0, sizeof(*view_));
    view_->magic = kTableMagic;
    view_->version = kTableVersion;
    view_->next_id = 1;
  }
  for (ClientSlot& slot : view_->slots) slot.name[kClientNameSize - 1] = '\0';
}

uint32_t ClientTable::Add(const char* name, ClaimFn claim, void* context) {
  Lock lock(*this);
  if (!lock.Held()) return 0;
  // Clients whose process ended without leaving (it crashed or was killed)
  // give their slots back, so that they cannot fill the table.
  for (ClientSlot& slot : view_->slots) {
    if (slot.id != 0 && ProcessIsGone(slot.process_id)) std::memset(&slot, 0, sizeof(slot));
  }
  ClientSlot* free_slot = nullptr;
  for (ClientSlot& slot : view_->slots) {
    if (slot.id == 0) {
      free_slot = &slot;
      break;
    }
  }
  if (!free_slot) return 0;
  // An id whose endpoint exists already (a stale or foreign one) is skipped.
  for (int attempt = 0; attempt < 16; ++attempt) {
    uint32_t id = view_->next_id++;
    if (id == 0) id = view_->next_id++;
    if (!claim(id, context)) continue;
    free_slot->id = id;
    free_slot->process_id = GetCurrentProcessId();
    lstrcpynA(free_slot->name, name, kClientNameSize);
    return id;
  }
  return 0;
}

void ClientTable::Remove(uint32_t id) {
  Lock lock(*this);
  if (!lock.Held() || id == 0) return;
  for (ClientSlot& slot : view_->slots) {
    if (slot.id == id) std::memset(&slot, 0, sizeof(slot));
  }
}

bool ClientTable::Contains(uint32_t id) {
  Lock lock(*this);
  if (!lock.Held() || id == 0) return false;
  for (const ClientSlot& slot : view_->slots) {
    if (slot.id == id) return true;
  }
  return false;
}

std::vector<ClientEntry> ClientTable::Snapshot() {
  std::vector<ClientEntry> entries;
  Lock lock(*this);
  if (!lock.Held()) return entries;
  for (const ClientSlot& slot : view_->slots) {
    if (slot.id != 0) entries.push_back({slot.id, slot.process_id, slot.name});
  }
  return entries;
}

}  // namespace kov::hub
