/*
 * Turns an engine's virus name into a stable 32-bit id, the FNV-1a hash of the name without its
 * ".UNOFFICIAL" ending, so both spellings share one id.
 */
#include "kov/virus_info.h"

namespace kov {

std::string OfficialVirusName(const std::string& engine_name) {
  constexpr char kSuffix[] = ".UNOFFICIAL";
  constexpr size_t kSuffixSize = sizeof(kSuffix) - 1;
  if (engine_name.size() > kSuffixSize &&
      engine_name.compare(engine_name.size() - kSuffixSize, kSuffixSize, kSuffix) == 0)
    return engine_name.substr(0, engine_name.size() - kSuffixSize);
  return engine_name;
}

uint32_t VirusIdFromName(const std::string& engine_name) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : OfficialVirusName(engine_name)) {
    hash ^= c;
    hash *= 16777619u;
  }
  // Zero is kept free: VirusNameReader skips lines with that id.
  return hash ? hash : 1;
}

}  // namespace kov
