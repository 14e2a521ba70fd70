// A skin description: XML with root "OstrelSkin" (attribute name) and one
// "Section" element per window name (attribute name; "default" for every
// other window) giving colours "#RRGGBB" (background, text, editbackground)
// and the font (font, size in points).
#pragma once

#include <windows.h>

#include <map>
#include <string>

namespace vnguilib {

struct SkinSection {
  COLORREF background = RGB(240, 240, 240);
  COLORREF text = RGB(0, 0, 0);
  COLORREF edit_background = RGB(255, 255, 255);
  std::wstring font;  // empty: keep the dialog's font
  int size = 9;
};

struct SkinDescription {
  std::string name;
  std::map<std::string, SkinSection> sections;  // keys lower-cased
  // The section for `name`, else "default", else built-in colours.
  SkinSection For(const std::string& name) const;
};

// Parses the XML bytes with xmllite. False for anything that is not a skin
// description (no "OstrelSkin" root, malformed XML, no xmllite).
bool ParseSkin(const void* bytes, size_t size, SkinDescription* out);

}  // namespace vnguilib
