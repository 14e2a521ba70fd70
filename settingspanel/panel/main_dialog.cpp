/*
 * Runs the panel's main window: a tree picks the page, a container holds the pages, and the
 * buttons apply, close or open help. OnInit must fill the tree before it selects an item, and must
 * create the container before that selection can show a page. Edits arrive as kMsgSomethingChanged
 * and enable Apply, which is disabled again once ApplyAll succeeds. OnDestroy takes everything
 * down, pages before images. Help combines a file chosen by desktop and language with the topic of
 * the shown page.
 */
#include "main_dialog.h"

#include <commctrl.h>

#include <cstring>
#include <string>

#include "catalogue.h"
#include "kov/library_export.h"
#include "kov/ui/strings.h"
#include "panel_dialog_ids.h"
#include "panel_resource.h"
#include "panel_run.h"

namespace kov::panel {
namespace {

constexpr int kDialogWidth = 601;
constexpr int kDialogHeight = 475;
constexpr char kMainHelpTopic[] = "::/monitorsettingmain.htm";
// Pixels of this magenta in the tree bitmap become transparent.
constexpr COLORREF kImageMask = RGB(255, 0, 255);

// Tells whether the calling thread runs on the Winlogon desktop, where the logon screen lives. A
// missing export or a failed query counts as no.
bool OnSecureDesktop() {
  HMODULE user32 = ::GetModuleHandleA("User32.dll");
  using GetInfoFn = BOOL(WINAPI*)(HANDLE, int, PVOID, DWORD, LPDWORD);
  auto get_info = GetExport<GetInfoFn>(user32, "GetUserObjectInformationA");
  if (!get_info) return false;
  char name[256] = "";
  DWORD needed = 0;
  // One byte less than the buffer is offered, so the zero it was filled with always ends the name.
  if (!get_info(::GetThreadDesktop(::GetCurrentThreadId()), UOI_NAME, name, sizeof(name) - 1, &needed)) {
    return false;
  }
  return ::lstrcmpiA(name, "Winlogon") == 0;
}

void OpenHtmlHelp(HWND owner, const std::string& target) {
  using HtmlHelpFn = HWND(WINAPI*)(HWND, LPCSTR, UINT, DWORD_PTR);
  HMODULE library = ::LoadLibraryA("hhctrl.ocx");
  if (!library) return;
  auto html_help = GetExport<HtmlHelpFn>(library, "HtmlHelpA");
  // HH_DISPLAY_TOPIC; the help window outlives the call, so the library stays loaded.
  if (html_help) html_help(owner, target.c_str(), 0, 0);
}

HelpOpener help_opener = OpenHtmlHelp;

}  // namespace

// Passing null brings back the built-in opener, so help_opener can be called without a check.
void SetHelpOpener(HelpOpener opener) { help_opener = opener ? opener : OpenHtmlHelp; }

// An empty result means no help at all, as on the Winlogon desktop. Without a language service, or
// with language -1, the English file in the host folder is used. No separator is put after the
// language's help folder, so that folder has to end with one.
std::string PanelHelpFile(const std::string& host_folder, ILanguageService* language) {
  if (OnSecureDesktop()) return std::string();
  if (language && language->LanguageId() != -1) {
    char folder[MAX_PATH] = "";
    char code[64] = "";
    language->GetHelpFolder(folder, sizeof(folder));
    language->GetLanguageCode(code, sizeof(code));
    std::string file = std::string(folder) + "moset" + code;
    size_t dot = file.rfind('.');
    size_t slash = file.find_last_of("\\/");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) file.erase(dot);
    return file + ".chm";
  }
  return host_folder + "\\Language\\English.chm";
}

CVnConfigDlg::~CVnConfigDlg() = default;

