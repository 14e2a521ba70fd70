// CActDefList: the catalogue of well-known software, which of it is installed,
// and its protect rules in the user rule database. Built by GetDLLObject for
// the suite's programs and by the dialog.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "catalogue_reader.h"
#include "catalogue_records.h"
#include "install_detection.h"
#include "kov/act_def_list_api.h"
#include "protect_store.h"
#include "trust_folders.h"

namespace kov::trust {

// The question the dialog asks before it replaces a software's stored rules.
class ReplaceQuestion {
 public:
  enum Answer { kReplace = 1, kReplaceAll = 2, kDontReplace = 3, kReplaceNone = 4 };
  virtual int Ask(const char* soft_name) = 0;

 protected:
  ~ReplaceQuestion() = default;
};

// Results of CheckProtected.
enum ProtectResult { kNothingProtected = 0, kPartlyProtected = 1, kAllProtected = 2 };

// How long the steps of the last InitOrgTable took, in milliseconds.
struct LoadTimes {
  double Bind = 0;       // the rule store and its protect list
  double Catalogue = 0;  // reading KnownApps.xml (parsed only when its bytes changed)
  double Folders = 0;    // install folders: the user's choices and the registry
  double Programs = 0;   // the program files under them
  bool Parsed = false;   // KnownApps.xml was read this time
};

class CActDefList final : public IActDefList {
 public:
  explicit CActDefList(TrustFolders folders);
  ~CActDefList();
  CActDefList(const CActDefList&) = delete;
  CActDefList& operator=(const CActDefList&) = delete;

  // The interface.
  int __stdcall Init(int dwParam) override;
  int __stdcall CheckProtected(int* out) override;
  int __stdcall Update() override;
  int __stdcall Uninit() override;
  int __stdcall Release() override;

  // Binds the rule store, loads the catalogue and detects the installed
  // software; the number of software elements, or 0.
  int InitOrgTable(int dwParam);
  // True when the last InitOrgTable read the whole catalogue and bound the
  // store. Only then does anything write to the store.
  bool Loaded() const { return loaded_; }
  // Compares every program with the stored protect list and, after a whole
  // catalogue load, deletes the library's stale entries; the overall
  // ProtectResult.
  int CheckProtected();
  // The comparison of CheckProtected alone: reads the store, writes nothing.
  int CompareWithStore();
  const LoadTimes& LastLoadTimes() const { return times_; }
  // Reads the version texts and icons of software `index`'s first program
  // (the dialog shows them), once per detection.
  void ReadFirstProgramDetails(size_t index);
  // The dialog's check mark of software `index`; 0 for an index outside the list.
  int SelectSoftware(int index, int checked);
  // Writes the selection (automatic: the catalogue's rules for every
  // installed supported software), one store transaction per program, and
  // tells the monitor service when anything was written. 1, or 0 when the
  // catalogue is not loaded or a write failed; the pass stops at the first
  // failed write and the flags show what the store holds.
  int Update(int automatic);
  // A folder the user chose for software `index` (ending with a backslash);
  // non-zero when its first program is there and the choice was recorded.
  // The stored entries of the old place go only after that.
  int ChangeInstallFolder(int index, const std::string& folder);

  // The dialog's replace question (none: nothing is replaced in dialog mode).
  void SetReplaceQuestion(ReplaceQuestion* question) { question_ = question; }

  const std::vector<SoftItem>& Software() const { return software_; }
  const KindMap& Kinds() const { return kinds_; }
  const TrustFolders& Folders() const { return folders_; }

 private:
  int LoadOrgTable(int dwParam);
  void DetectSoftware(const CatalogueSoftware& record, const UserFolders& user_folders);
  int CompareWithStore(ExeItem* program);
  void RemoveStaleEntries();
  // Removes a stored program with its rules; false when the store refused.
  bool RemoveStored(ExeItem* program);
  // Writes a program's entry, replacing its stored one when it has one.
  bool WriteEntry(ExeItem* program);
  std::string KindName(int kind_name_id, const char* fallback) const;

  TrustFolders folders_;
  std::vector<SoftItem> software_;
  KindMap kinds_;
  ProtectStore store_;
  LoadTimes times_;
  ReplaceQuestion* question_ = nullptr;
  bool loaded_ = false;
  int pending_version_ = -1;  // catalogue version to record after an automatic Update
};

}  // namespace kov::trust
