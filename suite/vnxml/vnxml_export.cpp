// The one export of VNXML.DLL: a new XMLTree per call.
#include <new>

#include "kov/xml_tree.h"
#include "xml_tree_object.h"

extern "C" kov::XMLTree* __stdcall GetDLLObject(int id) {
  if (id != kov::kXmlTreeObject) return nullptr;
  return new (std::nothrow) kov::xml::XmlTreeObject();
}
