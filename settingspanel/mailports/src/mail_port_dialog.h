// The mail port dialog: the mail monitor's ports (port, POP3 or SMTP, watched
// or not) from the user rule store in an editable list. OK writes only the
// differences back and announces the mail monitor's change on the hub; Cancel
// writes nothing. The store and the hub connection belong to the caller.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "editable_list_view.h"
#include "kov/hub_client.h"
#include "kov/ui/dialog.h"
#include "kov/ui/language_part.h"
#include "kov/ui/skin_part.h"
#include "kov/user_rule_store_api.h"

namespace kov::panel {

// Per-row data: what the row was when the dialog loaded it.
constexpr LPARAM kRowAdded = 0x1;      // added in this dialog
constexpr LPARAM kRowWasActive = 0x2;  // loaded checked
constexpr LPARAM kRowWasSmtp = 0x4;    // loaded as SMTP
// The port a loaded row was read with sits above these bits, so that a port
// the user edits replaces the stored one instead of being lost.
constexpr int kRowLoadedPortShift = 16;

// The drop-down list over a protocol cell.
constexpr DWORD kProtocolChooserStyle = 0x50210003;

class CPortSetDlg : public ui::Dialog {
 public:
  CPortSetDlg(UserRuleStore* store, const HubClient* hub) : store_(store), hub_(hub) {}

  // Optional: translated texts and the skin (section "KOVPANEL_PORTSET").
  void SetLanguage(const ui::LanguagePart* language) { language_ = language; }
  void SetSkin(ui::SkinPart* skin) { skin_ = skin; }

  // Runs the dialog modally; IDOK after saving, IDCANCEL, -1 when it could
  // not be shown.
  INT_PTR Run(HWND parent);

  EditableListView& List() { return list_; }

 protected:
  bool OnInit() override;
  bool OnButtonClicked(int id, HWND control) override;
  void OnOk() override;
  bool OnNotify(int id, NMHDR* header, LRESULT* result) override;

 private:
  std::wstring Text(UINT id) const;
  void Load();
  void AppendRow(const std::wstring& port, const std::wstring& protocol, bool active, LPARAM data);
  void Add();
  void DeleteSelected();
  void UpdateDeleteButton() const;
  // The check of a port cell's new text, before the cell takes it; false when
  // the value was refused.
  bool CheckPort(int row, int column, const std::wstring& text);
  bool RefusePort(int row, UINT message_id, const std::wstring& text);
  void Save();

  UserRuleStore* store_;
  const HubClient* hub_;
  const ui::LanguagePart* language_ = nullptr;
  ui::SkinPart* skin_ = nullptr;
  EditableListView list_;
  std::vector<std::uint32_t> deleted_ports_;
};

}  // namespace kov::panel
