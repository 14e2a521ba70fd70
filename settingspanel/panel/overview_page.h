// The overview page: the on/off switch of each monitor and the defence
// levels of the file and mail monitors.
#pragma once

#include "monitor_page.h"

namespace kov::panel {

class OverviewPage final : public MonitorPage {
 public:
  OverviewPage();
  // Shows `level` in the label of monitor 0 (file) or 1 (mail).
  void ShowLevel(int monitor, int level);
  int UpdateUIFromTemp() override;

 protected:
  bool OnInit() override;
  bool OnButtonClicked(int id, HWND control) override;

 private:
  int levels_[2] = {2, 2};
  bool shown_[2] = {false, false};
};

}  // namespace kov::panel
