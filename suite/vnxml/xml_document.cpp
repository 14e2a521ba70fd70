#include "xml_document.h"

#include <windows.h>
#include <objbase.h>
#include <xmllite.h>

#include <cstring>
#include <unordered_set>
#include <vector>

#include "kov/com_ptr.h"
#include "kov/library_load.h"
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
  std::unordered_set<std::wstring> names;
  for (HRESULT hr = reader->MoveToFirstAttribute(); hr == S_OK; hr = reader->MoveToNextAttribute()) {
    const WCHAR* name = nullptr;
    UINT name_length = 0;
    const WCHAR* value = nullptr;
    UINT value_length = 0;
    if (FAILED(reader->GetQualifiedName(&name, &name_length)) ||
        FAILED(reader->GetValue(&value, &value_length)))
      return nullptr;
    if (element->attributes.size() >= kMaxAttributes) return nullptr;
    // A repeated name is not well-formed (not every reader says so).
    if (!names.insert(std::wstring(name, name_length)).second) return nullptr;
    element->attributes.emplace_back(ToAnsi(name, name_length), ToAnsi(value, value_length));
  }
  reader->MoveToElement();
  if (!parent->children.empty()) parent->children.back()->next = element.get();
  parent->children.push_back(std::move(element));
  return parent->children.back().get();
}

// True when the bytes are to be read as UTF-8 (no UTF-16 byte order mark, and
// no other encoding declared) but are not valid UTF-8. Not every reader
// refuses such bytes; we do, rather than guess at the texts.
bool InvalidUtf8(const char* bytes, unsigned size) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
  if (size >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) return false;
  const std::string head(bytes, size < 256 ? size : 256);
  const size_t declaration = head.find("<?xml");
  if (declaration != std::string::npos && declaration <= 3) {
    const size_t end = head.find("?>", declaration);
    const size_t encoding = head.find("encoding", declaration);
    if (encoding != std::string::npos && (end == std::string::npos || encoding < end)) {
      const size_t open = head.find_first_of("\"'", encoding);
      const size_t close = open == std::string::npos ? open : head.find(head[open], open + 1);
      if (close != std::string::npos) {
        const std::string name = head.substr(open + 1, close - open - 1);
        if (lstrcmpiA(name.c_str(), "UTF-8") != 0 && lstrcmpiA(name.c_str(), "UTF8") != 0) return false;
      }
    }
  }
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(size), nullptr, 0) == 0;
}

// A stream over a copy of the bytes (CreateStreamOnHGlobal is there on every
// Windows the suite runs on; SHCreateMemStream is exported by name only since
// Vista).
// `*stream` (empty) receives it; false when memory or the stream failed.
bool MemoryStream(const void* bytes, unsigned size, IStream** stream) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
  if (!memory) return false;
  void* target = GlobalLock(memory);
  if (!target) {
    GlobalFree(memory);
    return false;
  }
  std::memcpy(target, bytes, size);
  GlobalUnlock(memory);
  if (FAILED(CreateStreamOnHGlobal(memory, TRUE, stream))) {
    GlobalFree(memory);
    return false;
  }
  ULARGE_INTEGER length;
  length.QuadPart = size;
  (*stream)->SetSize(length);  // the block may be larger than asked for
  return true;
}

}  // namespace

std::unique_ptr<XmlElement> ParseDocument(const void* bytes, unsigned size) {
  if (!bytes || !MayHoldElement(static_cast<const unsigned char*>(bytes), size)) return nullptr;
  if (InvalidUtf8(static_cast<const char*>(bytes), size)) return nullptr;
  ScopedLibrary library(LoadSystemLibrary("xmllite.dll"));
  if (!library) return nullptr;
  auto create = reinterpret_cast<CreateXmlReaderFn>(
      reinterpret_cast<void*>(GetProcAddress(library.Get(), "CreateXmlReader")));
  if (!create) return nullptr;

  ComPtr<IStream> stream;
  if (!MemoryStream(bytes, size, stream.Receive())) return nullptr;

  auto root = std::make_unique<XmlElement>();
  {
    ComPtr<IXmlReader> reader;
    if (FAILED(create(__uuidof(IXmlReader), reinterpret_cast<void**>(reader.Receive()), nullptr)))
      return nullptr;
    reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
    // The reader's own count differs by one between readers; the walk below
    // keeps the limit.
    reader->SetProperty(XmlReaderProperty_MaxElementDepth, kMaxDepth + 1);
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
