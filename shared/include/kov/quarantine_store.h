// The suite's quarantine folder. Every file the scan engine is about to change
// is copied in first; the quarantine program lists, restores and deletes the
// copies. One entry is two files named by its id:
//   <id>.qdat  the file's bytes, each XORed with kQuarantineKey so that no
//              scanner finds the quarantined virus again;
//   <id>.qinf  UTF-8 lines "Path=", "Virus=", "Time=" (seconds since 1970),
//              "Size=".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kov {

constexpr unsigned char kQuarantineKey = 0x5A;

struct QuarantineEntry {
  std::string id;
  std::wstring original_path;
  std::string virus;
  int64_t time = 0;
  uint64_t size = 0;
};

class QuarantineStore {
 public:
  explicit QuarantineStore(std::string folder) : folder_(std::move(folder)) {}

  // Copies `path` in (creating the folder when missing) and flushes the copy
  // to disk. False when the folder cannot be made or written or the file
  // cannot be read; the last error says why. *id (optional) receives the new
  // entry's id.
  bool Add(const std::wstring& path, const std::string& virus, std::string* id);
  // Entries, oldest first. An entry whose files are damaged is left out.
  std::vector<QuarantineEntry> List() const;
  // Writes the bytes back to the original path (or `target` when not empty)
  // and drops the entry. The bytes go through a temporary file beside the
  // target, so an existing target is replaced only by a whole copy. False
  // when the target exists and `overwrite` is false (ERROR_FILE_EXISTS), or
  // on any failure: the entry stays and the target is as it was.
  bool Restore(const std::string& id, const std::wstring& target, bool overwrite);
  // Drops the entry.
  bool Remove(const std::string& id);

  const std::string& Folder() const { return folder_; }

 private:
  std::wstring EntryFile(const std::string& id, const char* extension) const;

  std::string folder_;
};

}  // namespace kov
