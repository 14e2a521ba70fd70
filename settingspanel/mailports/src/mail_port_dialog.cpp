/*
 * Fills an editable list from the store's mail port records and, on OK, writes back what differs.
 * A loaded row keeps its original state in its item data, with flags in the low bits and the port
 * from bit 16 up. DeleteSelected and RefusePort note the loaded port of a row they remove in
 * deleted_ports_, and Save weighs that list against the item data to choose between insert, update
 * and delete. New text in a port cell goes from the list's EndEdit to CheckPort, and to RefusePort
 * if it is bad, before the cell takes it.
 */
#include "mail_port_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "kov/debug_log.h"
#include "kov/ui/strings.h"
#include "mail_port_resource.h"
#include "panel_translation.h"
#include "settings_broadcast.h"

namespace kov::panel {

namespace {

// Save reads the protocol back by comparing the cell with kPop3, so the cells, the chooser and
// Save must share these texts.
const wchar_t kPop3[] = L"POP3";
const wchar_t kSmtp[] = L"SMTP";
constexpr int kActiveColumn = 0;
constexpr int kPortColumn = 1;
constexpr int kProtocolColumn = 2;

int PortValue(const std::wstring& text) { return _wtoi(text.c_str()); }

// The port a cell's text names when the port check takes it (1..65535, written
// as "%d" writes it), else 0. Nothing is ever cut to 16 bits.
std::uint16_t CheckedPort(const std::wstring& text) {
  // _wtoi stops at the first character that is no digit, so writing the number out again is what
  // catches loose spellings: "0110" gives 110, and "110" differs from the text; "12ab" gives 12
  // and differs too.
  int value = PortValue(text);
  if (value > 65535 || value <= 0 || ::lstrcmpiW(std::to_wstring(value).c_str(), text.c_str()) != 0) return 0;
  return static_cast<std::uint16_t>(value);
}

std::uint32_t LoadedPortOf(LPARAM data) {
  return static_cast<std::uint32_t>(static_cast<std::uintptr_t>(data) >> kRowLoadedPortShift) & 0xFFFFu;
}

}  // namespace

INT_PTR CPortSetDlg::Run(HWND parent) { return DoModal(IDD_PORT_SET, parent); }

std::wstring CPortSetDlg::Text(UINT id) const {
  return ui::LoadText(id, language_ ? language_->Service() : nullptr, kPanelLanguageBlock, Module());
}

bool CPortSetDlg::OnInit() {
  TranslatePanelDialog(hwnd_, IDD_PORT_SET, language_ ? language_->Service() : nullptr);
  SetText(Text(IDS_PORT_SET_TITLE));
  // The list must be taken over before the column setup, since SetChoiceColumn creates its
  // drop-down list over it at once.
  list_.Subclass(Item(IDC_PORT_LIST));
  list_.SetTextColumn(kPortColumn);
  list_.SetChoiceColumn(kProtocolColumn, {kPop3, kSmtp}, kProtocolChooserStyle);
  list_.SetEditCheck(
      [this](int row, int column, const std::wstring& text) { return CheckPort(row, column, text); });
  list_.AddColumn(kActiveColumn, Text(IDS_PORT_ACTIVE), 40);
  list_.AddColumn(kPortColumn, Text(IDS_PORT_PORT), 50);
  list_.AddColumn(kProtocolColumn, Text(IDS_PORT_PROTOCOL), 60);
  // The check box style must be on before Load, because turning it on resets the check marks of
  // rows already present.
  list_.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES);
  Load();
  if (skin_) skin_->SkinWindow(hwnd_, "KOVPANEL_PORTSET", Module());
  return true;
}

void CPortSetDlg::AppendRow(const std::wstring& port, const std::wstring& protocol, bool active,
                            LPARAM data) {
  int row = list_.AddItem(list_.Count(), L"", data);
  if (row < 0) return;
  list_.SetItemText(row, kPortColumn, port);
  list_.SetItemText(row, kProtocolColumn, protocol);
  list_.SetChecked(row, active);
}

