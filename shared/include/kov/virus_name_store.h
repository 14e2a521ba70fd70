// The names of the viruses the scan engine has reported, kept by id in one
// small file of the data folder ("VirusNames.txt") that several processes
// share: the scan middle layer adds a name when the engine reports it, the
// virus-information service (VnCommon.dll object 16) answers from it. The
// engine names every virus it finds, so the names are right for any database
// it loads, and reading them costs nothing that grows with that database.
//
// One line per name, "<id in 8 hex digits> <name>\r\n", appended by a single
// write (appends of several processes never mix); a line cut short is
// ignored, the first line of an id holds.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace kov {

constexpr char kVirusNameStoreFile[] = "VirusNames.txt";
// The store is read up to this size; names beyond it are not taken.
constexpr uint64_t kMaxVirusNameStore = 8u * 1024 * 1024;

// "<data folder of product Kov>\VirusNames.txt" (empty without a data folder).
std::wstring VirusNameStorePath();

// Reads the store incrementally: what other processes append becomes
// visible at the next Refresh. Not thread-safe (callers lock).
class VirusNameReader {
 public:
  explicit VirusNameReader(std::wstring path) : path_(std::move(path)) {}
  // Reads the lines appended since the last call; false when the file
  // cannot be read (a missing store holds no names).
  bool Refresh();
  // The name of `id`, or nullptr.
  const std::string* Find(uint32_t id) const;
  size_t Count() const { return names_.size(); }

 private:
  std::wstring path_;
  uint64_t read_ = 0;  // bytes of whole lines taken so far
  std::map<uint32_t, std::string> names_;
};

// Adds the engine's names to the store, each once.
class VirusNameWriter {
 public:
  explicit VirusNameWriter(std::wstring path) : path_(std::move(path)), reader_(path_) {}
  // Stores the official name of `engine_name` under VirusIdFromName unless
  // the store has it already. False when it could not be written.
  bool Remember(const std::string& engine_name);

 private:
  std::wstring path_;
  VirusNameReader reader_;
};

}  // namespace kov
