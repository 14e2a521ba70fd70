// The virus-information service of the common plug-in library
// "VnCommon.dll" (GetDLLObject object 16): turns the virus id the scan middle
// layer reports into the virus's name.
//
// A virus id is VirusIdFromName of the engine's name without the
// ".UNOFFICIAL" suffix; the service reads the names from the signature
// database (the "Signatures" setting of KovEngine.ini), so both sides agree.
#pragma once

#include <cstdint>
#include <string>

#include "kov/plugin_factory.h"

namespace kov {

constexpr uint32_t kVnCommonVirusInfo = 16;

class IVirusInfo {
 public:
  // Reads the names of the signature database; 1 when it found any.
  virtual int __stdcall InitEnv(void* reserved) = 0;
  // Writes the name of `virus_id` (cut to `size` - 1 characters) and returns
  // its length; 0 with an empty text when the id is unknown. `language` (the
  // language service, may be null) is reserved for translated names.
  virtual int __stdcall GetVirusName(uint32_t virus_id, char* name, uint32_t size, void* language) = 0;
  // Number of names known.
  virtual int __stdcall GetVirusCount() = 0;

 protected:
  ~IVirusInfo() = default;
};

// Strips a trailing ".UNOFFICIAL" (what clamd adds to names of our own
// databases).
std::string OfficialVirusName(const std::string& engine_name);

// FNV-1a of the name (without ".UNOFFICIAL"); never 0.
uint32_t VirusIdFromName(const std::string& engine_name);

}  // namespace kov
