#include "kov/ui/strings.h"

#include "kov/ui/module_resources.h"

namespace kov::ui {
std::wstring LoadResourceString(UINT id, HINSTANCE module) {
  // With a zero size LoadStringW hands out the resource's own read-only text
  // and its length, so no buffer limits the string.
  const wchar_t* text = nullptr;
  int length = ::LoadStringW(module ? module : ResourceModule(), id, reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || !text) return std::wstring();
  return std::wstring(text, static_cast<size_t>(length));
}

std::wstring LoadText(UINT id, ILanguageService* service, unsigned block, HINSTANCE module) {
  if (service) {
    std::wstring text(kLanguageTextSize, L'\0');
    int length = service->GetTextW(block, id, &text[0], kLanguageTextSize);
    if (length > 0 && length < kLanguageTextSize) {
      text.resize(static_cast<size_t>(length));
      return text;
    }
  }
  return LoadResourceString(id, module);
}

}  // namespace kov::ui
