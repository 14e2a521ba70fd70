// What every plug-in dialog embeds: it names the dialog to the host and the
// hub, skins it through the GUI manager, translates it through the language
// service and follows the suite's notifications. It is the dialog's main
// interface and window interface towards the host.
#pragma once

#include <windows.h>

#include <string>

#include "kov/ui/hub_part.h"
#include "kov/ui/language_part.h"
#include "kov/ui/plugin_interfaces.h"
#include "kov/ui/skin_part.h"

namespace kov::ui {

class PluginDialog;

constexpr size_t kMaxNameLength = 24;

class UiEnvironment final : public IPluginDialog, public PanelWindow {
 public:
  // `module_name`: the dialog's own name ("UserRule", ...), cut to 24 characters.
  UiEnvironment(PluginDialog* dialog, const char* module_name);
  ~UiEnvironment();
  UiEnvironment(const UiEnvironment&) = delete;
  UiEnvironment& operator=(const UiEnvironment&) = delete;

  // From the dialog's initialisation: hub, skin, language. Once.
  void Init();
  // From the dialog's destruction: unskin and let go of every outside part.
  void TearDown();
  bool Initialised() const { return initialised_; }

  const std::string& HostName() const { return host_name_; }
  const std::string& ModuleName() const { return module_name_; }
  std::string FullName() const;   // "<host>.<module>", or the module alone
  std::string ShortName() const;  // the module name up to its first "."

  LanguagePart& Language() { return language_; }
  HubPart& Hub() { return hub_; }
  SkinPart& Skin() { return skin_; }

  // The hub sink's rules, on the dialog's thread: the answer for the hub.
  int OnHubMessage(unsigned code, const char* text, int length);

  // IPluginDialog
  HRESULT __stdcall SetHostName(const char* name) override;
  HRESULT __stdcall GetModuleName(char* buffer, int size) override;
  HRESULT __stdcall GetWindowInterface(int reserved, PanelWindow** out) override;
  HRESULT __stdcall Release(int reserved) override;
  HRESULT __stdcall Reserved() override { return 0; }
  HRESULT __stdcall OnMessage(int code, const char* text, int length) override;
  HRESULT __stdcall OnSkinChange() override;
  HRESULT __stdcall OnSettingChange() override { return 0; }
  HRESULT __stdcall OnLanguageChange() override;
  HRESULT __stdcall OnVersionChange() override { return 0; }
  HRESULT __stdcall OnShortCut() override { return 0; }

  // PanelWindow
  HWND __stdcall Create(HWND owner) override;
  INT_PTR __stdcall DoModal() override;
  void __stdcall Show(int command) override;
  void __stdcall Move(int x, int y, int width, int height) override;
  void __stdcall PostRefresh() override;
  void __stdcall Redraw() override;
  void __stdcall EnableHub(int enable) override { hub_.SetEnabled(enable != 0); }
  void __stdcall EnableSkin(int enable) override { skin_.SetEnabled(enable != 0); }
  INT_PTR __stdcall RunModal(HWND owner) override;

 private:
  HWND Window() const;
  HINSTANCE Resources() const;

  PluginDialog* dialog_;
  std::string host_name_ = "Unknown";
  std::string module_name_ = "Unknown";
  LanguagePart language_;
  HubPart hub_;
  SkinPart skin_;
  bool initialised_ = false;
};

}  // namespace kov::ui
