// One "VnConfig.cfg" on disk, shared by every process that uses it.
//
// Readers keep a parsed copy and reload it when the file on disk is another
// one (volume, file index, size or write time differ). Writers take a named
// mutex (one per file), reload, change a copy, write it to "<file>.new" and
// move that over the file in one rename, so a reader always sees either the
// old or the new file whole, and a crash at any point leaves one of them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config_tree.h"
#include "kov/win_handles.h"

namespace kov {

class ConfigStore {
 public:
  // The store of the file at `path` (one per file and process). kCfgOk;
  // kCfgErrNoFile when the file is missing or unreadable; kCfgErrBadFile
  // when it is damaged or not a configuration file.
  static int Open(const std::string& path, std::shared_ptr<ConfigStore>* out);

  // Writes `tree` as the whole file at `path`, creating or replacing it
  // (under the file's lock, with the same rename as every write).
  static int Replace(const std::string& path, const ConfigTree& tree);

  // Called after the new file is written and before it replaces the old
  // one; tests use it to stop a writer at the worst moment.
  static void SetBeforeReplaceHook(void (*hook)());

  ConfigStore(const ConfigStore&) = delete;
  ConfigStore& operator=(const ConfigStore&) = delete;
  ~ConfigStore();

  const std::string& Path() const { return path_; }

  // Brings the copy up to date and lets `read` look at it. Returns the
  // reload's error, or what `read` returns.
  int Read(const std::function<int(const ConfigTree&)>& read);

  // Under the file's lock: reloads, lets `change` edit a copy and, when it
  // returns kCfgOk, writes the copy. The file is untouched on any error.
  int Modify(const std::function<int(ConfigTree*)>& change);

  // Deferred changes: a thread's changes of items wait here (the file is
  // untouched) until the same thread commits them, all in one Modify, applied
  // in order to the file as it is then, so that other writers' changes are
  // kept. A change is checked when queued (against the file and the thread's
  // earlier changes) and again at the commit.
  using ItemChange = std::function<int(ConfigItem*)>;
  // Queues `change` of `item` in the node at `path` (the item created when
  // `create` and missing). On kCfgErrNoNode, kCfgErrNoItem or the change's
  // own error nothing is queued.
  int Defer(const NodePath& path, uint32_t item, bool create, ItemChange change);
  // Lets `read` look at the item as the thread's commit would leave it.
  int ReadDeferred(const NodePath& path, uint32_t item, const std::function<int(const ConfigItem&)>& read);
  // Writes the calling thread's changes in one commit and forgets them,
  // written or not; kCfgOk when there were none.
  int CommitDeferred();

 private:
  struct FileStamp {
    DWORD volume = 0, index_high = 0, index_low = 0, size_low = 0, size_high = 0;
    FILETIME written = {0, 0};
    bool operator==(const FileStamp& other) const;
  };

  explicit ConfigStore(const std::string& path);
  // With mutex_ held; `writing` with the file lock held too.
  int Reload(bool writing = false);
  // The write counter in the file's header, or -1 when it cannot be read.
  static int64_t HeaderGeneration(HANDLE file);
  int WriteLocked(const ConfigTree& tree, uint32_t generation);  // with both locks held
  static int WriteFileAtomically(const std::string& path, const std::string& bytes);
  static int StampOf(HANDLE file, FileStamp* stamp);
  static ScopedHandle OpenFileLock(const std::string& path);

  struct DeferredChange {
    NodePath path;
    uint32_t item;
    bool create;
    ItemChange change;
  };
  // Applies one deferred change to `tree`.
  static int ApplyChange(ConfigTree* tree, const DeferredChange& change);
  // With mutex_ held: reloads the copy when the file changed, then gives the
  // item as the calling thread's changes leave it; false in *exists when it
  // is missing.
  int DeferredView(const NodePath& path, uint32_t item, ConfigItem* view, bool* exists);

  std::string path_;
  std::mutex mutex_;        // this process's users of the copy
  ScopedHandle file_lock_;  // the named mutex shared by every process
  bool loaded_ = false;
  FileStamp stamp_;
  ConfigTree tree_;
  uint32_t generation_ = 0;
  std::map<DWORD, std::vector<DeferredChange>> deferred_;  // by thread id
};

}  // namespace kov
