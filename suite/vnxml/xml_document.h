// A whole XML document in memory, read with Windows' own reader (xmllite):
// elements with their attributes and child elements, in document order. Text,
// comments and processing instructions are not kept.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kov/xml_tree.h"

struct kov::XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;  // ANSI, document order
  std::vector<std::unique_ptr<XmlElement>> children;
  XmlElement* parent = nullptr;
  XmlElement* next = nullptr;  // next sibling
};

namespace kov::xml {

// Files larger than this are refused rather than read.
constexpr unsigned long kMaxFileBytes = 16u * 1024 * 1024;
// Deeper nesting is refused (it would only come from a damaged or hostile file).
constexpr unsigned kMaxDepth = 64;
// So are elements with more attributes than this (a catalogue element has
// seven); the limit keeps a hostile file from costing much time or memory.
constexpr unsigned kMaxAttributes = 256;

// Reads `path` into a tree whose root stands for the document; null when the
// file cannot be read or is not well-formed XML (a DTD counts as an error).
std::unique_ptr<XmlElement> ReadDocument(const char* path);

// The same for a document held in memory.
std::unique_ptr<XmlElement> ParseDocument(const void* bytes, unsigned size);

}  // namespace kov::xml
