/*
 * Asks the replace question in a modal dialog and turns the outcome into one of the
 * ReplaceQuestion answers. OnTranslated fills in the texts, each button ends the dialog with its
 * own answer, and Ask hands that answer to the caller. DialogReplaceQuestion builds a new dialog
 * for each question.
 */
#include "replace_dialog.h"

#include <utility>

#include "kov/wide_text.h"
#include "trust_resource.h"

namespace kov::trust {

CReplaceDlg::CReplaceDlg(std::string soft_name)
    : PluginDialog(IDD_REPLACE, "UserReplace"), soft_name_(std::move(soft_name)) {}

// A result outside kReplace to kReplaceNone, such as -1 or 0, becomes kDontReplace, so a dialog
// that ended without an answer replaces nothing.
int CReplaceDlg::Ask(HWND owner) {
  INT_PTR result = DoModal(TemplateId(), owner, TemplateModule());
  return result >= ReplaceQuestion::kReplace && result <= ReplaceQuestion::kReplaceNone
             ? static_cast<int>(result)
             : ReplaceQuestion::kDontReplace;
}

bool CReplaceDlg::OnInit() {
  PluginDialog::OnInit();  // sets the texts (OnTranslated)
  return true;
}

void CReplaceDlg::OnTranslated() {
  const ui::LanguagePart& language = Environment().Language();
  SetText(language.LoadText(IDS_REPLACE_CAPTION, Module()));
  const std::pair<int, UINT> buttons[] = {{IDC_REPLACE, IDS_REPLACE},
                                          {IDC_REPLACE_ALL, IDS_REPLACE_ALL},
                                          {IDC_DONT_REPLACE, IDS_DONT_REPLACE},
                                          {IDC_REPLACE_NONE, IDS_REPLACE_NONE}};
  for (const auto& button : buttons)
    Window(Item(button.first)).SetText(language.LoadText(button.second, Module()));
  // The software's name stands first, then a space and the translated text, so each translation
  // must read on from the name.
  Window(Item(IDC_REPLACE_TEXT))
      .SetText(ToWide(soft_name_) + L" " + language.LoadText(IDS_REPLACE_QUESTION, Module()));
}

bool CReplaceDlg::OnButtonClicked(int id, HWND /*control*/) {
  switch (id) {
    case IDC_REPLACE:
      End(ReplaceQuestion::kReplace);
      return true;
    case IDC_REPLACE_ALL:
      End(ReplaceQuestion::kReplaceAll);
      return true;
    case IDC_DONT_REPLACE:
      End(ReplaceQuestion::kDontReplace);
      return true;
    case IDC_REPLACE_NONE:
      End(ReplaceQuestion::kReplaceNone);
      return true;
    default:
      return false;
  }
}

void CReplaceDlg::OnOk() { End(ReplaceQuestion::kReplace); }

void CReplaceDlg::OnCancel() { End(ReplaceQuestion::kDontReplace); }

// A null name becomes an empty one, because std::string must not be built from a null pointer.
int DialogReplaceQuestion::Ask(const char* soft_name) {
  CReplaceDlg question(soft_name ? soft_name : "");
  return question.Ask(owner_);
}

}  // namespace kov::trust
