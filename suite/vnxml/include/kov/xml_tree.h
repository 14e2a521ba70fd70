// The suite's XML reader "VNXML.DLL": a document loaded whole into memory and
// walked element by element. A caller loads the library, resolves
// "GetDLLObject" and calls it with kXmlTreeObject; the result is the XMLTree
// itself (not stepped past), or null. Texts handed out are ANSI (the
// process's code page) and live until the next LoadFile or Release.
//
// The operations are called through the virtual table in the order declared
// here; never reorder them.
#pragma once

#include <windows.h>

namespace kov {

// An element of the loaded document (or the document root); null for none.
typedef struct XmlElement* XmlNode;

class XMLTree {
 public:
  // The document root, whose children are the top-level elements; null when
  // no document is loaded.
  virtual XmlNode __stdcall GetRoot() = 0;
  // The first child element of `node` named `name` (exact comparison), or its
  // first child element when `name` is null; null when there is none.
  virtual XmlNode __stdcall FindChild(XmlNode node, const char* name) = 0;
  // The next sibling element of `node`, or null. `reserved` is ignored.
  virtual XmlNode __stdcall NextSibling(XmlNode node, int reserved) = 0;
  // The attribute's text; an empty text (never null) when `node` has no such
  // attribute.
  virtual const char* __stdcall GetAttribute(XmlNode node, const char* name) = 0;
  // The attribute read as a decimal integer; 0 when it is absent or holds no number.
  virtual int __stdcall GetIntAttribute(XmlNode node, const char* name) = 0;
  // The number of attributes of `node` (0 for null).
  virtual int __stdcall GetNodeCount(XmlNode node) = 0;
  // Replaces the document by the file at `path`. Non-zero on success; on
  // failure (missing, unreadable, too large or damaged file, or a file with a
  // DTD) no document is loaded.
  virtual int __stdcall LoadFile(const char* path) = 0;
  // Destroys the object and its document.
  virtual void __stdcall Release() = 0;
};

constexpr int kXmlTreeObject = 4353;
constexpr char kXmlReaderLibrary[] = "VNXML.DLL";

// The export, resolved by name: "GetDLLObject"(id); null for any other id.
typedef XMLTree*(__stdcall* XmlGetDLLObjectFn)(int id);

}  // namespace kov
