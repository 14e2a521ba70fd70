// The file and the mail monitor pages, twins: the defence-level slider with
// its description, the default-level and custom-level buttons, and two tabbed
// sub pages. A level chosen with the slider or the default button copies its
// preset into the engine switches when the page is applied.
#pragma once

#include <memory>

#include "monitor_page.h"

namespace kov::panel {

class LevelPage final : public MonitorPage {
 public:
  explicit LevelPage(bool mail);
  ~LevelPage() override;

  int UpdateTempFromUI() override;
  int UpdateUIFromTemp() override;
  int ReloadFromConfig() override;
  void ApplyNotWritten() override;
  int CurrentLevel() const { return level_; }

 protected:
  bool OnInit() override;
  bool OnButtonClicked(int id, HWND control) override;
  bool OnNotify(int id, NMHDR* header, LRESULT* result) override;
  bool OnMessage(UINT message, WPARAM w, LPARAM l, LRESULT* result) override;
  int32_t* ControlValue(int control) override;

 private:
  void ShowSlider(int level);
  void ShowDescription(int level);
  void PostLevel(int level);
  void OnSlider();
  void OnDefaultLevel();
  void OnCustomLevel();
  void ShowSubPage(int index);

  bool mail_;
  int slider_id_;
  int level_ = 2;             // the level the page shows
  int last_applied_ = 2;      // the level whose preset was last applied (or read)
  int32_t slider_value_ = 2;  // the slider row's value
  bool slider_shown_ = true;
  bool editor_busy_ = false;
  std::unique_ptr<MonitorPage> subs_[2];
};

}  // namespace kov::panel
