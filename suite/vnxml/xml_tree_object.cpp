/*
 * Answers lookups in a parsed document that document_ owns as a tree. LoadFile swaps the tree, and
 * the walking methods hand out bare pointers into it, which callers pass back to reach children,
 * siblings and attributes. Nodes and texts therefore become invalid at the next LoadFile or
 * Release.
 */
#include "xml_tree_object.h"

#include <cstdlib>
#include <cstring>

namespace kov::xml {
namespace {

const std::string* FindAttribute(XmlNode node, const char* name) {
  if (!node || !name) return nullptr;
  for (const auto& attribute : node->attributes)
    if (attribute.first == name) return &attribute.second;
  return nullptr;
}

}  // namespace

XmlNode __stdcall XmlTreeObject::GetRoot() { return document_.get(); }

XmlNode __stdcall XmlTreeObject::FindChild(XmlNode node, const char* name) {
  if (!node) return nullptr;
  for (const auto& child : node->children)
    if (!name || child->name == name) return child.get();
  return nullptr;
}

XmlNode __stdcall XmlTreeObject::NextSibling(XmlNode node, int) { return node ? node->next : nullptr; }

const char* __stdcall XmlTreeObject::GetAttribute(XmlNode node, const char* name) {
  const std::string* value = FindAttribute(node, name);
  // Points into the stored string without copying it.
  return value ? value->c_str() : "";
}

int __stdcall XmlTreeObject::GetIntAttribute(XmlNode node, const char* name) {
  const std::string* value = FindAttribute(node, name);
  if (!value) return 0;
  long number = std::strtol(value->c_str(), nullptr, 10);
  return static_cast<int>(number);
}

int __stdcall XmlTreeObject::GetNodeCount(XmlNode node) {
  return node ? static_cast<int>(node->attributes.size()) : 0;
}

int __stdcall XmlTreeObject::LoadFile(const char* path) {
  // A failed read returns null, and assigning that frees the old document too.
  document_ = ReadDocument(path);
  return document_ ? 1 : 0;
}

// Relies on GetDLLObject having made the object with new; nothing may touch it afterwards.
void __stdcall XmlTreeObject::Release() { delete this; }

}  // namespace kov::xml
