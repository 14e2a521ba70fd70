#include "page_container.h"

#include "level_page.h"
#include "action_pages.h"
#include "overview_page.h"
#include "panel_dialog_ids.h"
#include "panel_run.h"

namespace kov::panel {

CClipDlg::~CClipDlg() {
  for (auto& page : pages_) {
    if (page && page->Handle()) ::DestroyWindow(page->Handle());
    page.reset();
  }
}

bool CClipDlg::OnInit() {
  HWND area = ::GetDlgItem(Parent(), IDC_PAGE_AREA);
  RECT rect;
  if (area && ::GetWindowRect(area, &rect)) {
    ::MapWindowPoints(nullptr, Parent(), reinterpret_cast<POINT*>(&rect), 2);
    Move(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, true);
  }
  return false;
}

void CClipDlg::CreatePages(unsigned mask) {
  for (int index = 0; index < kPageCount; ++index) {
    if (!(mask & (1u << index))) continue;
    std::unique_ptr<MonitorPage> page;
    switch (index) {
      case kOverviewPage:
        page = std::make_unique<OverviewPage>();
        break;
      case kFilePage:
        page = std::make_unique<LevelPage>(false);
        break;
      case kMailPage:
        page = std::make_unique<LevelPage>(true);
        break;
      default:
        page = std::make_unique<ActionPage>(ActionPage::kWeb);
        break;
    }
    // A page whose items cannot be read stays out (its tree item shows nothing).
    static const char* const kBound[kPageCount] = {"overview page bound", "file page bound",
                                                   "mail page bound", "web page bound"};
    static const char* const kCreated[kPageCount] = {"overview page created", "file page created",
                                                     "mail page created", "web page created"};
    if (!page->LoadAll()) continue;
    NoteStartupStep(kBound[index]);
    if (!page->Create(page->TemplateId(), Handle(), Module())) break;
    NoteStartupStep(kCreated[index]);
    pages_[index] = std::move(page);
  }
}

void CClipDlg::ShowPage(int index) {
  MonitorPage* page = Page(index);
  if (!page) return;
  shown_ = index;
  ::ShowWindow(page->Handle(), SW_SHOW);
  page->Redraw(RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
  for (int i = 0; i < kPageCount; ++i) {
    if (i != index && pages_[i]) ::ShowWindow(pages_[i]->Handle(), SW_HIDE);
  }
}

void CClipDlg::ApplyAll() {
  for (auto& page : pages_) {
    if (!page) continue;
    // A failed write leaves later rows of that table, not the other pages.
    page->SetChanged(false);
    page->UpdateTempFromUI();
    page->SaveAll();
    if (page->MonitorBit() && page->IsChanged()) BroadcastSettingsChanged(page->MonitorBit());
  }
}

void CClipDlg::ReloadPages(uint32_t monitor_mask) {
  if ((monitor_mask & 0x20) && pages_[kFilePage]) pages_[kFilePage]->ReloadFromConfig();
  if ((monitor_mask & 0x40) && pages_[kMailPage]) pages_[kMailPage]->ReloadFromConfig();
}

bool CClipDlg::OnMessage(UINT message, WPARAM w, LPARAM l, LRESULT* result) {
  if (message != kMsgLevelChanged) return false;
  int level = static_cast<int>(l);
  if (pages_[kOverviewPage] && level >= 0 && level <= 3) {
    static_cast<OverviewPage*>(pages_[kOverviewPage].get())->ShowLevel(static_cast<int>(w), level);
  }
  *result = 0;
  return true;
}

}  // namespace kov::panel
