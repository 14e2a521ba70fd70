/*
 * Lists the supported software with a tick per entry and writes the protect rules of the ticked
 * ones through list_. OnInit loads the catalogue and fills the controls; after that the command
 * and notification handlers change the filter, the ticks or a folder, and Apply hands the ticks to
 * list_. A row's data is its index in list_.Software(), which keeps rows and entries together when
 * the list is filtered or sorted. filling_ mutes notifications the code causes itself, updating_
 * holds back a close during Update, and read_only_ blocks writing when the catalogue failed.
 */
#include "act_def_dialog.h"

#include <vector>

#include "kov/ui/controls.h"
#include "kov/wide_text.h"
#include "replace_dialog.h"
#include "single_instance.h"
#include "trust_hub.h"
#include "trust_resource.h"

namespace kov::trust {
namespace {

constexpr unsigned kMsgCloseDialog = 100;  // hub message: close the dialog

// `pattern` with its first "%s" replaced by `value` (the pattern may come
// from a language file: it is never used as a format string).
std::wstring FormatText(const std::wstring& pattern, const std::wstring& value) {
  // Only the first "%s" is replaced, and text inside the value is not looked at again. A pattern
  // without "%s" comes back unchanged.
  std::wstring text = pattern;
  size_t at = text.find(L"%s");
  if (at != std::wstring::npos) text.replace(at, 2, value);
  return text;
}

// With LR_SHARED the system owns the icon, so no caller may destroy it.
HICON LoadIconOf(HINSTANCE module, UINT id, int size) {
  return static_cast<HICON>(::LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, LR_SHARED));
}

}  // namespace

// Posts the cancel instead of closing here, so the close runs from the dialog's own message loop
// and not inside the hub's call. The handle is read once, so the test and the post use the same
// value even if OnDestroy clears it in between.
int __stdcall CActDefDlg::HubSink::OnHubMessage(unsigned message, const void* /*data*/, int /*length*/) {
  HWND dialog = window.load();
  if (message == kMsgCloseDialog && dialog) ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  return 0;
}

CActDefDlg::CActDefDlg(TrustFolders folders)
    : PluginDialog(IDD_ACTDEF, "UserRule"), list_(std::move(folders)) {}

CActDefDlg::~CActDefDlg() {
  if (images_) ::ImageList_Destroy(images_);
}

// Environment() is not const; the cast lets const methods fetch texts too.
std::wstring CActDefDlg::Text(UINT id) const {
  return const_cast<CActDefDlg*>(this)->Environment().Language().LoadText(id, Module());
}

