/*
 * Loads the hub library from the program's folder, has its factory export create a communication
 * object, and registers this listener as the sink for messages. Incoming messages are logged, and
 * the stop message is also passed to the owner's callback. Leave releases the object before the
 * library, because the object comes from that library.
 */
#include "hub_listener.h"
#include "kov/library_load.h"
#include "kov/program_folder.h"

#include <windows.h>

#include <cstring>

#include "kov/debug_log.h"
#include "kov/monitor_service_names.h"

namespace kov {
namespace {

// The data of a scan notice, as far as the sender gave it.
void LogScanNotice(const char* what, unsigned message, const void* data, int length) {
  // Zeroed first and filled with at most its own size, so short data leaves the remaining fields 0
  // and long data is cut.
  ScanNotice notice = {};
  if (data && length > 0)
    std::memcpy(&notice, data, static_cast<size_t>(length) < sizeof(notice) ? length : sizeof(notice));
  notice.host_path[sizeof(notice.host_path) - 1] = '\0';
  LogPrint("Kovguardd: hub message %u (%s): flag %u, host %s", message, what, notice.one, notice.host_path);
}

}  // namespace

bool HubListener::Join() {
  library_.Reset(LoadSuiteLibrary(ProgramFolder(), kHubLibrary));
  if (!library_) {
    LogPrint("Kovguardd: no communication hub (%s not loaded), running without messages", kHubLibrary);
    return false;
  }
  auto create = reinterpret_cast<CreateCommunicationObjectFn>(
      reinterpret_cast<void*>(::GetProcAddress(library_.Get(), kHubFactoryExport)));
  char name[128] = {};
  std::strncpy(name, kMonitorHubName, sizeof(name) - 1);
  if (!create || !create(&object_, this, name, 1) || !object_) {
    LogPrint("Kovguardd: could not join the communication hub, running without messages");
    // Both members are emptied, so a later Leave has nothing to release.
    object_ = nullptr;
    library_.Reset();
    return false;
  }
  LogPrint("Kovguardd: joined the communication hub as %s", kMonitorHubName);
  return true;
}

void HubListener::Leave() {
  if (object_) {
    object_->Release();
    object_ = nullptr;
    LogPrint("Kovguardd: left the communication hub");
  }
  library_.Reset();
}

int __stdcall HubListener::OnHubMessage(unsigned message, const void* data, int length) {
  switch (message) {
    case kMsgScanStart:
      LogScanNotice("scan start", message, data, length);
      break;
    case kMsgScanEnd:
      LogScanNotice("scan end", message, data, length);
      break;
    case kMsgRulesChanged: {
      // With only 4 bytes of data, words[1] stays 0.
      unsigned words[2] = {};
      if (data && length > 0)
        std::memcpy(words, data, static_cast<size_t>(length) < sizeof(words) ? length : sizeof(words));
      LogPrint("Kovguardd: hub message %u (rules changed): 0x%X 0x%X", message, words[0], words[1]);
      break;
    }
    case kMsgStopService:
      LogPrint("Kovguardd: hub message %u (stop)", message);
      // In GuardService this only requests the stop; Leave follows from Run, not from inside this
      // message.
      on_stop_(context_);
      break;
    default:
      LogPrint("Kovguardd: hub message %u, %d bytes", message, length);
      break;
  }
  return 0;
}

}  // namespace kov
