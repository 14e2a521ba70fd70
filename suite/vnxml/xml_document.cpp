#include "xml_document.h"

#include <windows.h>
#include <objbase.h>
#include <shlwapi.h>
#include <xmllite.h>

#include <vector>

#include "kov/com_ptr.h"
#include "kov/wide_text.h"
#include "kov/win_handles.h"

namespace kov::xml {
namespace {

typedef HRESULT(WINAPI* CreateXmlReaderFn)(REFIID riid, void** object, IMalloc* malloc);

std::string ToAnsi(const WCHAR* text, UINT length) {
  return text ? FromWide(std::wstring(text, length)) : std::string();
}

// Where the reader stands (line, column), to tell a real end tag from one
// that a reader makes up when the input ends inside an element.
struct Position {
  UINT line = 0;
  UINT column = 0;
  bool operator<(const Position& other) const {
    return line < other.line || (line == other.line && column < other.column);
  }
};

Position PositionOf(IXmlReader* reader) {
  Position position;
  reader->GetLineNumber(&position.line);
  reader->GetLinePosition(&position.column);
  return position;
}

// True when the bytes hold something that can start an element: "<" and a
// name character, in a one- or two-byte encoding. A document without one is
// refused before the reader sees it (some readers stop the process on such
// input instead of failing).
bool MayHoldElement(const unsigned char* bytes, unsigned size) {
  for (unsigned i = 0; i + 1 < size; ++i) {
    if (bytes[i] != '<') continue;
    unsigned j = i + 1;
    if (bytes[j] == 0 && j + 1 < size) ++j;
    unsigned char c = bytes[j];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80) return true;
  }
  return false;
}

// Appends a new child element to `parent`, named and with the attributes of
// the reader's current element; the reader is left on the element.
XmlElement* AddElement(IXmlReader* reader, XmlElement* parent, Position* start) {
  const WCHAR* text = nullptr;
  UINT length = 0;
  if (FAILED(reader->GetQualifiedName(&text, &length))) return nullptr;
  auto element = std::make_unique<XmlElement>();
  element->name = ToAnsi(text, length);
  *start = PositionOf(reader);
  element->parent = parent;
  for (HRESULT hr = reader->MoveToFirstAttribute(); hr == S_OK; hr = reader->MoveToNextAttribute()) {
    const WCHAR* name = nullptr;
    UINT name_length = 0;
    const WCHAR* value = nullptr;
    UINT value_length = 0;
    if (FAILED(reader->GetQualifiedName(&name, &name_length)) ||
        FAILED(reader->GetValue(&value, &value_length)))
      return nullptr;
    std::string key = ToAnsi(name, name_length);
    for (const auto& seen : element->attributes)
      if (seen.first == key) return nullptr;  // not well-formed (not every reader says so)
    element->attributes.emplace_back(std::move(key), ToAnsi(value, value_length));
  }
  reader->MoveToElement();
  if (!parent->children.empty()) parent->children.back()->next = element.get();
  parent->children.push_back(std::move(element));
  return parent->children.back().get();
}

}  // namespace

std::unique_ptr<XmlElement> ParseDocument(const void* bytes, unsigned size) {
  if (!bytes || !MayHoldElement(static_cast<const unsigned char*>(bytes), size)) return nullptr;
  ScopedLibrary library(LoadLibraryA("xmllite.dll"));
  if (!library) return nullptr;
  auto create = reinterpret_cast<CreateXmlReaderFn>(
      reinterpret_cast<void*>(GetProcAddress(library.Get(), "CreateXmlReader")));
  if (!create) return nullptr;

  ComPtr<IStream> stream;
  stream.Receive()[0] = SHCreateMemStream(static_cast<const BYTE*>(bytes), size);
  if (!stream.Get()) return nullptr;

  auto root = std::make_unique<XmlElement>();
  {
    ComPtr<IXmlReader> reader;
    if (FAILED(create(__uuidof(IXmlReader), reinterpret_cast<void**>(reader.Receive()), nullptr)))
      return nullptr;
    reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
    reader->SetProperty(XmlReaderProperty_MaxElementDepth, kMaxDepth);
    if (FAILED(reader->SetInput(stream.Get()))) return nullptr;

    XmlElement* current = root.get();
    std::vector<Position> starts;  // start tag of each open element
    XmlNodeType type = XmlNodeType_None;
    HRESULT hr;
    while ((hr = reader->Read(&type)) == S_OK) {
      if (type == XmlNodeType_DocumentType) return nullptr;
      if (type == XmlNodeType_Element) {
        bool empty = reader->IsEmptyElement() != FALSE;
        if (starts.size() >= kMaxDepth) return nullptr;
        Position start;
        XmlElement* element = AddElement(reader.Get(), current, &start);
        if (!element) return nullptr;
        if (!empty) {
          current = element;
          starts.push_back(start);
        }
      } else if (type == XmlNodeType_EndElement) {
        // An end tag stands after its start tag; one reported at the start
        // tag's place was made up for an element the input never closed.
        if (starts.empty() || !(starts.back() < PositionOf(reader.Get()))) return nullptr;
        starts.pop_back();
        current = current->parent;
      }
    }
    // A damaged file ends in an error, an unfinished one with open elements.
    if (FAILED(hr) || current != root.get() || root->children.empty()) return nullptr;
  }
  return root;
}

std::unique_ptr<XmlElement> ReadDocument(const char* path) {
  if (!path || !*path) return nullptr;
  ScopedFile file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return nullptr;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart <= 0 ||
      size.QuadPart > static_cast<LONGLONG>(kMaxFileBytes))
    return nullptr;
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  if (!ReadFile(file.Get(), &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) ||
      read != bytes.size())
    return nullptr;
  return ParseDocument(bytes.data(), static_cast<unsigned>(bytes.size()));
}

}  // namespace kov::xml