bool CActDefDlg::OnInit() {
  // Set before the hub is opened, so the early return below also leaves a mark for OnDestroy to
  // remove.
  DialogInstance::Mark(Handle());
  // The sink needs its window before Open receives it, or a close message arriving at once would
  // be dropped.
  sink_.window = Handle();
  // Without the hub the dialog shows its resource texts and an empty list.
  if (!LibraryHub().Open(list_.Folders().host_folder.c_str(), kTrustClientName, &sink_)) return true;

  PluginDialog::OnInit();
  ::SendMessageW(Handle(), WM_SETICON, ICON_BIG,
                 reinterpret_cast<LPARAM>(LoadIconOf(Module(), IDI_TRUST, ::GetSystemMetrics(SM_CXICON))));
  ::SendMessageW(Handle(), WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(LoadIconOf(Module(), IDI_TRUST, ::GetSystemMetrics(SM_CXSMICON))));

  not_found_ = Text(IDS_NOT_FOUND);
  // Without a language service the title from the dialog resource stays.
  if (Environment().Language().Service()) SetText(Text(IDS_TITLE));
  const char* options = list_.Folders().def_apps_ini.c_str();
  ui::CheckBox(Item(IDC_AUTO_PROTECT))
      .SetChecked(::GetPrivateProfileIntA("Option", "Enable", 0, options) != 0);
  show_all_ = static_cast<int>(::GetPrivateProfileIntA("Option", "ShowAll", 0, options));
  ui::CheckBox(Item(IDC_SHOW_ALL)).SetChecked(show_all_ != 0);

  // A catalogue that could not be read leaves the rules as they are: the
  // dialog says so and offers nothing that writes.
  read_only_ = list_.InitOrgTable(0) == 0 || !list_.Loaded();
  list_.CheckProtected();
  if (read_only_) {
    Window(Item(IDC_INTRO)).SetText(Text(IDS_CATALOGUE_FAILED));
    ::EnableWindow(Item(IDC_APPLY), FALSE);
    ::EnableWindow(Item(IDC_CHANGE_PATH), FALSE);
  }

  soft_list_.Subclass(Item(IDC_SOFT_LIST));
  // Sorting moves the rows, so the current row is taken from the selection again; otherwise
  // ChangePath would work on another program.
  soft_list_.SetOnSorted([this] { current_row_ = soft_list_.Selection(); });
  soft_list_.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
  SetColumns();
  // Comes before Fill, whose rows refer to these images by number.
  BuildImages();
  FillKinds();
  Window(Item(IDC_SOFT_VERSION)).SetText(L"");
  Window(Item(IDC_SOFT_INFO)).SetText(L"");
  // From here on the handlers act. If the hub did not open, this stays false, and Apply,
  // ChangePath and KindChanged return at once.
  initialised_ = true;
  Fill(false);
  Send(WM_SIZE);
  return false;  // the focus was set on the list
}

void CActDefDlg::OnTranslated() {
  // The base class's OnInit already calls this, before the list has its columns.
  if (!initialised_) return;
  if (read_only_) Window(Item(IDC_INTRO)).SetText(Text(IDS_CATALOGUE_FAILED));
  not_found_ = Text(IDS_NOT_FOUND);
  const UINT titles[] = {IDS_COLUMN_STATUS, IDS_COLUMN_NAME, IDS_COLUMN_FOLDER};
  for (int column = 0; column < 3; ++column) {
    std::wstring text = Text(titles[column]);
    LVCOLUMNW info = {};
    info.mask = LVCF_TEXT;
    info.pszText = &text[0];
    soft_list_.Send(LVM_SETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&info));
  }
  soft_list_.OwnerDrawHeader();
  ui::ListBox kinds(Item(IDC_KIND_LIST));
  // FillKinds ends with the first row selected while kind_filter_ is unchanged, so the old
  // selection is put back to match the filter.
  const int chosen = kinds.Selection();
  FillKinds();
  kinds.Select(chosen);
}

void CActDefDlg::SetColumns() {
  RECT client = {};
  ::GetClientRect(soft_list_.Handle(), &client);
  soft_list_.AddColumn(0, Text(IDS_COLUMN_STATUS), 50);
  soft_list_.AddColumn(1, Text(IDS_COLUMN_NAME), 150);
  // The folder column takes what the first two (50 + 150) leave: a client width of 500 gives it
  // 300.
  soft_list_.AddColumn(2, Text(IDS_COLUMN_FOLDER), client.right - 200);
  soft_list_.OwnerDrawHeader();
}

// Adds one image per software entry in the order of list_.Software(), so that image n belongs to
// entry n. Fill and ChangePath count on this.
void CActDefDlg::BuildImages() {
  const auto& software = list_.Software();
  const int count = static_cast<int>(software.size());
  // 32-bit colour: the programs' own icons dither badly in 16 colours.
  images_ = ::ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, count, count);
  if (!images_) return;
  ::ImageList_SetBkColor(images_, static_cast<COLORREF>(soft_list_.Send(LVM_GETBKCOLOR)));
  HICON fallback = LoadIconOf(Module(), IDI_PROGRAM, 16);
  for (size_t index = 0; index < software.size(); ++index) {
    const SoftItem& soft = software[index];
    if (soft.Installed) list_.ReadFirstProgramDetails(index);
    // Entries that are not installed or have no icon get the fallback rather than none; a skipped
    // entry would shift the images of all later ones.
    HICON icon = soft.Installed && !soft.Programs.empty() && soft.Programs.front().SmallIcon
                     ? soft.Programs.front().SmallIcon.Get()
                     : fallback;
    ::ImageList_AddIcon(images_, icon);
  }
  soft_list_.SetImageList(images_);
}

