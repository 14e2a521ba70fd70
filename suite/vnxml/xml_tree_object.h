// The XMLTree handed out by VNXML.DLL: one loaded document at a time.
#pragma once

#include <memory>

#include "kov/xml_tree.h"
#include "xml_document.h"

namespace kov::xml {

class XmlTreeObject final : public XMLTree {
 public:
  XmlNode __stdcall GetRoot() override;
  XmlNode __stdcall FindChild(XmlNode node, const char* name) override;
  XmlNode __stdcall NextSibling(XmlNode node, int reserved) override;
  const char* __stdcall GetAttribute(XmlNode node, const char* name) override;
  int __stdcall GetIntAttribute(XmlNode node, const char* name) override;
  int __stdcall GetNodeCount(XmlNode node) override;
  int __stdcall LoadFile(const char* path) override;
  void __stdcall Release() override;

 private:
  std::unique_ptr<XmlElement> document_;
};

}  // namespace kov::xml
