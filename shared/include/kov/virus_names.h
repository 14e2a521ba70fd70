// Virus names through VnCommon.dll's virus-information service (object 16),
// loaded from the host program's folder, else the folder of the module that
// holds this code (LoadHostLibrary); for the suite's tools.
#pragma once

#include <cstdint>
#include <string>

#include "kov/virus_info.h"
#include "kov/win_handles.h"

namespace kov {

class VirusNames {
 public:
  VirusNames();
  ~VirusNames();
  VirusNames(const VirusNames&) = delete;
  VirusNames& operator=(const VirusNames&) = delete;

  // The name of `virus_id`, or "UnKnown".
  std::string Name(uint32_t virus_id) const;

 private:
  ScopedLibrary library_;
  void* handed_out_ = nullptr;
  IVirusInfo* info_ = nullptr;
};

}  // namespace kov
