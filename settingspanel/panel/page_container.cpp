/*
 * Owns the pages and takes them through their life: CreatePages reads their settings, ShowPage
 * makes a window on first use, and ApplyAll saves the pages that have one. Page indexes double as
 * bit positions in the creation mask and in the written and unsaved sets. These differ from the
 * monitor bits (0x20, 0x40) used for reloads and broadcasts. Levels pass through ShowLevel, which
 * keeps them until the overview has a window.
 */
#include "page_container.h"

#include "catalogue.h"
#include "config_access.h"
#include "level_page.h"
#include "action_pages.h"
#include "overview_page.h"
#include "panel_dialog_ids.h"
#include "panel_run.h"

namespace kov::panel {

CClipDlg::~CClipDlg() {
  for (auto& page : pages_) {
    // The window goes first, so that messages sent while it is destroyed still reach a live page
    // object.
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
    // Bit n selects page n: a mask of 11 (1 + 2 + 8) makes the overview, file and web pages and
    // leaves the mail slot null.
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
    if (!page->LoadAll()) continue;
    NoteStartupStep(kBound[index]);
    pages_[index] = std::move(page);
  }
}

bool CClipDlg::CreatePageWindow(int index) {
  MonitorPage* page = Page(index);
  if (!page) return false;
  if (page->Handle()) return true;
  if (!page->Create(page->TemplateId(), Handle(), Module())) {
    // The page is dropped, so Page(index) is null from here on and later calls for this index do
    // nothing.
    pages_[index].reset();
    return false;
  }
  static const char* const kCreated[kPageCount] = {"overview page created", "file page created",
                                                   "mail page created", "web page created"};
  NoteStartupStep(kCreated[index]);
  if (index == kOverviewPage) {
    // The levels the file and mail pages told before the overview existed.
    auto* overview = static_cast<OverviewPage*>(page);
    for (int monitor = 0; monitor < 2; ++monitor) {
      if (levels_[monitor] >= 0) overview->ShowLevel(monitor, levels_[monitor]);
    }
  }
  return true;
}

void CClipDlg::ShowPage(int index) {
  // On failure shown_ and the visible page stay as they were.
  if (!CreatePageWindow(index)) return;
  MonitorPage* page = Page(index);
  shown_ = index;
  ::ShowWindow(page->Handle(), SW_SHOW);
  page->Redraw(RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
  for (int i = 0; i < kPageCount; ++i) {
    if (i != index && pages_[i] && pages_[i]->Handle()) ::ShowWindow(pages_[i]->Handle(), SW_HIDE);
  }
}

bool CClipDlg::ApplyAll() {
  unsigned written = 0;
  ConfigWriteBatch batch;
  for (int index = 0; index < kPageCount; ++index) {
    MonitorPage* page = Page(index);
    // A page never shown holds no change.
    if (!page || !page->Handle()) continue;
    // A failed write leaves later rows of that table, not the other pages.
    page->SetChanged(false);
    page->UpdateTempFromUI();
    // Set after UpdateTempFromUI, because an override may clear the changed flag, as
    // FileSecondSubPage does. Without it, a page whose last commit failed and that was not edited
    // since would be left out of written.
    if (unsaved_ & (1u << index)) page->SetChanged(true);
    page->SaveAll();
    if (page->IsChanged()) written |= 1u << index;
  }
  if (!batch.Commit(Handle())) {
    // If the file and mail pages were changed, written is 2 + 4 = 6. Those bits stay in unsaved_
    // until a commit succeeds, so the next apply marks both pages as changed again.
    unsaved_ |= written;
    for (int index = 0; index < kPageCount; ++index) {
      if (written & (1u << index)) Page(index)->ApplyNotWritten();
    }
    return false;
  }
  unsaved_ = 0;
  for (int index = 0; index < kPageCount; ++index) {
    MonitorPage* page = Page(index);
    // Sent only after the commit, so that receivers who read the settings again find the new
    // values. The overview has monitor bit 0 and is never announced here.
    if (page && page->MonitorBit() && (written & (1u << index))) BroadcastSettingsChanged(page->MonitorBit());
  }
  return true;
}

void CClipDlg::ReloadPages(uint32_t monitor_mask) {
  const struct {
    uint32_t bit;
    int page;
    int monitor;
    uint32_t level_item;
  } kReloaded[] = {{0x20, kFilePage, 0, kFileLevelItem}, {0x40, kMailPage, 1, kMailLevelItem}};
  for (const auto& reloaded : kReloaded) {
    MonitorPage* page = Page(reloaded.page);
    // A mask of 0xFF, as sent when the hub reports changed rules, selects both rows; 0x80 alone
    // selects neither.
    if (!(monitor_mask & reloaded.bit) || !page) continue;
    if (page->Handle()) {
      page->ReloadFromConfig();
      continue;
    }
    // A page not shown yet reads its items again (its window shows them);
    // the overview shows its level now.
    page->LoadAll();
    int32_t level = kLevelMedium;
    uint32_t attribute = 0;
    if (ReadNumberItem(Handle(), kLevelNode, reloaded.level_item, &level, &attribute)) {
      ShowLevel(reloaded.monitor, level);
    }
  }
}

void CClipDlg::ShowLevel(int monitor, int level) {
  // Levels outside 0 to 3 are dropped, which keeps -1 in levels_ free to mean that no level was
  // told yet.
  if (level < 0 || level > 3 || monitor < 0 || monitor > 1) return;
  levels_[monitor] = level;
  MonitorPage* overview = Page(kOverviewPage);
  if (overview && overview->Handle()) static_cast<OverviewPage*>(overview)->ShowLevel(monitor, level);
}

bool CClipDlg::OnMessage(UINT message, WPARAM w, LPARAM l, LRESULT* result) {
  if (message != kMsgLevelChanged) return false;
  ShowLevel(static_cast<int>(w), static_cast<int>(l));
  *result = 0;
  return true;
}

}  // namespace kov::panel
