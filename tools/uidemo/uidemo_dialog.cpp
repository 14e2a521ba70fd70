#include "uidemo_dialog.h"

#include "kov/ui/controls.h"
#include "uidemo_resource.h"

namespace uidemo {

UiDemoDialog::UiDemoDialog() : PluginDialog(IDD_UIDEMO, "UiDemo") {}

bool UiDemoDialog::OnInit() {
  PluginDialog::OnInit();  // fills the levels (OnTranslated)
  kov::ui::ComboBox(Item(IDC_LEVEL)).Select(1);
  kov::ui::CheckBox(Item(IDC_ENABLE)).SetChecked(true);
  return true;
}

void UiDemoDialog::OnTranslated() {
  // The level names in the current language, keeping the chosen level.
  kov::ui::ComboBox levels(Item(IDC_LEVEL));
  const int chosen = levels.Selection();
  levels.Clear();
  for (UINT level : {IDS_LEVEL_LOW, IDS_LEVEL_MEDIUM, IDS_LEVEL_HIGH}) {
    levels.Add(Environment().Language().LoadText(level));
  }
  levels.Select(chosen);
}

void UiDemoDialog::OnOk() {
  // The result tells the host the chosen level (1..3), or IDCANCEL.
  End(kov::ui::ComboBox(Item(IDC_LEVEL)).Selection() + 1 +
      100 * kov::ui::CheckBox(Item(IDC_ENABLE)).IsChecked());
}

}  // namespace uidemo
