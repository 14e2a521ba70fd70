// The target list the idle scanner hands to the scan page component: UTF-16
// strings, each ended by 0, the whole list ended by an empty string, at most
// 1560 bytes including one leading empty character kept in front. Keywords
// name groups of targets: DISC (every fixed drive), CDROM, REMOVEDISK (their
// drive roots) and MYDOCUMENT (the user's documents folder).
#pragma once

#include <windows.h>

#include <string>

#include "kov/scan_page.h"

namespace kov {

// Where the keywords' targets come from; tests give their own.
class SystemPlaces {
 public:
  virtual ~SystemPlaces() = default;
  // The logical drive list as GetLogicalDriveStringsW gives it (roots each
  // ended by 0, the list by an empty string), at most 260 characters.
  virtual std::wstring LogicalDrives() const;
  // GetDriveTypeW of a root.
  virtual UINT DriveType(const std::wstring& root) const;
  // The user's documents folder, empty when unknown.
  virtual std::wstring DocumentsFolder() const;
};

class TargetList {
 public:
  static constexpr size_t kBytes = kScanPageListBytes;
  // Adding stops when fewer bytes than this are left.
  static constexpr size_t kMinFreeBytes = 20;

  explicit TargetList(const SystemPlaces* places);

  void Clear();
  // Adds `target`, expanding the keywords; false when something was skipped
  // for lack of room.
  bool Add(const std::wstring& target);
  // Adds the root of every drive of `type`, in the drive list's order, upper-cased.
  bool AddDrives(UINT type);
  // Adds one text as it is.
  bool AddText(const std::wstring& text);

  // The first string, as the scan page component receives it.
  const wchar_t* First() const { return buffer_ + 1; }
  bool Empty() const { return used_ == 1; }
  // The strings in order (without the leading and the ending empty one).
  std::wstring Joined(wchar_t separator) const;

 private:
  const SystemPlaces* places_;
  wchar_t buffer_[kBytes / sizeof(wchar_t)];
  size_t used_ = 1;  // characters used, with the leading empty one
};

}  // namespace kov
