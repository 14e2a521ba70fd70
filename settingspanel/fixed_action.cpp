/*
 * Reads the switch with 0 as default, and maps a control id and page kind to a combo index, -1
 * meaning no index applies.
 */
#include "fixed_action.h"

#include "catalogue.h"
#include "kov/cfg_manager.h"

namespace kov::panel {

bool ReadFixedActionSwitch() { return g_CfgMamanger.GetItemInt(kFixedActionNode, kFixedActionItem, 0) != 0; }

int FixedActionIndex(int control, bool web_page) {
  switch (control) {
    case 2049:
      return web_page ? 1 : 3;
    case 2053:
      return web_page ? -1 : 2;
    case 1083:
      return web_page ? -1 : 3;
    default:
      return -1;
  }
}

}  // namespace kov::panel
