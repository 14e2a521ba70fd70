// Object 16 of VnCommon.dll: virus names by id, read from the signature
// database that clamd loads (the "Signatures" setting of KovEngine.ini).
#pragma once

#include <map>
#include <string>

#include "kov/virus_info.h"

namespace kov {

class VirusInfoService : public IVirusInfo {
 public:
  virtual ~VirusInfoService() = default;
  int __stdcall InitEnv(void* reserved) override;
  int __stdcall GetVirusName(uint32_t virus_id, char* name, uint32_t size, void* language) override;
  int __stdcall GetVirusCount() override { return static_cast<int>(names_.size()); }

  // Adds the names of one database file in ClamAV's text formats (.ndb,
  // .hdb, .hsb, .mdb, .ldb); other files add nothing.
  void AddDatabaseFile(const std::string& path);

 private:
  std::map<uint32_t, std::string> names_;
};

}  // namespace kov
