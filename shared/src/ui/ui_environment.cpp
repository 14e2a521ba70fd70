/*
 * Runs the hub, skin and language parts for one plugin dialog and is the interface its host uses.
 * The host sets its name, then creates or runs the dialog; Init connects the hub, skins the window
 * and translates it. Hub notices then arrive through OnHubMessage, which re-skins, re-translates
 * or hands them to the dialog. TearDown undoes the setup, and Release deletes the dialog together
 * with this object.
 */
#include "kov/ui/ui_environment.h"

#include <cstring>

#include "kov/commhub.h"
#include "kov/ui/plugin_dialog.h"

namespace kov::ui {
namespace {

std::string CutName(const char* name) {
  std::string text = name ? name : "";
  if (text.size() > kMaxNameLength) text.resize(kMaxNameLength);
  return text;
}

bool SameText(const char* a, const char* b) { return _stricmp(a, b) == 0; }

constexpr UINT kFullRedraw = RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN;

// Keeps a visible window from showing a half-changed state while it lives: a
// top-level window stops drawing, a child window is hidden; both come back at
// the end of the scope.
class QuietWhileChanging {
 public:
  explicit QuietWhileChanging(kov::ui::Window& window)
      : window_(window), visible_(window.IsVisible()), top_level_(window.IsTopLevel()) {
    // Visibility and window kind are read once at construction, so the destructor reverses exactly
    // what was done here. A window that was hidden at the start stays hidden.
    if (!visible_) return;
    if (top_level_) {
      window_.SetRedraw(false);
    } else {
      window_.Show(SW_HIDE);
    }
  }
  ~QuietWhileChanging() {
    if (!visible_) return;
    if (top_level_) {
      window_.SetRedraw(true);
    } else {
      window_.Show(SW_SHOW);
    }
  }
  QuietWhileChanging(const QuietWhileChanging&) = delete;
  QuietWhileChanging& operator=(const QuietWhileChanging&) = delete;

