// The quarantine window: lists the copies in the quarantine folder (original
// path, virus name, date, size) and restores or deletes the selected one.
#pragma once

#include <string>
#include <vector>

#include "kov/language_service.h"
#include "kov/quarantine_store.h"
#include "kov/ui/dialog.h"
#include "kovstore_resource.h"

namespace kovstore {

// The program's texts in the language service: its strings in this block,
// the window's control texts and caption in this block + template id.
constexpr unsigned kKovStoreLanguageBlock = 3300000;

class QuarantineDialog final : public kov::ui::Dialog {
 public:
  // `language`: the suite's language service (null: the resource texts).
  explicit QuarantineDialog(std::string folder, kov::ILanguageService* language = nullptr)
      : store_(std::move(folder)), language_(language) {}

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
  // The text `id` (language service, else string table) with "%s" / "%d"
  // replaced by `value`.
  std::wstring Text(UINT id, const std::wstring& value = std::wstring()) const;

  kov::QuarantineStore store_;
  kov::ILanguageService* language_;
  std::vector<kov::QuarantineEntry> entries_;
};

}  // namespace kovstore
