/*
 * Gives a dialog its translated texts through a language service object taken from a host library.
 * Load fetches the service, SelectModule picks the text block, and TranslateWindow then applies
 * that block to the window. Without a service the window keeps its template texts and the string
 * getters use their fallbacks.
 */
#include "kov/library_export.h"
#include "kov/library_load.h"
#include "kov/ui/language_part.h"

#include "kov/gui_manager.h"
#include "kov/ui/dialog_translation.h"
#include "kov/ui/host_program.h"
#include "kov/ui/language_block.h"
#include "kov/ui/strings.h"
#include "kov/ui/window.h"

namespace kov::ui {

void LanguagePart::Load() {
  // A repeated call keeps the service already held.
  if (!enabled_ || service_) return;
  library_.Reset(LoadHostLibrary(kVnCommonLibrary));
  if (!library_) return;
  auto get_object = GetExport<GetDLLObjectFn>(library_.Get(), "GetDLLObject");
  if (get_object) {
    service_ = static_cast<ILanguageService*>(StepBackObject(get_object(kLanguageServiceObject, 0)));
  }
  if (!service_) {
    // Dropping the library leaves the part as it was before Load, so a later call can try again.
    library_.Reset();
    return;
  }
  service_->Start(0);
}

void LanguagePart::Unload() {
  if (service_ && library_) {
    // The service goes back to the library that made it, and this must happen before that library
    // is unloaded.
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
  // This is true only when the block holds a caption. Control texts may have been set even when it
  // is false, but then no message or redraw follows.
  if (TranslateDialogBlock(window, block_, service_)) {
    Window frame(window);
    frame.Send(kMsgTextsChanging, 0, 0);
    frame.FrameChanged();
    frame.Redraw(RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
  }
}

std::wstring LanguagePart::GetString(unsigned id, const wchar_t* fallback) const {
  std::wstring text(kLanguageTextSize, L'\0');
  const int length = service_ ? service_->GetTextW(block_, id, &text[0], kLanguageTextSize) : 0;
  // A length that reaches the buffer size is treated like a missing text and gives the fallback.
  if (length > 0 && length < kLanguageTextSize) return text.substr(0, static_cast<size_t>(length));
  return fallback ? fallback : L"";
}

std::string LanguagePart::GetStringA(unsigned id, const char* fallback) const {
  std::string text(kLanguageTextSize * 2, '\0');  // a wide character may take two bytes
  const int length = service_ ? service_->GetTextA(block_, id, &text[0], kLanguageTextSize * 2) : 0;
  if (length > 0) return text.substr(0, static_cast<size_t>(length));
  return fallback ? fallback : "";
}

std::wstring LanguagePart::LoadText(UINT id, HINSTANCE module) const {
  return kov::ui::LoadText(id, service_, block_, module);
}

}  // namespace kov::ui
