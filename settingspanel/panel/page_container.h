// CClipDlg: the child of the main dialog that holds the four pages
// (overview, file, mail, web), shows one at a time, applies them and passes
// level changes to the overview page.
#pragma once

#include <cstdint>
#include <memory>

#include "kov/ui/dialog.h"
#include "monitor_page.h"

namespace kov::panel {

// Page indexes and the page mask for creation.
enum PageIndex { kOverviewPage = 0, kFilePage = 1, kMailPage = 2, kWebPage = 3, kPageCount = 4 };

class CClipDlg final : public ui::Dialog {
 public:
  CClipDlg() = default;
  ~CClipDlg() override;

  // Creates the pages of `mask` (1 overview, 2 file, 4 mail, 8 web).
  void CreatePages(unsigned mask);
  void ShowPage(int index);
  // Applies every page in order and broadcasts the changed monitors.
  void ApplyAll();
  // Reads the file (0x20) and mail (0x40) pages again.
  void ReloadPages(uint32_t monitor_mask);
  MonitorPage* Page(int index) const {
    return index >= 0 && index < kPageCount ? pages_[index].get() : nullptr;
  }
  MonitorPage* ShownPage() const { return Page(shown_); }

 protected:
  bool OnInit() override;
  bool OnMessage(UINT message, WPARAM w, LPARAM l, LRESULT* result) override;
  void OnOk() override {}
  void OnCancel() override {}

 private:
  std::unique_ptr<MonitorPage> pages_[kPageCount];
  int shown_ = -1;
};

}  // namespace kov::panel
