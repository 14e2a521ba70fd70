#include "uidemo_dialog.h"

#include "kov/ui/controls.h"
#include "uidemo_resource.h"

namespace uidemo {
namespace {

// Level names: texts 1006..1008 of the dialog's block.
const struct {
  unsigned id;
  const wchar_t* text;
} kLevels[] = {{1006, L"低"}, {1007, L"中"}, {1008, L"高"}};

}  // namespace

UiDemoDialog::UiDemoDialog() : PluginDialog(IDD_UIDEMO, "UiDemo") {}

bool UiDemoDialog::OnInit() {
  PluginDialog::OnInit();
  kov::ui::ComboBox levels(Item(IDC_LEVEL));
  for (const auto& level : kLevels) levels.Add(Environment().Language().GetString(level.id, level.text));
  levels.Select(1);
  kov::ui::CheckBox(Item(IDC_ENABLE)).SetChecked(true);
  return true;
}

void UiDemoDialog::OnOk() {
  // The result tells the host the chosen level (1..3), or IDCANCEL.
  End(kov::ui::ComboBox(Item(IDC_LEVEL)).Selection() + 1 +
      100 * kov::ui::CheckBox(Item(IDC_ENABLE)).IsChecked());
}

}  // namespace uidemo