// Each row's data is its kind id. The "all software" row is put on top with data 0, the value for
// which Fill applies no kind filter. Kinds with 3 and 5 supported programs make its text end in
// "(8)".
void CActDefDlg::FillKinds() {
  ui::ListBox kinds(Item(IDC_KIND_LIST));
  kinds.Clear();
  int total = 0;
  std::vector<std::wstring> texts;
  for (const auto& kind : list_.Kinds()) {
    std::wstring text =
        ToWide(kind.second.KindName) + L"(" + std::to_wstring(kind.second.SupportedCount) + L")";
    kinds.SetData(kinds.Add(text), kind.first);
    texts.push_back(text);
    total += kind.second.SupportedCount;
  }
  std::wstring all = Text(IDS_ALL_SOFTWARE) + L"(" + std::to_wstring(total) + L")";
  kinds.SetData(kinds.Insert(0, all), 0);
  texts.push_back(all);

  HDC dc = ::GetDC(kinds.Handle());
  // A fresh device context carries the system font; without the list box's own font the measured
  // widths would not fit the drawn text.
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(kinds.Send(WM_GETFONT)));
  TEXTMETRICW metrics = {};
  ::GetTextMetricsW(dc, &metrics);
  int widest = 0;
  for (const std::wstring& text : texts) {
    SIZE size = {};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    if (size.cx > widest) widest = size.cx;
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(kinds.Handle(), dc);
  // A list box does not work out its scroll width by itself, so it gets the widest text plus one
  // average character.
  kinds.SetHorizontalExtent(widest + metrics.tmAveCharWidth);
  kinds.Select(0);
}

// Adds a row for each entry that passes the show-all and kind filters, then shows the details of
// the last installed one. If there is none, remembered stays -1 and the details are hidden.
void CActDefDlg::Fill(bool empty_first) {
  // Adding and ticking rows sends item-changed notifications; OnNotify ignores them while this is
  // set.
  filling_ = true;
  if (empty_first) soft_list_.Clear();
  int remembered = -1;
  const auto& software = list_.Software();
  for (size_t j = 0; j < software.size(); ++j) {
    const SoftItem& soft = software[j];
    if ((show_all_ == 0 && !soft.Installed) || soft.Unsupported) continue;
    if (kind_filter_ != 0 && soft.KindId != kind_filter_) continue;
    const int row = soft_list_.AddItem(soft_list_.Count(), L"", static_cast<LPARAM>(j), static_cast<int>(j));
    if (row < 0) continue;
    soft_list_.SetItemText(row, 1, ToWide(soft.SoftName));
    if (soft.Installed && !soft.InstallDir.empty()) {
      soft_list_.SetItemText(row, 2, ToWide(soft.InstallDir));
      remembered = row;
    } else {
      soft_list_.SetItemText(row, 2, not_found_);
    }
    soft_list_.SetChecked(row, soft.ProtectState != 0 && soft.Installed);
  }
  // Cleared before ShowDetails, which sets and clears the same flag for its own selection.
  filling_ = false;
  ShowDetails(remembered);
}