 private:
  kov::ui::Window& window_;
  const bool visible_;
  const bool top_level_;
};

}  // namespace

UiEnvironment::UiEnvironment(PluginDialog* dialog, const char* module_name)
    : dialog_(dialog), module_name_(module_name && *module_name ? CutName(module_name) : "Unknown") {}

UiEnvironment::~UiEnvironment() { TearDown(); }

HWND UiEnvironment::Window() const { return dialog_ ? dialog_->Handle() : nullptr; }

HINSTANCE UiEnvironment::Resources() const { return dialog_ ? dialog_->TemplateModule() : nullptr; }

std::string UiEnvironment::FullName() const {
  return host_name_.empty() ? module_name_ : host_name_ + "." + module_name_;
}

// "Panel.Left" gives "Panel"; a name without a dot is returned whole.
std::string UiEnvironment::ShortName() const { return module_name_.substr(0, module_name_.find('.')); }

void UiEnvironment::Init() {
  if (initialised_) return;
  HWND window = Window();
  // The target is set before connecting, because a notice that arrives with no target is answered
  // without reaching the dialog.
  hub_.SetTarget(window);
  hub_.Connect(FullName());
  skin_.Load();
  skin_.ThemeWindow(window, ShortName(), Resources());
  skin_.Refresh(window);
  language_.Load();
  // The block must be selected before OnLanguageChange, which translates from it.
  language_.SelectModule(host_name_, ShortName());
  OnLanguageChange();
  initialised_ = true;
}

// This can run more than once, from WM_DESTROY and from destructors, and each part accepts a
// repeated call. The window is unskinned first, while the skin manager still exists. The hub
// target is cleared only after Disconnect has waited for notices under way.
void UiEnvironment::TearDown() {
  HWND window = Window();
  if (window) skin_.Unskin(window);
  skin_.Unload();
  language_.Unload();
  hub_.Disconnect();
  hub_.SetTarget(nullptr);
  initialised_ = false;  // a second run of the dialog is set up again
}

int UiEnvironment::OnHubMessage(unsigned code, const char* text, int length) {
  if (code != kMsgSuiteNotice) return OnMessage(static_cast<int>(code), text, length);
  // A suite notice without text counts as a language change.
  const char* name = (!text || !*text || length == 0) ? "LanguageChange" : text;
  kov::ui::Window window(Window());
  if (SameText(name, "SkinChange")) return 1;  // broadcast skin changes are not followed here
  if (SameText(name, "PanelSkinChange")) {
    OnSkinChange();
  } else if (SameText(name, "SettingChange")) {
    OnSettingChange();
  } else if (SameText(name, "VersionChange")) {
    OnVersionChange();
  } else if (SameText(name, "ShortCut")) {
    OnShortCut();
  } else if (SameText(name, "LanguageChange")) {
    // Only a top-level window follows "LanguageChange"; it then tells the panels with
    // "PanelLanguageChange". Top-level windows ignore that second notice, so the broadcast does
    // not go round again.
    if (!window || !window.IsTopLevel()) return 1;
    window.Send(kMsgTextsChanging, 0, 0);
    OnLanguageChange();
    // The hub matches the part of a client name before the first dot, so host "Main" reaches
    // "Main.Panel" and "Main.List".
    const std::string& pattern = host_name_.empty() ? module_name_ : host_name_;
    hub_.SendToModules(kMsgSuiteNotice, "PanelLanguageChange", kHubTextLength, 0, pattern.c_str());
  } else if (SameText(name, "PanelLanguageChange")) {
    if (!window || window.IsTopLevel()) return 1;
    window.Send(kMsgTextsChanging, 0, 0);
    OnLanguageChange();
  } else {
    return OnMessage(static_cast<int>(code), text, length);
  }
  return 1;
}

HRESULT UiEnvironment::SetHostName(const char* name) {
  // Too long a name is refused and the old one kept, whereas the constructor cuts its name. Set
  // the host name before Init, which uses it for the hub connection and the language block.
  if (!name || std::strlen(name) > kMaxNameLength) return E_FAIL;
  host_name_ = name;
  return 0;
}

HRESULT UiEnvironment::GetModuleName(char* buffer, int size) {
  if (buffer && size > 0) {
    // One place is kept for the terminator: "Panel" into a buffer of 4 gives "Pan". The call still
    // returns 0 when the name is cut.
    size_t count = module_name_.size() < static_cast<size_t>(size) ? module_name_.size() : size - 1;
    std::memcpy(buffer, module_name_.data(), count);
    buffer[count] = '\0';
  }
  return 0;
}

HRESULT UiEnvironment::GetWindowInterface(int /*reserved*/, PanelWindow** out) {
  // The pointer is this object itself, so it is valid only until Release.
  if (out) *out = this;
  return 0;
}

HRESULT UiEnvironment::Release(int /*reserved*/) {
  // The dialog must have been made with new. No member may be touched after this line, and the
  // caller's interface pointers end here too.
  delete dialog_;  // owns this environment
  return 0;
}

HRESULT UiEnvironment::OnMessage(int code, const char* text, int length) {
  return dialog_ ? dialog_->OnHubOther(code, text, length) : 0;
}

HRESULT UiEnvironment::OnSkinChange() {
  kov::ui::Window window(Window());
  if (!window) return 0;
  const bool redraw = window.IsVisible() && window.IsTopLevel();
  {
    QuietWhileChanging quiet(window);
    // Clearing the flag makes SkinWindow look up and load the skin file again.
    skin_.ForgetSkin();  // the skin chosen now, not the one loaded before
    skin_.SkinWindow(window.Handle(), ShortName(), Resources());
  }
  // The redraw waits until the scope above has ended, because a window with drawing switched off
  // would not paint.
  if (redraw) window.Redraw(kFullRedraw);
  RECT client = {};
  ::GetClientRect(window.Handle(), &client);
  // The size has not changed, but the posted WM_SIZE makes a handler that lays out controls run
  // again after the skin change.
  window.Post(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  return 0;
}

HRESULT UiEnvironment::OnLanguageChange() {
  kov::ui::Window window(Window());
  if (!window) return 0;
  {
    QuietWhileChanging quiet(window);
    language_.TranslateWindow(window.Handle());
    // Called while the window is still quiet, so texts the dialog sets itself appear together with
    // the translated ones. It runs even when no language service was loaded.
    if (dialog_) dialog_->OnTranslated();
  }
  if (window.IsTopLevel()) window.Redraw(kFullRedraw);
  return 0;
}

HWND UiEnvironment::Create(HWND owner) {
  // The template module is passed explicitly, so a resource module chosen later does not change
  // where the template is found.
  if (!dialog_ || !dialog_->Create(dialog_->TemplateId(), owner, Resources())) return nullptr;
  return Window();
}

INT_PTR UiEnvironment::DoModal() {
  // -1 is also the result DoModal gives when the window already exists.
  return dialog_ ? dialog_->DoModal(dialog_->TemplateId(), nullptr, Resources()) : -1;
}

INT_PTR UiEnvironment::RunModal(HWND owner) {
  return dialog_ ? dialog_->DoModal(dialog_->TemplateId(), owner, Resources()) : -1;
}

void UiEnvironment::Show(int command) { kov::ui::Window(Window()).Show(command); }

void UiEnvironment::Move(int x, int y, int width, int height) {
  kov::ui::Window(Window()).Move(x, y, width, height, false);
}

// Posted, so the call returns before the window handles the message.
void UiEnvironment::PostRefresh() { kov::ui::Window(Window()).Post(kMsgSkinRefresh, 0, 0); }

void UiEnvironment::Redraw() { kov::ui::Window(Window()).Redraw(RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE); }

}  // namespace kov::ui
