// CClipDlg: the child of the main dialog that holds the four pages
// (overview, file, mail, web), shows one at a time, applies them and passes
// level changes to the overview page. Every page's items are read when the
// pages are made; a page's window is created when it is first shown.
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

  // Makes the pages of `mask` (1 overview, 2 file, 4 mail, 8 web) and reads
  // their items; a page whose items cannot be read stays out.
  void CreatePages(unsigned mask);
  // Shows page `index`, creating its window the first time.
  void ShowPage(int index);
  // Applies every page whose window exists, in order, in one commit of the
  // configuration, then broadcasts the changed monitors. False when the
  // commit failed (after its box): nothing was written, and the next apply
  // writes those pages again.
  bool ApplyAll();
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
  // Creates the window of page `index` when it has none; false when it could
  // not be created (the page is dropped).
  bool CreatePageWindow(int index);
  // The overview's label of `monitor` (0 file, 1 mail), now or once it is shown.
  void ShowLevel(int monitor, int level);

  std::unique_ptr<MonitorPage> pages_[kPageCount];
  int shown_ = -1;
  int levels_[2] = {-1, -1};  // the levels told by the file and mail pages (-1: none yet)
  unsigned unsaved_ = 0;      // pages whose last apply was not written (bit per index)
};

}  // namespace kov::panel
