// Object 16 of VnCommon.dll: virus names by id, from the names the scan
// middle layer has seen the engine report (kov/virus_name_store.h), so that
// any database clamd loads is named right and InitEnv costs the same with
// three signatures or millions. One object per loaded library: every
// GetDLLObject(16) hands out the same object, and a caller that never
// releases it leaks nothing.
#pragma once

#include <windows.h>

#include <string>

#include "kov/critical_section.h"
#include "kov/virus_info.h"
#include "kov/virus_name_store.h"

namespace kov {

class VirusInfoService : public IVirusInfo {
 public:
  VirusInfoService();
  virtual ~VirusInfoService();
  VirusInfoService(const VirusInfoService&) = delete;
  VirusInfoService& operator=(const VirusInfoService&) = delete;

  // Finds the store of the data folder and reads it; 1 when it can be read
  // (a store not written yet holds no names), else 0.
  int __stdcall InitEnv(void* reserved) override;
  // An id not yet known reads the names appended since (by any process).
  int __stdcall GetVirusName(uint32_t virus_id, char* name, uint32_t size, void* language) override;
  int __stdcall GetVirusCount() override;

 private:
  CriticalSection lock_;  // callers may ask from several threads
  VirusNameReader reader_;
};

// The object of this library.
VirusInfoService& TheVirusInfoService();

}  // namespace kov
