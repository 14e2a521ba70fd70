/*
 * Answers virus names by id from a reader over the name store file. InitEnv points the reader at
 * the store of the data folder and loads it; GetVirusName and GetVirusCount then ask that same
 * reader. One lock covers the reader in these three calls, and each runs inside Guarded with 0 as
 * its fallback value.
 */
#include "virus_info.h"

#include <cstring>

#include "kov/critical_section.h"
#include "kov/exception_barrier.h"

namespace kov {
namespace {

using Lock = CriticalSectionLock;

}  // namespace

VirusInfoService::VirusInfoService() : reader_(std::wstring()) {}

VirusInfoService::~VirusInfoService() = default;

int __stdcall VirusInfoService::InitEnv(void* /*reserved*/) {
  return Guarded("VirusInfoService::InitEnv", 0, [&] {
    Lock lock(&lock_);
    reader_ = VirusNameReader(VirusNameStorePath());
    return reader_.Refresh() ? 1 : 0;
  });
}

int __stdcall VirusInfoService::GetVirusName(uint32_t virus_id, char* name, uint32_t size,
                                             void* /*language*/) {
  if (!name || size == 0) return 0;
  name[0] = '\0';
  return Guarded("VirusInfoService::GetVirusName", 0, [&] {
    Lock lock(&lock_);
    const std::string* found = reader_.Find(virus_id);
    // A known id is answered without a Refresh; a miss refreshes once and looks again.
    if (!found && reader_.Refresh()) found = reader_.Find(virus_id);
    if (!found) return 0;
    // One byte is kept for the terminator: size 7 copies six characters, so "Win.Test.Two-1"
    // becomes "Win.Te".
    size_t length = found->size() < size - 1 ? found->size() : size - 1;
    memcpy(name, found->data(), length);
    name[length] = '\0';
    return static_cast<int>(length);
  });
}

int __stdcall VirusInfoService::GetVirusCount() {
  return Guarded("VirusInfoService::GetVirusCount", 0, [&] {
    Lock lock(&lock_);
    return static_cast<int>(reader_.Count());
  });
}

namespace {
// Built when the library loads (see TheLanguageService).
VirusInfoService g_service;
}  // namespace

VirusInfoService& TheVirusInfoService() { return g_service; }

}  // namespace kov
