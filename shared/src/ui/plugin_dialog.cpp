/*
 * Ties a dialog's window life to its environment: set up at WM_INITDIALOG, torn down at
 * WM_DESTROY, with hub notices passed on in between.
 */
#include "kov/ui/plugin_dialog.h"

#include "kov/ui/module_resources.h"

namespace kov::ui {

PluginDialog::PluginDialog(UINT template_id, const char* module_name)
    : template_id_(template_id), template_module_(ResourceModule()), environment_(this, module_name) {}

PluginDialog::~PluginDialog() {
  // Destroy the window while this object can still take its WM_DESTROY.
  if (Handle() && !IsModal()) ::DestroyWindow(Handle());
  // Usually a second call after OnDestroy, which then finds the parts already released.
  environment_.TearDown();
}

bool PluginDialog::OnInit() {
  environment_.Init();
  return true;
}

void PluginDialog::OnDestroy() { environment_.TearDown(); }

bool PluginDialog::OnFrameworkMessage(UINT message, WPARAM /*w*/, LPARAM l, LRESULT* result) {
  if (message != kMsgHubNotice || !l) return false;
  auto* notice = reinterpret_cast<HubNotice*>(l);
  *result = environment_.OnHubMessage(notice->code, notice->text, notice->length);
  // The hook may free the notice, so nothing reads it afterwards.
  if (notice->handled) notice->handled(notice);
  return true;
}

}  // namespace kov::ui
