// The demonstration plug-in dialog: a name, a switch and a level, skinned
// and translated by its UI environment (module name "UiDemo").
#pragma once

#include "kov/ui/plugin_dialog.h"

namespace uidemo {

class UiDemoDialog final : public kov::ui::PluginDialog {
 public:
  UiDemoDialog();
  void OnTranslated() override;

 protected:
  bool OnInit() override;
  void OnOk() override;
};

}  // namespace uidemo
