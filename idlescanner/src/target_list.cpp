/*
 * Turns targets, given as words or paths, into strings laid end to end in one fixed buffer, each
 * with its own 0, and an empty string closing the list. Add resolves the words through
 * SystemPlaces and hands the results to AddText, which refuses what does not fit. Joined walks the
 * same layout to build one string.
 */
#include "kov/idle/target_list.h"

#include <shlobj.h>

#include <cwctype>

namespace kov {

std::wstring SystemPlaces::LogicalDrives() const {
  wchar_t drives[261] = {};
  DWORD length = ::GetLogicalDriveStringsW(260, drives);
  if (length == 0 || length > 260) return std::wstring();
  return std::wstring(drives, length + 1);
}

UINT SystemPlaces::DriveType(const std::wstring& root) const { return ::GetDriveTypeW(root.c_str()); }

std::wstring SystemPlaces::DocumentsFolder() const {
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, folder))) return L"";
  return folder;
}

TargetList::TargetList(const SystemPlaces* places) : places_(places) { Clear(); }

void TargetList::Clear() {
  buffer_[0] = buffer_[1] = 0;
  used_ = 1;
}

bool TargetList::AddText(const std::wstring& text) {
  // An empty string would end the list early, so it is skipped and counts as success, also when
  // the documents folder is not found.
  if (text.empty()) return true;
  const size_t capacity = kBytes / sizeof(wchar_t);
  // The text, its 0 and the list's ending empty string must fit, with room to spare.
  const size_t free_bytes = (capacity - used_) * sizeof(wchar_t);
  if (free_bytes < kMinFreeBytes || used_ + text.size() + 2 > capacity) return false;
  text.copy(buffer_ + used_, text.size());
  used_ += text.size();
  buffer_[used_++] = 0;
  buffer_[used_] = 0;
  return true;
}

bool TargetList::AddDrives(UINT type) {
  const std::wstring drives = places_->LogicalDrives();
  bool all = true;
  for (size_t at = 0; at < drives.size() && drives[at] != 0;) {
    std::wstring root = drives.c_str() + at;
    at += root.size() + 1;
    for (wchar_t& c : root) c = static_cast<wchar_t>(std::towupper(c));
    if (places_->DriveType(root) == type) all &= AddText(root);
  }
  return all;
}

bool TargetList::Add(const std::wstring& target) {
  if (_wcsicmp(target.c_str(), L"DISC") == 0) return AddDrives(DRIVE_FIXED);
  if (_wcsicmp(target.c_str(), L"CDROM") == 0) return AddDrives(DRIVE_CDROM);
  if (_wcsicmp(target.c_str(), L"REMOVEDISK") == 0) return AddDrives(DRIVE_REMOVABLE);
  if (_wcsicmp(target.c_str(), L"MYDOCUMENT") == 0) return AddText(places_->DocumentsFolder());
  return AddText(target);
}

std::wstring TargetList::Joined(wchar_t separator) const {
  std::wstring joined;
  for (const wchar_t* at = First(); *at != 0; at += wcslen(at) + 1) {
    if (!joined.empty()) joined += separator;
    joined += at;
  }
  return joined;
}

}  // namespace kov
