// CVnConfigDlg: the main settings dialog. A tree of the installed monitors,
// the page container, OK / Cancel / Apply and Help.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>

#include "kov/language_service.h"
#include "kov/ui/dialog.h"
#include "kov/ui/skin_part.h"
#include "kov/win_handles.h"
#include "page_container.h"

namespace kov::panel {

struct ImageListTraits {
  using Value = HIMAGELIST;
  static Value Invalid() { return nullptr; }
  static void Close(Value v) { ::ImageList_Destroy(v); }
};

class CVnConfigDlg final : public ui::Dialog {
 public:
  explicit CVnConfigDlg(int initial_page) : initial_page_(initial_page) {}
  ~CVnConfigDlg() override;

  CClipDlg* Container() const { return container_.get(); }
  void Apply();

 protected:
  bool OnInit() override;
  bool OnButtonClicked(int id, HWND control) override;
  bool OnNotify(int id, NMHDR* header, LRESULT* result) override;
  bool OnMessage(UINT message, WPARAM w, LPARAM l, LRESULT* result) override;
  void OnOk() override {}  // Enter does not close the dialog; the OK button does
  void OnDestroy() override;

 private:
  void FillTree();
  static void FitTreeTexts(HWND tree);
  void ShowHelp();

  int initial_page_;
  std::unique_ptr<CClipDlg> container_;
  ScopedResource<ImageListTraits> images_;  // the tree's images
  ui::SkinPart skin_;
};

// The help file of the panel: with a language service that has a language,
// its help folder plus "moset" and the language's code, with ".chm" for
// everything from the last "."; without, "Language\English.chm" in the host
// folder. Empty when the calling thread runs on the secure desktop of
// Winlogon, where no help opens.
std::string PanelHelpFile(const std::string& host_folder, ILanguageService* language);

// Opens a help target, "<help file>::/<topic>", for `owner`: HTML Help,
// unless a test puts its own opener in place (null puts HTML Help back).
using HelpOpener = void (*)(HWND owner, const std::string& target);
void SetHelpOpener(HelpOpener opener);

}  // namespace kov::panel
