// PanelPreview.exe: one settings page by hand, before the panel's own pages
// exist. It binds the file monitor's engine switches (current node and the
// three level presets) to a property list through CBaseDialog:
//   PanelPreview.exe [-noskin]
// reads "VnConfig.cfg" of product "Kov" (or the one beside the program); a
// level chosen in the combo copies its preset in, Apply and OK write what changed.
#include <windows.h>
#include <commctrl.h>

#include <cstring>

#include "base_dialog.h"
#include "catalogue.h"
#include "kov/cfg_manager.h"
#include "kov/debug_log.h"
#include "kov/ui/controls.h"
#include "kov/ui/skin_part.h"
#include "kov/ui/strings.h"
#include "panelpreview_resource.h"

const kov::LogProfile kov::kLogProfile = kov::kKovPanelLogProfile;

namespace {

using kov::panel::CBaseDialog;

class PreviewPage final : public CBaseDialog {
 public:
  explicit PreviewPage(bool skinned)
      : CBaseDialog(kov::panel::g_FileEngineBindings, nullptr, kov::panel::kFileLayout), skinned_(skinned) {}

 protected:
  bool OnInit() override {
    kov::ui::ComboBox levels(Item(IDC_PREVIEW_LEVEL));
    for (UINT id : {IDS_PREVIEW_LEVEL_HIGH, IDS_PREVIEW_LEVEL_MEDIUM, IDS_PREVIEW_LEVEL_LOW}) {
      levels.Add(kov::ui::LoadResourceString(id));
    }
    if (skinned_) {
      skin_.Load();
      skin_.ThemeWindow(Handle(), "PanelPreview", Module());
      skin_.Refresh(Handle());
    }
    InitPage(false, false);
    return false;
  }

  bool OnCommand(int code, int id, HWND control) override {
    if (id == IDC_PREVIEW_LEVEL && code == CBN_SELCHANGE) {
      // Whatever the user changed so far stays, then the preset is copied over it.
      UpdateTempFromUI();
      LoadLevelPreset(kov::ui::ComboBox(control).Selection() + 1);
      UpdateUIFromTemp();
      return true;
    }
    return CBaseDialog::OnCommand(code, id, control);
  }

  bool OnButtonClicked(int id, HWND) override {
    if (id != IDC_PREVIEW_APPLY) return false;
    Apply();
    return true;
  }

  void OnOk() override {
    if (Apply()) End(IDOK);
  }

  void OnDestroy() override {
    if (skinned_) skin_.Unskin(Handle());
    CBaseDialog::OnDestroy();
  }

 private:
  // The rows a chosen level copied in are marked changed already; the
  // user's own changes join them, and the page is clean once written.
  bool Apply() {
    if (!UpdateTempFromUI() || SaveBindings() != 1) return false;
    SetChanged(false);
    return true;
  }

  bool skinned_;
  kov::ui::SkinPart skin_;
};

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);
  bool skinned = std::strstr(command_line, "-noskin") == nullptr;
  if (!kov::g_CfgMamanger.Initialize("Kov", 1)) return 2;
  INT_PTR result = 1;
  {
    PreviewPage page(skinned);
    if (page.LoadBindings() == 1) result = page.DoModal(IDD_PANEL_PREVIEW, nullptr) == IDOK ? 0 : 1;
  }
  kov::g_CfgMamanger.Uninitialize();
  return static_cast<int>(result);
}