void CActDefDlg::ShowDetails(int row) {
  const int details[] = {IDC_SOFT_VERSION, IDC_SOFT_INFO, IDC_SOFT_ICON, IDC_CHANGE_PATH};
  // A row outside the list, such as -1, means that nothing is chosen.
  const bool show = row >= 0 && row < soft_list_.Count();
  for (int id : details) Window(Item(id)).Show(show ? SW_SHOW : SW_HIDE);
  if (!show) {
    current_row_ = -1;
    return;
  }
  current_row_ = row;
  filling_ = true;  // selecting the row must not come back here
  LVITEMW state = {};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  soft_list_.Send(LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
  soft_list_.Send(LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
  filling_ = false;
  ::SetFocus(soft_list_.Handle());

  // A negative value turns into a very large size_t, so the single bound check below catches it as
  // well.
  const auto index = static_cast<size_t>(soft_list_.Data(row));
  if (index >= list_.Software().size()) return;
  const SoftItem& soft = list_.Software()[index];
  std::wstring version, info;
  HICON icon = nullptr;
  if (soft.Installed) {
    // Read before Programs is looked at, so that version, description and icon are there to show.
    list_.ReadFirstProgramDetails(index);
    if (!soft.Programs.empty()) {
      const ExeItem& first = soft.Programs.front();
      version = FormatText(Text(IDS_VERSION), ToWide(first.Version));
      info = FormatText(Text(IDS_INFORMATION), ToWide(first.Description));
      icon = first.LargeIcon.Get();
    }
  } else {
    info = not_found_;
    icon = LoadIconOf(Module(), IDI_NOT_FOUND, ::GetSystemMetrics(SM_CXICON));
  }
  Window(Item(IDC_SOFT_VERSION)).SetText(version);
  Window(Item(IDC_SOFT_INFO)).SetText(info);
  Window(Item(IDC_SOFT_ICON)).Send(STM_SETICON, reinterpret_cast<WPARAM>(icon));
}

// Copies the ticks of the rows now in the list to list_. Software hidden by a filter is not
// visited and keeps the choice recorded earlier. A tick on a program that is not installed is
// taken off again, as there is nothing to protect.
void CActDefDlg::RecordChecks() {
  const auto& software = list_.Software();
  for (int row = 0; row < soft_list_.Count(); ++row) {
    const auto index = static_cast<size_t>(soft_list_.Data(row));
    if (index >= software.size()) continue;
    if (software[index].Installed) {
      list_.SelectSoftware(static_cast<int>(index), soft_list_.IsChecked(row) ? 1 : 0);
    } else {
      soft_list_.SetChecked(row, false);
    }
  }
}

void CActDefDlg::Apply() {
  // The updating_ test also stops a second Apply that arrives while the replace question is open.
  if (!initialised_ || read_only_ || updating_) return;
  RecordChecks();
  DialogReplaceQuestion question(Handle());
  list_.SetReplaceQuestion(&question);
  // While the replace question is open the dialog keeps taking messages; a
  // close (hub message 100, WM_CLOSE) waits until Update has walked the list.
  updating_ = true;
  const int written = list_.Update(0);
  updating_ = false;
  // The question object lives on this stack frame, so list_ must let go of it before Apply
  // returns.
  list_.SetReplaceQuestion(nullptr);
  Window(Item(IDC_SOFT_VERSION)).SetText(L"");
  Window(Item(IDC_SOFT_INFO)).SetText(Text(written ? IDS_APPLIED : IDS_NOT_APPLIED));
  Window(Item(IDC_SOFT_ICON)).Send(STM_SETICON, 0);
  // Carries out a close that OnCancel put off during Update.
  if (close_pending_) OnCancel();
}

void CActDefDlg::KindChanged() {
  ui::ListBox kinds(Item(IDC_KIND_LIST));
  const int selection = kinds.Selection();
  if (!initialised_ || updating_ || selection < 0) return;
  const int kind = static_cast<int>(kinds.Data(selection));
  if (kind != kind_filter_) {
    // The ticks are saved before Fill removes the rows; otherwise changing the kind would lose
    // them.
    RecordChecks();
    kind_filter_ = kind;
    Fill(true);
  }
  ::SetFocus(kinds.Handle());
}

void CActDefDlg::ShowAllChanged() {
  show_all_ = ui::CheckBox(Item(IDC_SHOW_ALL)).IsChecked() ? 1 : 0;
  ::WritePrivateProfileStringA("Option", "ShowAll", show_all_ ? "1" : "0",
                               list_.Folders().def_apps_ini.c_str());
  if (initialised_) Fill(true);
}

void CActDefDlg::Complain(UINT text_id, const std::wstring& soft_name) {
  ::MessageBoxW(Handle(), FormatText(Text(text_id), soft_name).c_str(), soft_name.c_str(),
                MB_OK | MB_ICONERROR);
}

// Asks for a new folder for the current row, brings the answer into one form and rejects what
// cannot be used before list_ is told. The row, its image and its details change only after
// ChangeInstallFolder accepted the folder.
void CActDefDlg::ChangePath() {
  const int row = current_row_;
  if (!initialised_ || read_only_ || updating_ || row < 0 || row >= soft_list_.Count()) return;
  const auto index = static_cast<size_t>(soft_list_.Data(row));
  if (index >= list_.Software().size()) return;
  // For software that is not installed the column holds the "not found" text and no path, so the
  // old folder counts as empty and is not compared.
  const std::wstring old = list_.Software()[index].Installed ? soft_list_.ItemText(row, 2) : std::wstring();
  const std::wstring name = soft_list_.ItemText(row, 1);

  std::wstring folder;
  // Leaving the folder dialog without a choice ends here without a message.
  if (!choose_folder_ || !choose_folder_(Handle(), FormatText(Text(IDS_CHANGE_FOLDER), name), &folder))
    return;
  // This also keeps folder.back() below from running on an empty string.
  if (folder.empty()) {
    Complain(IDS_NOT_IN_FOLDER, name);
    return;
  }
  for (wchar_t& c : folder)
    if (c == L'/') c = L'\\';
  // "D:/Tools" has become "D:\Tools" and now "D:\Tools\", the form that is compared and stored.
  if (folder.back() != L'\\') folder += L'\\';
  if (!old.empty() && ::lstrcmpiW(folder.c_str(), old.c_str()) == 0) return;
  // Tested after the slashes were turned, so "//server/share" is refused like "\\server\share".
  if (folder.compare(0, 2, L"\\\\") == 0) {
    Complain(IDS_NO_NETWORK_PATH, name);
    return;
  }
  // list_ takes the path in the ANSI code page. Converting it there and back shows whether a
  // character was lost; such a folder is refused, since the stored path would name another place.
  const std::string ansi = FromWide(folder);
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  const bool usable = folder.size() < MAX_PATH && ToWide(ansi) == folder &&
                      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!usable || !list_.ChangeInstallFolder(static_cast<int>(index), ansi)) {
    Complain(IDS_NOT_IN_FOLDER, name);
    return;
  }
  list_.ReadFirstProgramDetails(index);
  const SoftItem& soft = list_.Software()[index];
  if (images_ && !soft.Programs.empty() && soft.Programs.front().SmallIcon)
    ::ImageList_ReplaceIcon(images_, static_cast<int>(index), soft.Programs.front().SmallIcon.Get());
  soft_list_.SetItemText(row, 2, folder);
  // The tick is taken off, so the next Apply records the software as not selected unless the user
  // ticks it again.
  soft_list_.SetChecked(row, false);
  // Replacing an image in the image list does not repaint the row, so the redraw is asked for.
  soft_list_.Send(LVM_REDRAWITEMS, static_cast<WPARAM>(row), row);
  ShowDetails(row);
}

bool CActDefDlg::OnCommand(int code, int id, HWND control) {
  if (id == IDC_KIND_LIST) {
    if (code == LBN_SELCHANGE) KindChanged();
    return true;
  }
  return PluginDialog::OnCommand(code, id, control);
}

bool CActDefDlg::OnButtonClicked(int id, HWND /*control*/) {
  switch (id) {
    case IDC_APPLY:
      Apply();
      return true;
    case IDC_CLOSE:
      OnCancel();
      return true;
    case IDC_SHOW_ALL:
      ShowAllChanged();
      return true;
    case IDC_AUTO_PROTECT:
      ::WritePrivateProfileStringA("Option", "Enable",
                                   ui::CheckBox(Item(IDC_AUTO_PROTECT)).IsChecked() ? "1" : "0",
                                   list_.Folders().def_apps_ini.c_str());
      return true;
    case IDC_CHANGE_PATH:
      ChangePath();
      return true;
    default:
      return false;
  }
}

bool CActDefDlg::OnNotify(int id, NMHDR* header, LRESULT* result) {
  if (id != IDC_SOFT_LIST || filling_) return false;
  switch (header->code) {
    case LVN_ITEMCHANGED: {
      const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
      // Only the step from unselected to selected counts; losing the selection is ignored.
      const bool selected = (change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED);
      // The tick is kept as a state image, 1 for empty and 2 for ticked. Going from 0x1000 to
      // 0x2000 gives 0x3000 after the XOR, so any change of the tick shows as not zero.
      const bool checked = ((change->uNewState ^ change->uOldState) & LVIS_STATEIMAGEMASK) != 0;
      if (change->iItem >= 0 && (change->uChanged & LVIF_STATE) && (selected || checked) &&
          change->iItem != current_row_)
        ShowDetails(change->iItem);
      return false;
    }
    case NM_CLICK: {
      LVHITTESTINFO hit = {};
      ::GetCursorPos(&hit.pt);
      ::ScreenToClient(soft_list_.Handle(), &hit.pt);
      // The hit test gives -1 when the click was beside the rows. A click on the current row shows
      // its details again, which the item-changed branch leaves out.
      const int row = static_cast<int>(soft_list_.Send(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
      if (row >= 0) ShowDetails(row);
      return false;
    }
    case LVN_KEYDOWN: {
      const auto* key = reinterpret_cast<const NMLVKEYDOWN*>(header);
      const int focused =
          static_cast<int>(soft_list_.Send(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
      // Stays -1 for keys other than up and down. At either end of the list the neighbour falls
      // outside the range and nothing happens.
      int row = -1;
      if (key->wVKey == VK_DOWN) row = focused + 1;
      if (key->wVKey == VK_UP) row = focused - 1;
      if (row >= 0 && row < soft_list_.Count()) ShowDetails(row);
      return false;
    }
    case NM_DBLCLK: {
      const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(header);
      if (activate->iItem >= 0 && activate->iItem == soft_list_.Selection()) {
        // ChangePath works on current_row_, so it is set to the clicked row first.
        current_row_ = activate->iItem;
        ChangePath();
      }
      *result = 0;
      return true;
    }
    default:
      return false;
  }
}

// OK applies the choice and leaves the dialog open.
void CActDefDlg::OnOk() { Apply(); }

void CActDefDlg::OnCancel() {
  // Update is still walking the software list that Uninit would empty, so the wish to close is
  // only noted; Apply calls this again when Update is done.
  if (updating_) {
    close_pending_ = true;
    return;
  }
  // The control may still show an icon that belongs to a software entry, so it is taken off before
  // Uninit gives the entries up.
  Window(Item(IDC_SOFT_ICON)).Send(STM_SETICON, 0);
  list_.Uninit();
  End(IDCANCEL);
}

void CActDefDlg::OnDestroy() {
  // Cleared before the hub is closed, so a late hub message finds no window to post to.
  sink_.window = nullptr;
  LibraryHub().Close();
  DialogInstance::RemoveMark(Handle());
  // A list view normally destroys its image list along with itself. Taking it off here leaves
  // images_ to the destructor, which would otherwise free it a second time.
  soft_list_.SetImageList(nullptr);
  soft_list_.Detach();
  PluginDialog::OnDestroy();
}

}  // namespace kov::trust