bool CVnConfigDlg::OnInit() {
  TranslatePanelDialog(Handle(), IDD_MAIN_DIALOG);
  ::SetWindowTextW(Handle(), PanelText(IDS_APP_TITLE).c_str());
  ::SetPropA(Handle(), kPanelInstanceName, reinterpret_cast<HANDLE>(1));
  Run().main_window = Handle();
  ::SendMessageW(Handle(), WM_SETICON, ICON_BIG,
                 reinterpret_cast<LPARAM>(::LoadIconW(Module(), MAKEINTRESOURCEW(IDI_PANEL))));
  images_.Reset(::ImageList_LoadImageW(Module(), MAKEINTRESOURCEW(IDB_MONITOR_TREE), 16, 1, kImageMask,
                                       IMAGE_BITMAP, LR_CREATEDIBSECTION));
  if (!images_) return false;
  TreeView_SetImageList(Item(IDC_MONITOR_TREE), images_.Get(), TVSIL_NORMAL);
  FillTree();
  NoteStartupStep("main dialog and tree");
  container_ = std::make_unique<CClipDlg>();
  if (!container_->Create(IDD_PAGE_CONTAINER, Handle(), Module())) {
    End(IDCANCEL);
    return false;
  }
  uint32_t installed = Run().installed;
  // Bit 0 stands for the overview and is always set. With the file and web monitors installed the
  // mask is 1 + 2 + 8 = 11; an initial page of 2 tests bit 4, which is not in 11, so the overview
  // is shown instead.
  unsigned mask = 1 | ((installed & kMonitorFile) ? 2 : 0) | ((installed & kMonitorMail) ? 4 : 0) |
                  ((installed & kMonitorWeb) ? 8 : 0);
  container_->CreatePages(mask);
  int page = (mask & (1u << initial_page_)) ? initial_page_ : kOverviewPage;
  container_->ShowPage(page);
  NoteStartupStep("pages bound, shown page created");
  HWND tree = Item(IDC_MONITOR_TREE);
  // Goes to the first child if there is one, otherwise to the next sibling, and never climbs back
  // up. That reaches every item only because FillTree builds one root with a single level below
  // it.
  for (HTREEITEM item = TreeView_GetRoot(tree); item;) {
    TVITEMW data = {};
    data.mask = TVIF_PARAM;
    data.hItem = item;
    ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
    if (static_cast<int>(data.lParam) == page) {
      // Selecting the item raises a selection notice, so OnNotify asks for the same page once
      // more.
      TreeView_SelectItem(tree, item);
      break;
    }
    HTREEITEM next = TreeView_GetChild(tree, item);
    item = next ? next : TreeView_GetNextSibling(tree, item);
  }
  ::SetWindowPos(Handle(), nullptr, 0, 0, kDialogWidth, kDialogHeight, SWP_NOMOVE | SWP_NOZORDER);
  ::EnableWindow(Item(IDC_MAIN_APPLY), FALSE);
  // Centres the window in the work area, which leaves out the taskbar. An area of 1920 by 1040 at
  // 0,0 puts the corner at (1920 - 601) / 2 = 659 and (1040 - 475) / 2 = 282.
  RECT mine, desktop;
  ::GetWindowRect(Handle(), &mine);
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &desktop, 0);
  ::SetWindowPos(Handle(), nullptr, desktop.left + (desktop.right - desktop.left - kDialogWidth) / 2,
                 desktop.top + (desktop.bottom - desktop.top - kDialogHeight) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
  skin_.Load();
  skin_.ThemeWindow(Handle(), "KOVPANEL", Module());
  NoteStartupStep("main dialog skinned");
  return false;
}

void CVnConfigDlg::FillTree() {
  HWND tree = Item(IDC_MONITOR_TREE);
  struct Entry {
    int page;
    UINT text;
    int image;
    uint32_t bit;  // 0: always
  };
  static const Entry kEntries[] = {{kOverviewPage, IDS_OVERVIEW, 8, 0},
                                   {kFilePage, IDS_FILE_MONITOR, 9, kMonitorFile},
                                   {kMailPage, IDS_MAIL_MONITOR, 12, kMonitorMail},
                                   {kWebPage, IDS_WEB_MONITOR, 13, kMonitorWeb}};
  HTREEITEM root = nullptr;
  for (const Entry& entry : kEntries) {
    // The overview has no bit and comes first, so it is never skipped and becomes the root of the
    // others.
    if (entry.bit && !(Run().installed & entry.bit)) continue;
    std::wstring text = PanelText(entry.text);
    TVINSERTSTRUCTW insert = {};
    insert.hParent = root ? root : TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    // The structure also serves for reading and so wants a writable pointer, but an insert only
    // copies the text, and the local string may go afterwards.
    insert.item.pszText = const_cast<wchar_t*>(text.c_str());
    insert.item.iImage = entry.image;
    insert.item.iSelectedImage = entry.image;
    // The page number travels with the item; OnInit searches for it and OnNotify hands it to the
    // container.
    insert.item.lParam = entry.page;
    HTREEITEM item = reinterpret_cast<HTREEITEM>(
        ::SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    if (!root) root = item;
  }
  // Expanding works only once the children are in, and FitTreeTexts measures just the items that
  // are expanded.
  if (root) TreeView_Expand(tree, root, TVE_EXPAND);
  FitTreeTexts(tree);
}

// Narrows the tree's indent until every item's text fits its width (the
// English names are wider than the Chinese ones), so that no horizontal
// scroll bar appears.
void CVnConfigDlg::FitTreeTexts(HWND tree) {
  constexpr int kNarrowestIndent = 4;
  RECT client;
  ::GetClientRect(tree, &client);
  // Measured afresh after each change of indent, since that moves the texts. Items without a
  // rectangle are ignored.
  auto widest = [tree] {
    LONG right = 0;
    for (HTREEITEM item = TreeView_GetRoot(tree); item; item = TreeView_GetNextVisible(tree, item)) {
      RECT text = {};
      std::memcpy(&text, &item, sizeof(item));  // the item goes in, its rectangle comes out
      if (::SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&text)) && text.right > right)
        right = text.right;
    }
    return right;
  };
  for (int indent = TreeView_GetIndent(tree); widest() > client.right && indent > kNarrowestIndent;) {
    // Steps down by 2 but never below 4: from 7 the indent goes to 5 and then to 4, where the loop
    // ends even if a text is still too wide.
    indent = indent - 2 < kNarrowestIndent ? kNarrowestIndent : indent - 2;
    TreeView_SetIndent(tree, indent);
  }
}

