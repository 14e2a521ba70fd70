/*
 * Looks up virus names by id through an object that a host library hands out. The constructor
 * fetches and initialises it, and the destructor gives it back before library_ goes.
 */
#include "kov/virus_names.h"
#include "kov/library_load.h"

namespace kov {

VirusNames::VirusNames() : library_(LoadHostLibrary(kVnCommonLibrary)) {
  if (!library_) return;
  auto get = reinterpret_cast<GetDLLObjectFn>(
      reinterpret_cast<void*>(GetProcAddress(library_.Get(), "GetDLLObject")));
  handed_out_ = get ? get(kVnCommonVirusInfo, 0) : nullptr;
  if (!handed_out_) return;
  info_ = static_cast<IVirusInfo*>(StepBackObject(handed_out_));
  info_->InitEnv(nullptr);
}

VirusNames::~VirusNames() {
  if (!handed_out_) return;
  auto release = reinterpret_cast<ReleaseDLLObjectFn>(
      reinterpret_cast<void*>(GetProcAddress(library_.Get(), "ReleaseDLLObject")));
  if (release) release(kVnCommonVirusInfo, info_);
}

std::string VirusNames::Name(uint32_t virus_id) const {
  char name[129] = {};
  // Without an object, or when the lookup yields nothing, the caller still gets a printable text.
  if (info_ && info_->GetVirusName(virus_id, name, sizeof(name), nullptr) > 0) return name;
  return "UnKnown";
}

}  // namespace kov
