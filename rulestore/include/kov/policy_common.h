// What both rule-store interfaces of KovPolicy.dll share: the record sink that
// enumerations feed, the text list handed in, the rule key, and the base
// interface with the five common operations. Callers load KovPolicy.dll at run
// time, call CreateKovPolicyInterface and cast the result to the interface of
// the type they asked for (0 or 2: MonitorRuleStore, 1 or 3: UserRuleStore).
//
// The operations are called through the virtual table in the order declared
// here; never reorder them. Every operation returns a result code and throws
// nothing.
//
// Calling conventions on i686: CreateKovPolicyInterface is stdcall and the
// store operations (and RecordSink::Add) are plain member calls (thiscall).
// Only this system's own modules load KovPolicy.dll, all built from these
// declarations, so the export keeps the convention it always had.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kov {

// Receives the records of an enumeration, one call per row. The record belongs
// to the store and is valid only during the call.
class RecordSink {
 public:
  virtual void Add(const void* record) = 0;

 protected:
  ~RecordSink() = default;
};

// A sink that keeps a copy of every record it receives, in order. Records use
// it for their own lists (children of a tree node, rules of a process entry).
template <typename T>
class RecordList final : public RecordSink {
 public:
  void Add(const void* record) override { items_.push_back(*static_cast<const T*>(record)); }

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const T& operator[](std::size_t i) const { return items_[i]; }
  T& operator[](std::size_t i) { return items_[i]; }
  typename std::vector<T>::const_iterator begin() const { return items_.begin(); }
  typename std::vector<T>::const_iterator end() const { return items_.end(); }
  typename std::vector<T>::iterator begin() { return items_.begin(); }
  typename std::vector<T>::iterator end() { return items_.end(); }
  void push_back(T item) { items_.push_back(std::move(item)); }
  void clear() { items_.clear(); }

 private:
  std::vector<T> items_;
};

// An ordered list of texts handed to the store (SQL statements, module paths).
class StringList {
 public:
  StringList() = default;
  StringList(std::initializer_list<std::string> texts) : texts_(texts) {}

  void Add(std::string text) { texts_.push_back(std::move(text)); }
  int Count() const { return static_cast<int>(texts_.size()); }
  const char* At(int i) const { return texts_[static_cast<std::size_t>(i)].c_str(); }

 private:
  std::vector<std::string> texts_;
};

// Identifies a rule for the behaviour monitor: the rule's ID in the low 16
// bits, its class (1 base, 2 levelled, 4 control list, 8 protect list, 16 run
// list) shifted left by 16.
using RuleKey = std::uint32_t;

inline RuleKey MakeRuleKey(int id, std::uint32_t rule_class) {
  return (static_cast<std::uint32_t>(id) & 0xFFFFu) | (rule_class << 16);
}
inline int RuleKeyId(RuleKey key) { return static_cast<int>(key & 0xFFFFu); }
inline std::uint32_t RuleKeyClass(RuleKey key) { return key >> 16; }

// The five operations both stores start with. 1 means success, 0 failure.
class RuleStore {
 public:
  // Opens (creating when missing) the store's database file. 1/0.
  virtual int OpenDatabase() = 0;
  virtual void CloseDatabase() = 0;
  // Closes the database and destroys the object.
  virtual void Release() = 0;
  // The database version, or -1 when the "Version" table has no row or the
  // query fails.
  virtual int GetVersion() = 0;
  // Runs `statements` in order and then stores `version`, all in one
  // transaction; on any failure nothing of it stays. `reserved` is ignored.
  virtual int SetVersion(int version, int reserved, const StringList* statements) = 0;

 protected:
  ~RuleStore() = default;
};

// Types for CreateKovPolicyInterface.
enum PolicyInterfaceType {
  kMonitorRuleStoreType = 0,
  kUserRuleStoreType = 1,
};

// The export of KovPolicy.dll, resolved by name with GetProcAddress. Returns a
// new, closed store, or null for an unknown type.
using CreateKovPolicyInterfaceProc = RuleStore*(WINAPI*)(int type);

}  // namespace kov

extern "C" kov::RuleStore* WINAPI CreateKovPolicyInterface(int type);
