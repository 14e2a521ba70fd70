// CUserSetDlg: the custom level dialog. The user sets the engine switches of
// the file or the mail monitor one by one, or resets them to the preset of a
// level; changes are written at once. Its result is the level that holds
// afterwards: 0 (custom) once a switch was changed by hand, or the level last
// reset to, or the starting level when neither happened.
#pragma once

#include <cstdint>

#include "base_dialog.h"
#include "kov/ui/skin_part.h"

namespace kov::panel {

class CUserSetDlg final : public CBaseDialog {
 public:
  // Over the calling page's engine-switch table and layout (not owned).
  CUserSetDlg(int monitor, SettingBinding* table, const PropertyLayoutRow* layout);
  // Alone: the monitor's own engine-switch table, read when the dialog opens.
  explicit CUserSetDlg(int monitor);

  int monitor() const { return monitor_; }
  void SetLevel(int level) { level_ = level; }
  int Level() const { return level_; }

 protected:
  bool OnInit() override;
  bool OnCommand(int code, int id, HWND control) override;
  bool OnNotify(int id, NMHDR* header, LRESULT* result) override;
  bool OnMessage(UINT message, WPARAM w, LPARAM l, LRESULT* result) override;
  void OnOk() override {}      // Enter does nothing
  void OnCancel() override {}  // nor does Esc
  void OnDestroy() override;

 private:
  void Reset();
  void Confirm();

  int monitor_;  // 1 file, 2 mail
  bool alone_;
  int level_ = 2;
  int reset_level_ = 2;
  bool touched_ = false;
  ui::SkinPart skin_;
};

}  // namespace kov::panel
