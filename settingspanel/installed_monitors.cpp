#include "installed_monitors.h"

#include <windows.h>

#include "catalogue.h"
#include "kov/paths.h"

namespace kov::panel {

uint32_t ReadInstalledMonitors() {
  struct Key {
    const char* name;
    uint32_t bit;
  };
  static const Key kKeys[] = {{"MONFILE", kMonitorFile}, {"MONMAIL", kMonitorMail}, {"MONWEB", kMonitorWeb}};
  // A file that cannot be named means no monitor is installed (a failed
  // lookup must not read as "installed").
  char file[MAX_PATH] = "";
  if (!ResolveProductFile(sizeof(file), file, "kov.ini", "Kov")) return 0;
  uint32_t mask = 0;
  for (const Key& key : kKeys) {
    if (::GetPrivateProfileIntA("INSTALLED", key.name, 0, file) != 0) mask |= key.bit;
  }
  return mask;
}

}  // namespace kov::panel