void CPortSetDlg::Load() {
  deleted_ports_.clear();
  list_.Clear();
  RecordList<MailPortRecord> records;
  if (!store_ || store_->EnumMailPorts(&records) != 1) return;  // a failed read shows an empty list
  for (const MailPortRecord& record : records) {
    std::uint32_t port = static_cast<std::uint32_t>(record.Port) & 0xFFFFu;
    // Zero cannot be a row's port, as CheckedPort returns it for a refused text.
    if (port == 0) continue;
    const wchar_t* protocol = record.Protocol == kMailProtocolPop3   ? kPop3
                              : record.Protocol == kMailProtocolSmtp ? kSmtp
                                                                     : L"";
    // An active POP3 port 110 (0x6E) packs to 0x6E0002, an inactive SMTP port 25 (0x19) to
    // 0x190004.
    LPARAM data = (record.Active ? kRowWasActive : 0) |
                  (record.Protocol == kMailProtocolSmtp ? kRowWasSmtp : 0) |
                  static_cast<LPARAM>(port << kRowLoadedPortShift);
    AppendRow(std::to_wstring(static_cast<int>(port)), protocol, record.Active != 0, data);
  }
}

bool CPortSetDlg::OnButtonClicked(int id, HWND) {
  if (id == IDC_PORT_ADD) {
    Add();
    return true;
  }
  if (id == IDC_PORT_DELETE) {
    DeleteSelected();
    return true;
  }
  return false;
}

bool CPortSetDlg::OnNotify(int id, NMHDR* header, LRESULT* result) {
  if (id != IDC_PORT_LIST || !header) return false;
  switch (header->code) {
    case LVN_KEYDOWN:
      if (reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey == VK_DELETE) DeleteSelected();
      break;
    case NM_CLICK: {
      UpdateDeleteButton();
      const auto* click = reinterpret_cast<NMITEMACTIVATE*>(header);
      // A click outside the rows reports item -1. Protocol cells open on a single click, port
      // cells on a double click.
      if (click->iItem >= 0 && click->iSubItem == kProtocolColumn)
        list_.BeginEdit(click->iItem, kProtocolColumn);
      break;
    }
    case NM_RCLICK:
      UpdateDeleteButton();
      break;
    case NM_DBLCLK: {
      const auto* click = reinterpret_cast<NMITEMACTIVATE*>(header);
      if (click->iItem < 0)
        Add();
      else
        list_.BeginEdit(click->iItem, click->iSubItem);
      break;
    }
    default:
      return false;
  }
  *result = 0;
  return true;
}

void CPortSetDlg::Add() {
  // The open edit is accepted first, so that the test for a blank last row sees the text just
  // typed.
  list_.EndEdit(true);
  int last = list_.Count() - 1;
  if (last >= 0 && list_.ItemText(last, kPortColumn).empty()) list_.DeleteRow(last);
  AppendRow(L"", kPop3, true, kRowAdded);
  int row = list_.Count() - 1;
  list_.EnsureVisible(row);
  list_.BeginEdit(row, kPortColumn);
  ui::Window(Item(IDC_PORT_DELETE)).Enable(false);
}

