// The quarantine window: lists the copies in the quarantine folder (original
// path, virus name, date, size) and restores or deletes the selected one.
#pragma once

#include <string>
#include <vector>

#include "kov/quarantine_store.h"
#include "kov/ui/dialog.h"
#include "kovstore_resource.h"

namespace kovstore {

class QuarantineDialog final : public kov::ui::Dialog {
 public:
  explicit QuarantineDialog(std::string folder) : store_(std::move(folder)) {}

  // Runs the window modally (template IDD_QUARANTINE of this program).
  INT_PTR Run(HWND parent) { return DoModal(IDD_QUARANTINE, parent); }

 protected:
  bool OnInit() override;
  bool OnButtonClicked(int id, HWND control) override;

 private:
  void Fill();
  // The entry of the selected row, or null (after telling the user).
  const kov::QuarantineEntry* Selected();
  void RestoreSelected();
  void DeleteSelected();
  // The string table's text `id` with "%s" / "%d" replaced by `value`.
  std::wstring Text(UINT id, const std::wstring& value = std::wstring()) const;

  kov::QuarantineStore store_;
  std::vector<kov::QuarantineEntry> entries_;
};

}  // namespace kovstore
