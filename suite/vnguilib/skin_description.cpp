/*
 * Turns the XML bytes of a skin into a name and a map of sections, and looks a section up by
 * window name. ParseSkin copies the bytes into a memory stream, lets an xmllite reader loaded at
 * run time walk it, and collects the result in a local object that reaches the caller only on
 * success. Section names are lower-cased both when stored and in For, so the lookup ignores the
 * case of ASCII letters.
 */
#include "skin_description.h"
#include "kov/library_load.h"

#include <objbase.h>
#include <xmllite.h>

#include <algorithm>
#include <cwctype>

#include "kov/com_ptr.h"
#include "kov/library_export.h"
#include "kov/win_handles.h"

namespace vnguilib {
namespace {

using kov::ComPtr;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(tolower(c)); });
  return text;
}

std::string Narrow(const wchar_t* text) {
  std::string out;
  for (; text && *text; ++text) out += *text < 128 ? static_cast<char>(*text) : '?';
  return out;
}

// Accepts exactly "#RRGGBB": "#1A2B3C" builds 0x1A2B3C and splits it into 1A, 2B and 3C. On
// failure *out is left alone, so a section keeps its default colour.
bool ParseColour(const wchar_t* text, COLORREF* out) {
  if (!text || text[0] != L'#' || wcslen(text) != 7) return false;
  unsigned value = 0;
  for (int i = 1; i < 7; ++i) {
    if (!iswxdigit(text[i])) return false;
    value = value * 16 +
            static_cast<unsigned>(iswdigit(text[i]) ? text[i] - L'0' : (towlower(text[i]) - L'a' + 10));
  }
  *out = RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
  return true;
}

typedef HRESULT(WINAPI* CreateXmlReaderFn)(REFIID, void**, IMalloc*);

// IID_IXmlReader {7279FC81-709D-4095-B63D-69FE4B0D9030}
const IID kIidXmlReader = {0x7279FC81, 0x709D, 0x4095, {0xB6, 0x3D, 0x69, 0xFE, 0x4B, 0x0D, 0x90, 0x30}};

}  // namespace

SkinSection SkinDescription::For(const std::string& name) const {
  auto found = sections.find(Lower(name));
  if (found == sections.end()) found = sections.find("default");
  return found == sections.end() ? SkinSection() : found->second;
}

bool ParseSkin(const void* bytes, size_t size, SkinDescription* out) {
  if (!bytes || size == 0 || size > (4u << 20) || !out) return false;
  // Declared before the stream and the reader so that it is destroyed after them: the reader's
  // code lives in this library.
  kov::ScopedLibrary xmllite(kov::LoadSystemLibrary("xmllite.dll"));
  auto create_reader = kov::GetExport<CreateXmlReaderFn>(xmllite.Get(), "CreateXmlReader");
  if (!create_reader) return false;
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, size);
  if (!memory) return false;
  void* target = ::GlobalLock(memory);
  memcpy(target, bytes, size);
  ::GlobalUnlock(memory);
  ComPtr<IStream> stream;
  // TRUE hands the memory to the stream, which frees it on its last release; if creating the
  // stream fails, it must be freed here.
  if (FAILED(::CreateStreamOnHGlobal(memory, TRUE, stream.Receive()))) {
    ::GlobalFree(memory);
    return false;
  }
  ComPtr<IXmlReader> reader;
  if (FAILED(create_reader(kIidXmlReader, reinterpret_cast<void**>(reader.Receive()), nullptr))) return false;
  if (FAILED(reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit))) return false;
  if (FAILED(reader->SetInput(stream.Get()))) return false;

  SkinDescription skin;
  bool root_seen = false;
  XmlNodeType type;
  HRESULT hr;
  while ((hr = reader->Read(&type)) == S_OK) {
    if (type != XmlNodeType_Element) continue;
    const wchar_t* element = nullptr;
    reader->GetLocalName(&element, nullptr);
    UINT depth = 0;
    reader->GetDepth(&depth);
    if (!root_seen) {
      if (!element || wcscmp(element, L"OstrelSkin") != 0) return false;
      root_seen = true;
    }
    // Both flags are settled before the attribute loop, which moves the reader off the element.
    const bool is_root = depth == 0;
    const bool is_section = !is_root && element && wcscmp(element, L"Section") == 0;
    SkinSection section;
    std::string section_name;
    for (HRESULT more = reader->MoveToFirstAttribute(); more == S_OK; more = reader->MoveToNextAttribute()) {
      const wchar_t* name = nullptr;
      const wchar_t* value = nullptr;
      reader->GetLocalName(&name, nullptr);
      reader->GetValue(&value, nullptr);
      if (!name || !value) continue;
      if (is_root && wcscmp(name, L"name") == 0) skin.name = Narrow(value);
      if (!is_section) continue;
      if (wcscmp(name, L"name") == 0) section_name = Lower(Narrow(value));
      if (wcscmp(name, L"background") == 0) ParseColour(value, &section.background);
      if (wcscmp(name, L"text") == 0) ParseColour(value, &section.text);
      if (wcscmp(name, L"editbackground") == 0) ParseColour(value, &section.edit_background);
      if (wcscmp(name, L"font") == 0) section.font = value;
      // Clamped to 6..36 points: "72" gives 36, and text without a number reads as 0 and gives 6.
      if (wcscmp(name, L"size") == 0) section.size = std::max(6, std::min(36, _wtoi(value)));
    }
    // A repeated name replaces the earlier section; a section without a name is dropped.
    if (is_section && !section_name.empty()) skin.sections[section_name] = section;
  }
  // Read returns S_FALSE at a normal end of input, which FAILED does not count; malformed XML does
  // fail.
  if (FAILED(hr) || !root_seen) return false;
  *out = std::move(skin);
  return true;
}

}  // namespace vnguilib