void CPortSetDlg::DeleteSelected() {
  // The edit is cancelled, not accepted, so the port check cannot put up a message box over a row
  // that is about to go.
  list_.EndEdit(false);
  std::vector<int> rows;
  for (int row = static_cast<int>(list_.Send(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
       row >= 0; row = static_cast<int>(list_.Send(LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED)))
    rows.push_back(row);
  for (int row : rows) {
    LPARAM data = list_.Data(row);
    if (!(data & kRowAdded)) deleted_ports_.push_back(LoadedPortOf(data));
  }
  // Rows are deleted from the bottom up because each deletion moves the later rows up by one: with
  // rows 0 and 2 selected, deleting 0 first would turn 2 into 1.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) list_.DeleteRow(*row);
  UpdateDeleteButton();
}

void CPortSetDlg::UpdateDeleteButton() const {
  ui::Window(Item(IDC_PORT_DELETE)).Enable(list_.SelectedCount() > 0);
}

// Returns false for either answer, which tells EndEdit to leave the cell alone; after Cancel the
// row index no longer names the refused row.
bool CPortSetDlg::RefusePort(int row, UINT message_id, const std::wstring& text) {
  int answer = ::MessageBoxW(list_.Handle(), Text(message_id).c_str(), Text(IDS_PORT_PROMPT).c_str(),
                             MB_ICONERROR | MB_RETRYCANCEL);
  if (answer == IDRETRY) {
    // The refused text comes back for correction; the cell keeps what it
    // held, so Escape leaves the row as it was.
    list_.BeginEditWith(row, kPortColumn, text);
  } else {
    // The row disappears; a loaded one is deleted from the store on OK too.
    LPARAM data = list_.Data(row);
    // The loaded port is noted before the deletion, because the item data goes with the row.
    if (!(data & kRowAdded)) deleted_ports_.push_back(LoadedPortOf(data));
    list_.DeleteRow(row);
    UpdateDeleteButton();
  }
  return false;
}

bool CPortSetDlg::CheckPort(int row, int column, const std::wstring& text) {
  if (column != kPortColumn) return true;
  if (text.empty()) return true;  // an empty row is left alone: Add replaces it, OK skips it
  int value = CheckedPort(text);
  if (value == 0) return RefusePort(row, IDS_PORT_INVALID, text);
  // Only rows above are compared: with 25 above 110, typing 25 in the lower row is refused.
  for (int above = 0; above < row; ++above) {
    if (PortValue(list_.ItemText(above, kPortColumn)) == value)
      return RefusePort(row, IDS_PORT_ALREADY_SET, text);
  }
  return true;
}

void CPortSetDlg::OnOk() {
  // A refused edit keeps the dialog open: the user corrects or drops it first.
  if (!list_.EndEdit(true)) return;
  // Saving comes before the broadcast, so a client that rereads the store on the message finds the
  // new ports.
  Save();
  BroadcastSettingsChanged(hub_, kMailMonitorBit);
  End(IDOK);
}

void CPortSetDlg::Save() {
  if (!store_) return;
  const int rows = list_.Count();
  // A loaded row whose port the user changed replaces its stored port.
  for (int row = 0; row < rows; ++row) {
    LPARAM data = list_.Data(row);
    std::uint32_t port = CheckedPort(list_.ItemText(row, kPortColumn));
    // This pass finishes before any row is written, so the next one knows every freed port. If 25
    // and 110 trade places, both are in deleted_ports_ and both rows become updates. A loaded row
    // whose port was emptied also lands here and ends as a plain delete.
    if (!(data & kRowAdded) && port != LoadedPortOf(data)) {
      deleted_ports_.push_back(LoadedPortOf(data));
      list_.SetItemData(row, kRowAdded);
    }
  }
  for (int row = 0; row < rows; ++row) {
    std::uint16_t port = CheckedPort(list_.ItemText(row, kPortColumn));
    if (port == 0) continue;  // empty, or a text the port check refuses
    LPARAM data = list_.Data(row);
    bool active = list_.IsChecked(row);
    bool smtp = list_.ItemText(row, kProtocolColumn) != kPop3;
    MailPortRecord record = {active ? 1 : 0, port, smtp ? kMailProtocolSmtp : kMailProtocolPop3};
    if (data & kRowAdded) {
      // A port that was removed and then entered again still has its stored record, so it is
      // updated and taken off the list; otherwise the last loop would delete it.
      auto deleted = std::find(deleted_ports_.begin(), deleted_ports_.end(), port);
      if (deleted != deleted_ports_.end()) {
        deleted_ports_.erase(deleted);
        store_->UpdateMailPort(&record);
      } else if (store_->InsertMailPort(&record) != 1) {
        LogPrintLevel(kLogAction, "InsertMailPort %d Fail", static_cast<int>(port));
      }
    } else if (active != ((data & kRowWasActive) != 0) || smtp != ((data & kRowWasSmtp) != 0)) {
      store_->UpdateMailPort(&record);
    }
  }
  // What is left are stored ports that no row uses any more: after 25 is edited to 26, 26 has been
  // inserted and 25 is deleted here.
  for (std::uint32_t port : deleted_ports_) {
    if (store_->DelMailPort(static_cast<std::uint16_t>(port)) != 1)
      LogPrintLevel(kLogAction, "DelMailPort %d Fail", static_cast<int>(port));
  }
  deleted_ports_.clear();
}

}  // namespace kov::panel
