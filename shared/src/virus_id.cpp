#include "kov/virus_info.h"

namespace kov {

std::string OfficialVirusName(const std::string& engine_name) {
  static const std::string kSuffix = ".UNOFFICIAL";
  if (engine_name.size() > kSuffix.size() &&
      engine_name.compare(engine_name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0)
    return engine_name.substr(0, engine_name.size() - kSuffix.size());
  return engine_name;
}

uint32_t VirusIdFromName(const std::string& engine_name) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : OfficialVirusName(engine_name)) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash ? hash : 1;
}

}  // namespace kov
