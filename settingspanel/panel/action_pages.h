// The pages with action combos and a prompt time: the first sub page of the
// file and the mail monitor, and the web page. The combos are filled before
// the values are shown, the fixed-action switch turns them to "ignore" and
// disables them, and the prompt time stays within 1..100.
#pragma once

#include "monitor_page.h"

namespace kov::panel {

class ActionPage : public MonitorPage {
 public:
  enum Kind { kFileSub, kMailSub, kWeb };
  explicit ActionPage(Kind kind);

 protected:
  bool OnInit() override;
  bool OnCommand(int code, int id, HWND control) override;

 private:
  void FillCombos();
  Kind kind_;
  bool filling_ = true;  // change notices while the page fills its fields are not the user's
};

}  // namespace kov::panel
