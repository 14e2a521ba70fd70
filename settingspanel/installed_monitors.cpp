#include "installed_monitors.h"

#include "catalogue.h"
#include "kov/paths.h"

namespace kov::panel {

uint32_t ReadInstalledMonitors() {
  struct Key {
    const char* name;
    uint32_t bit;
  };
  static const Key kKeys[] = {{"MONFILE", kMonitorFile}, {"MONMAIL", kMonitorMail}, {"MONWEB", kMonitorWeb}};
  uint32_t mask = 0;
  for (const Key& key : kKeys) {
    if (ReadProductIniInt("kov.ini", "INSTALLED", key.name, 0, "Kov") != 0) mask |= key.bit;
  }
  return mask;
}

}  // namespace kov::panel
