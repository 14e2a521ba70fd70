// The replace question: asks whether the stored protect rules of one software
// are to be replaced (module name "UserReplace"). Its result is a
// ReplaceQuestion::Answer; Enter answers Replace, Escape Don't Replace.
#pragma once

#include <string>

#include "act_def_list.h"
#include "kov/ui/plugin_dialog.h"

namespace kov::trust {

class CReplaceDlg final : public ui::PluginDialog {
 public:
  explicit CReplaceDlg(std::string soft_name);
  // Runs the question modally over `owner`: 1 Replace, 2 Replace All,
  // 3 Don't Replace, 4 Replace None (also when the window could not be made).
  int Ask(HWND owner);
  void OnTranslated() override;

 protected:
  bool OnInit() override;
  bool OnButtonClicked(int id, HWND control) override;
  void OnOk() override;
  void OnCancel() override;

 private:
  std::string soft_name_;
};

// The replace question of the dialog's Apply: each question over `owner`.
class DialogReplaceQuestion final : public ReplaceQuestion {
 public:
  explicit DialogReplaceQuestion(HWND owner) : owner_(owner) {}
  int Ask(const char* soft_name) override;

 private:
  HWND owner_;
};

}  // namespace kov::trust