void CVnConfigDlg::Apply() {
  // Apply stays enabled when nothing could be written.
  if (container_ && !container_->ApplyAll()) return;
  ::EnableWindow(Item(IDC_MAIN_APPLY), FALSE);
}

void CVnConfigDlg::ShowHelp() {
  std::string file = PanelHelpFile(Run().host_folder, Run().language.Service());
  if (file.empty() || ::GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  MonitorPage* page = container_ ? container_->ShownPage() : nullptr;
  std::string topic = kMainHelpTopic;
  if (page && !page->HelpTopic().empty()) {
    topic.clear();
    // The plain cast keeps only ASCII characters intact, so topics must stay within ASCII. The
    // result joins the file, as in English.chm::/monitorsettingfile.htm.
    for (wchar_t c : page->HelpTopic()) topic += static_cast<char>(c);
  }
  help_opener(Handle(), file + topic);
}

bool CVnConfigDlg::OnButtonClicked(int id, HWND) {
  switch (id) {
    case IDC_MAIN_OK:
      Apply();
      End(IDOK);
      return true;
    case IDC_MAIN_CANCEL:
      End(IDCANCEL);
      return true;
    case IDC_MAIN_APPLY:
      Apply();
      return true;
    case IDC_MAIN_HELP:
      ShowHelp();
      return true;
    default:
      return false;
  }
}

bool CVnConfigDlg::OnNotify(int id, NMHDR* header, LRESULT* result) {
  // Both the wide and the narrow code are accepted, as the item data sits at the same place in
  // either structure. The container is tested because the tree exists before it does.
  if (id == IDC_MONITOR_TREE &&
      (header->code == static_cast<UINT>(TVN_SELCHANGEDW) ||
       header->code == static_cast<UINT>(TVN_SELCHANGEDA)) &&
      container_) {
    container_->ShowPage(static_cast<int>(reinterpret_cast<NMTREEVIEWW*>(header)->itemNew.lParam));
    *result = 0;
    return true;
  }
  return false;
}

bool CVnConfigDlg::OnMessage(UINT message, WPARAM w, LPARAM, LRESULT* result) {
  switch (message) {
    case kMsgSomethingChanged:
      ::EnableWindow(Item(IDC_MAIN_APPLY), TRUE);
      break;
    case kMsgReloadPages:
      // The first message parameter is passed on as the mask of pages to reload.
      if (container_) container_->ReloadPages(static_cast<uint32_t>(w));
      break;
    case WM_HELP:
      ShowHelp();
      break;
    default:
      return false;
  }
  *result = TRUE;
  return true;
}

void CVnConfigDlg::OnDestroy() {
  skin_.Unskin(Handle());
  ::RemovePropA(Handle(), kPanelInstanceName);
  // Cleared so that nobody goes on using the handle of a window that is going away.
  Run().main_window = nullptr;
  // The container's window is destroyed while its object still exists, so the object can handle
  // the closing messages.
  if (container_ && container_->Handle()) ::DestroyWindow(container_->Handle());
  container_.reset();
  // A tree does not own its normal image list, so the list is detached before it is freed.
  TreeView_SetImageList(Item(IDC_MONITOR_TREE), nullptr, TVSIL_NORMAL);
  images_.Reset();
}

}  // namespace kov::panel
