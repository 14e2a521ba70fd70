// A dialog that a host shows through its UiEnvironment: derive from it,
// name the template and the module, and call PluginDialog::OnInit and
// PluginDialog::OnDestroy from overrides.
#pragma once

#include "kov/ui/dialog.h"
#include "kov/ui/ui_environment.h"

namespace kov::ui {

class PluginDialog : public Dialog {
 public:
  PluginDialog(UINT template_id, const char* module_name);
  ~PluginDialog() override;

  UINT TemplateId() const { return template_id_; }
  HINSTANCE TemplateModule() const { return template_module_; }
  UiEnvironment& Environment() { return environment_; }
  // What GetDLLObject hands out (before stepping one pointer on).
  IPluginDialog* MainInterface() { return &environment_; }

  // Hub messages other than the suite's notifications, and notifications
  // the environment does not know: the answer for the hub.
  virtual int OnHubOther(int /*code*/, const char* /*text*/, int /*length*/) { return 0; }
  // After the language service has set the texts of the controls (at Init
  // and on every language change): the dialog sets the texts it filled in
  // itself (list and combo items, formatted texts) again here.
  virtual void OnTranslated() {}

 protected:
  bool OnInit() override;
  void OnDestroy() override;
  // Hub notices go to the environment whatever the derived dialog's OnMessage does.
  bool OnFrameworkMessage(UINT message, WPARAM w, LPARAM l, LRESULT* result) final;

 private:
  UINT template_id_;
  HINSTANCE template_module_;
  UiEnvironment environment_;
};

}  // namespace kov::ui
