#include "kov/library_export.h"
#include "kov/ui/language_part.h"

#include "kov/gui_manager.h"
#include "kov/ui/host_program.h"
#include "kov/ui/language_block.h"
#include "kov/ui/strings.h"
#include "kov/ui/window.h"

namespace kov::ui {
namespace {

struct TranslateContext {
  ILanguageService* service;
  unsigned block;
};

BOOL CALLBACK TranslateChild(HWND child, LPARAM context_value) {
  auto* context = reinterpret_cast<TranslateContext*>(context_value);
  const int id = ::GetDlgCtrlID(child);
  if (id == 0) return TRUE;
  wchar_t text[1024];
  if (context->service->GetTextW(context->block, static_cast<unsigned>(id), text, 1024) > 0) {
    ::SetWindowTextW(child, text);
  }
  return TRUE;
}

}  // namespace

void LanguagePart::Load() {
  if (!enabled_ || service_) return;
  library_.Reset(::LoadLibraryA("VnCommon.dll"));
  if (!library_) return;
  auto get_object = GetExport<GetDLLObjectFn>(library_.Get(), "GetDLLObject");
  if (get_object) {
    service_ = static_cast<ILanguageService*>(StepBackObject(get_object(kLanguageServiceObject, 0)));
  }
  if (!service_) {
    library_.Reset();
    return;
  }
  service_->Start(0);
}

void LanguagePart::Unload() {
  if (service_ && library_) {
    auto release = GetExport<ReleaseDLLObjectFn>(library_.Get(), "ReleaseDLLObject");
    if (release) release(kLanguageServiceObject, service_);
  }
  service_ = nullptr;
  library_.Reset();
}

void LanguagePart::SelectModule(const std::string& host, const std::string& short_name) {
  if (!service_) return;
  block_ = DialogLanguageBlock(FolderOf(HostProgramPath()), host, short_name);
  service_->SelectBlock(block_);
}

void LanguagePart::TranslateWindow(HWND window) {
  if (!service_ || !window) return;
  service_->Refresh();  // takes up a language chosen since
  service_->SetCodePage(LanguageCodePage());
  TranslateContext context = {service_, block_};
  ::EnumChildWindows(window, TranslateChild, reinterpret_cast<LPARAM>(&context));
  wchar_t caption[1024];
  if (service_->GetTextW(block_, kCaptionTextId, caption, 1024) > 0) {
    Window frame(window);
    frame.SetText(caption);
    frame.Send(kMsgTextsChanging, 0, 0);
    frame.FrameChanged();
    frame.Redraw(RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
  }
}

std::wstring LanguagePart::GetString(unsigned id, const wchar_t* fallback) const {
  wchar_t text[1024];
  if (service_ && service_->GetTextW(block_, id, text, 1024) > 0) return text;
  return fallback ? fallback : L"";
}

std::string LanguagePart::GetStringA(unsigned id, const char* fallback) const {
  char text[1024];
  if (service_ && service_->GetTextA(block_, id, text, 1024) > 0) return text;
  return fallback ? fallback : "";
}

std::wstring LanguagePart::LoadText(UINT id, HINSTANCE module) const {
  return kov::ui::LoadText(id, service_, block_, module);
}

}  // namespace kov::ui
