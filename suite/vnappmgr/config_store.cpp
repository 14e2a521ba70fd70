/*
 * Keeps a parsed copy of a configuration file in step with the disk and lets threads and processes
 * change it without losing each other's writes. Open hands out one shared store per file in the
 * process; mutex_ guards its tree, stamp and deferred queues. Modify adds a named mutex that
 * writers in other processes take too, reloads, changes a copy and replaces the file whole.
 * Readers need no file lock, since they find either the old file or the new one. Deferred changes
 * wait per thread until CommitDeferred applies them in one Modify.
 */
#include "config_store.h"

#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>

#include "config_file_format.h"
#include "kov/all_users_security.h"
#include "kov/appmgr.h"
#include "kov/critical_section.h"

namespace kov {
namespace {

constexpr DWORD kLockTimeoutMs = 10000;
constexpr int kReplaceAttempts = 200;  // readers hold the file only for a moment

// When set, it runs between the finished temporary file and the replacement, while the writer
// still holds the file lock.
void (*g_before_replace_hook)() = nullptr;

// The stores open in this process, one per file (named in upper case). Built
// when the library loads: a guarded function-local static would leave its
// lock's memory behind at every unload.
struct StoreRegistry {
  CriticalSection lock;
  // Weak pointers, so the registry keeps no store alive. The slot of a store that is gone stays in
  // the map and is filled again by the next Open.
  std::map<std::string, std::weak_ptr<ConfigStore>> stores;
};
StoreRegistry g_registry;

std::string FullPath(const std::string& path) {
  char full[MAX_PATH * 2];
  DWORD length = GetFullPathNameA(path.c_str(), sizeof(full), full, nullptr);
  // When the buffer is too small, the call returns the size it needs, which is at least
  // sizeof(full). The path is then used as given.
  if (length == 0 || length >= sizeof(full)) return path;
  return std::string(full, length);
}

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

// Waits for the file lock; a lock left by a crashed writer is taken over.
class FileLockHolder {
 public:
  explicit FileLockHolder(HANDLE mutex) : mutex_(mutex) {
    // A mutex that could not be created counts as not held, so the writers answer kCfgErrBusy and
    // never write unlocked.
    DWORD wait = mutex_ ? WaitForSingleObject(mutex_, kLockTimeoutMs) : WAIT_FAILED;
    // An abandoned mutex is owned after the wait like any other. The file is only ever swapped in
    // whole, so the writer that died left a complete old or new one.
    held_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
  }
  ~FileLockHolder() {
    if (held_) ReleaseMutex(mutex_);
  }
  FileLockHolder(const FileLockHolder&) = delete;
  FileLockHolder& operator=(const FileLockHolder&) = delete;
  bool Held() const { return held_; }

 private:
  HANDLE mutex_;
  bool held_ = false;
};

}  // namespace

bool ConfigStore::FileStamp::operator==(const FileStamp& other) const {
  return volume == other.volume && index_high == other.index_high && index_low == other.index_low &&
         size_low == other.size_low && size_high == other.size_high &&
         CompareFileTime(&written, &other.written) == 0;
}

ConfigStore::ConfigStore(const std::string& path) : path_(path), file_lock_(OpenFileLock(path)) {}

ConfigStore::~ConfigStore() = default;

void ConfigStore::SetBeforeReplaceHook(void (*hook)()) { g_before_replace_hook = hook; }

// Finds or makes the one store of the file and proves it readable. A missing or bad file fails
// here; Open never creates one, and *out is left alone on failure.
int ConfigStore::Open(const std::string& path, std::shared_ptr<ConfigStore>* out) {
  if (path.empty() || !out) return kCfgErrInvalidArg;
  std::string full = FullPath(path);
  std::shared_ptr<ConfigStore> store;
  {
    CriticalSectionLock guard(&g_registry.lock);
    // The key is in upper case because Windows paths ignore case, so a.cfg and A.CFG in one folder
    // share a store, its cache and its queues.
    std::weak_ptr<ConfigStore>& slot = g_registry.stores[UpperCase(full)];
    store = slot.lock();
    if (!store) {
      store.reset(new ConfigStore(full));
      slot = store;
    }
  }
  // The file is read after the registry lock is released, so a slow disk does not hold up the
  // opening of other files.
  int result = store->Read([](const ConfigTree&) { return kCfgOk; });
  if (result != kCfgOk) return result;
  *out = std::move(store);
  return kCfgOk;
}

// Puts a whole new tree in place without needing a store or a valid old file. Stores already open
// notice the new file at their next Reload.
int ConfigStore::Replace(const std::string& path, const ConfigTree& tree) {
  std::string full = FullPath(path);
  ScopedHandle lock = OpenFileLock(full);
  FileLockHolder holder(lock.Get());
  if (!holder.Held()) return kCfgErrBusy;
  uint32_t generation = 0;
  // Keep counting writes when the file already holds a configuration.
  ScopedFile file(CreateFileA(full.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file) {
    int64_t stored = HeaderGeneration(file.Get());
    // A header that cannot be read gives -1 and leaves 0, so the new file starts at generation 1;
    // a file at 7 goes on with 8.
    if (stored >= 0) generation = static_cast<uint32_t>(stored);
    // Our own open handle could make the replacement of the file fail.
    file.Reset();
  }
  return WriteFileAtomically(full, SerializeConfig(tree, generation + 1));
}

// The callback runs with mutex_ held, which is not recursive, so it must not call back into the
// store.
int ConfigStore::Read(const std::function<int(const ConfigTree&)>& read) {
  std::lock_guard<std::mutex> guard(mutex_);
  int result = Reload();
  if (result != kCfgOk) return result;
  return read(tree_);
}

// Takes mutex_ first and the file lock second. The callback is under the same rule as in Read, and
// any answer but kCfgOk drops the change.
int ConfigStore::Modify(const std::function<int(ConfigTree*)>& change) {
  std::lock_guard<std::mutex> guard(mutex_);
  FileLockHolder holder(file_lock_.Get());
  if (!holder.Held()) return kCfgErrBusy;
  // Reloading under the file lock bases the change on the last write of any process; an older tree
  // would undo what others wrote in between.
  int result = Reload(true);
  if (result != kCfgOk) return result;
  // The change gets a copy, so tree_ still matches the file if the change is refused or the write
  // fails.
  ConfigTree changed = tree_;
  result = change(&changed);
  if (result != kCfgOk) return result;
  return WriteLocked(changed, generation_ + 1);
}

// Stricter than DeferredView: a node or item that has gone since the change was queued is an error
// here, and it stops the whole commit.
int ConfigStore::ApplyChange(ConfigTree* tree, const DeferredChange& change) {
  auto node = tree->nodes.find(change.path);
  if (node == tree->nodes.end()) return kCfgErrNoNode;
  auto found = node->second.find(change.item);
  if (found == node->second.end()) {
    if (!change.create) return kCfgErrNoItem;
    found = node->second.emplace(change.item, ConfigItem()).first;
  }
  return change.change(&found->second);
}

// Builds the item as the calling thread would see it: the file's value with the thread's queued
// changes applied in order. If the file holds 5 and the thread has queued a write of 7 and then a
// lock, it sees a locked 7 while other threads still read 5. The caller holds mutex_.
int ConfigStore::DeferredView(const NodePath& path, uint32_t item, ConfigItem* view, bool* exists) {
  int result = Reload();
  if (result != kCfgOk) return result;
  auto node = tree_.nodes.find(path);
  if (node == tree_.nodes.end()) return kCfgErrNoNode;
  auto found = node->second.find(item);
  *exists = found != node->second.end();
  if (*exists) *view = found->second;
  auto queued = deferred_.find(GetCurrentThreadId());
  if (queued == deferred_.end()) return kCfgOk;
  for (const DeferredChange& change : queued->second) {
    if (change.item != item || change.path != path) continue;
    if (!*exists) {
      // This change needs an item to exist, and up to this point in the queue there is none.
      if (!change.create) continue;
      *view = ConfigItem();
      *exists = true;
    }
    // A change another writer has made impossible since shows as it was;
    // the commit refuses it.
    ConfigItem changed = *view;
    // The change runs on a copy, so one that fails halfway leaves no trace in the view.
    if (change.change(&changed) == kCfgOk) *view = std::move(changed);
  }
  return kCfgOk;
}

// Tries the change on the thread's view first, so a locked item or a wrong type is refused now and
// not only at the commit. The changed view is then thrown away; just the change itself is queued.
int ConfigStore::Defer(const NodePath& path, uint32_t item, bool create, ItemChange change) {
  std::lock_guard<std::mutex> guard(mutex_);
  ConfigItem view;
  bool exists = false;
  int result = DeferredView(path, item, &view, &exists);
  if (result != kCfgOk) return result;
  if (!exists && !create) return kCfgErrNoItem;
  result = change(&view);
  if (result != kCfgOk) return result;
  deferred_[GetCurrentThreadId()].push_back({path, item, create, std::move(change)});
  return kCfgOk;
}

int ConfigStore::ReadDeferred(const NodePath& path, uint32_t item,
                              const std::function<int(const ConfigItem&)>& read) {
  std::lock_guard<std::mutex> guard(mutex_);
  ConfigItem view;
  bool exists = false;
  int result = DeferredView(path, item, &view, &exists);
  if (result != kCfgOk) return result;
  if (!exists) return kCfgErrNoItem;
  return read(view);
}

// Applies the thread's queue as one write: three queued changes raise the generation by one. If
// any of them fails, none is written, and the queue is empty either way.
int ConfigStore::CommitDeferred() {
  std::vector<DeferredChange> changes;
  {
    // mutex_ is held only while the queue is taken out, because Modify locks it again.
    std::lock_guard<std::mutex> guard(mutex_);
    auto queued = deferred_.find(GetCurrentThreadId());
    if (queued == deferred_.end()) return kCfgOk;
    changes = std::move(queued->second);
    deferred_.erase(queued);
  }
  if (changes.empty()) return kCfgOk;
  return Modify([&](ConfigTree* tree) {
    for (const DeferredChange& change : changes) {
      int result = ApplyChange(tree, change);
      if (result != kCfgOk) return result;
    }
    return kCfgOk;
  });
}

int ConfigStore::Reload(bool writing) {
  // Readers take a cheap look first (no handle): a replaced file mostly has
  // another write time or size. A writer cannot trust that (two writes of the
  // same size within one tick of the clock look alike), so it opens the file
  // and compares the whole stamp and the write counter in the header.
  WIN32_FILE_ATTRIBUTE_DATA attributes;
  if (!writing && loaded_ && GetFileAttributesExA(path_.c_str(), GetFileExInfoStandard, &attributes) &&
      attributes.nFileSizeLow == stamp_.size_low && attributes.nFileSizeHigh == stamp_.size_high &&
      CompareFileTime(&attributes.ftLastWriteTime, &stamp_.written) == 0) {
    return kCfgOk;
  }
  ScopedFile file(CreateFileA(path_.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return kCfgErrNoFile;
  FileStamp stamp;
  // The stamp comes from the open handle, so it belongs to the same file as the bytes read below,
  // even if the path is replaced meanwhile.
  if (StampOf(file.Get(), &stamp) != kCfgOk) return kCfgErrNoFile;
  if (loaded_ && stamp == stamp_ && (!writing || HeaderGeneration(file.Get()) == generation_)) return kCfgOk;
  // HeaderGeneration may have moved the file pointer, so go back to the start.
  if (SetFilePointer(file.Get(), 0, nullptr, FILE_BEGIN) != 0) return kCfgErrNoFile;
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (stamp.size_high != 0 || stamp.size_low > kMaxConfigFileSize) return kCfgErrBadFile;
  std::string bytes(stamp.size_low, '\0');
  DWORD got = 0;
  if (!bytes.empty() &&
      (!ReadFile(file.Get(), &bytes[0], stamp.size_low, &got, nullptr) || got != stamp.size_low)) {
    return kCfgErrNoFile;
  }
  ConfigTree tree;
  uint32_t generation = 0;
  int result = ParseConfig(bytes, &tree, &generation);
  if (result != kCfgOk) return result;
  // The cached state changes only after a full parse. After a failure the old stamp stays, so the
  // next call does not take the bad file for a loaded one.
  tree_ = std::move(tree);
  generation_ = generation;
  stamp_ = stamp;
  loaded_ = true;
  return kCfgOk;
}

// The 64-bit result keeps -1, for an unreadable or foreign header, apart from every 32-bit counter
// value.
int64_t ConfigStore::HeaderGeneration(HANDLE file) {
  char header[kConfigHeaderSize];
  DWORD got = 0;
  if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) != 0 ||
      !ReadFile(file, header, sizeof(header), &got, nullptr) || got != sizeof(header) ||
      memcmp(header, kConfigFileMagic, sizeof(kConfigFileMagic)) != 0) {
    return -1;
  }
  uint32_t generation = 0;
  memcpy(&generation, header + kGenerationOffset, sizeof(generation));
  return generation;
}

// Called with mutex_ and the file lock held.
int ConfigStore::WriteLocked(const ConfigTree& tree, uint32_t generation) {
  // What can fail (an allocation too) comes before the file is replaced:
  // once it is, the write is done and answered so.
  ConfigTree kept = tree;
  int result = WriteFileAtomically(path_, SerializeConfig(tree, generation));
  if (result != kCfgOk) return result;
  tree_.nodes.swap(kept.nodes);
  generation_ = generation;
  loaded_ = false;  // take the new file's stamp on the next read
  ScopedFile file(CreateFileA(path_.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  // The file lock is still held, so this is the stamp of our own file and not of a later writer's.
  // If it cannot be taken, the write still counts, and the next read loads the file again.
  if (file && StampOf(file.Get(), &stamp_) == kCfgOk) loaded_ = true;
  return kCfgOk;
}

// The caller must hold the file lock, because all writers of a file use the same temporary name.
// It lies beside the target, so the move stays on one volume.
int ConfigStore::WriteFileAtomically(const std::string& path, const std::string& bytes) {
  std::string temporary = path + ".new";
  {
    ScopedFile file(CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return kCfgErrWrite;
    DWORD written = 0;
    // The data is flushed before the move; otherwise a power cut could leave the new name on a
    // file with missing content.
    if (!WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size() || !FlushFileBuffers(file.Get())) {
      // The file was opened without sharing, so it must be closed before it can be deleted.
      file.Reset();
      DeleteFileA(temporary.c_str());
      return kCfgErrWrite;
    }
  }
  if (g_before_replace_hook) g_before_replace_hook();
  for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
    if (MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return kCfgOk;
    }
    DWORD error = GetLastError();
    // These two errors are what a reader with the file open causes, and they pass. Any other error
    // ends the attempts at once.
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) break;
    // With 200 attempts the pauses add up to at least a second before the write is given up.
    Sleep(5);
  }
  // The old file is still in place here; only the temporary one is removed.
  DeleteFileA(temporary.c_str());
  return kCfgErrWrite;
}

int ConfigStore::StampOf(HANDLE file, FileStamp* stamp) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return kCfgErrNoFile;
  stamp->volume = info.dwVolumeSerialNumber;
  stamp->index_high = info.nFileIndexHigh;
  stamp->index_low = info.nFileIndexLow;
  stamp->size_high = info.nFileSizeHigh;
  stamp->size_low = info.nFileSizeLow;
  stamp->written = info.ftLastWriteTime;
  return kCfgOk;
}

// One mutex per file, named after its full path, open to every user and
// every session (the monitor service writes from session 0).
ScopedHandle ConfigStore::OpenFileLock(const std::string& path) {
  // Every spelling of a path must give the same mutex name. Two files whose CRCs happen to match
  // share a mutex and merely wait for each other.
  std::string key = UpperCase(FullPath(path));
  char name[64];
  unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(key.data()), static_cast<uInt>(key.size()));
  AllUsersSecurity security(SharedObjectKind::kMutex);
  snprintf(name, sizeof(name), "Global\\VnConfigLock_%08lX", crc);
  ScopedHandle mutex(CreateMutexA(security.Get(), FALSE, name));
  // Creating asks for full access, which a mutex made by another account may deny. Waiting and
  // releasing need only these two rights.
  if (!mutex) mutex.Reset(OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name));
  if (!mutex) {
    // A name without the Global prefix belongs to the session, so this last resort keeps apart
    // only writers of the same session.
    snprintf(name, sizeof(name), "VnConfigLock_%08lX", crc);
    mutex.Reset(CreateMutexA(security.Get(), FALSE, name));
  }
  return mutex;
}

}  // namespace kov
