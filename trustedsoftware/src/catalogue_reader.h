// Reading "KnownApps.xml" through VNXML.DLL into plain records: the kinds,
// the software elements and their programs with the API rules they carry.
// Nothing here looks at the machine; detection works on a copy.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "kov/user_rule_store_api.h"

namespace kov::trust {

struct CatalogueKind {
  int Id = 0;
  int KindNameId = 0;    // text of the library's language block; 0: none
  std::string KindName;  // used when the language has no text
};

struct CatalogueProgram {
  std::string ExpendPath;
  std::string ExeFileName;
  bool HasRuleList = false;        // a program without RULELIST is detected, not listed
  std::vector<ApiRuleItem> Rules;  // Op insert
};

struct CatalogueSoftware {
  std::string SoftName;
  HKEY RootKey = nullptr;
  std::string SubKey;
  std::string ValueName;
  int IsPath = 1;
  int SoftId = 0;
  int KindId = 0;
  int Unsupported = 0;
  std::vector<CatalogueProgram> Programs;
};

struct Catalogue {
  bool Whole = false;  // false: UNSUPPORT is missing, only SUPPORT was read
  int Version = 0;
  std::vector<CatalogueKind> Kinds;
  std::vector<CatalogueSoftware> Software;  // SUPPORT first, then UNSUPPORT
};

// The catalogue `file` holds, read with the reader library at the full path
// `xml_reader`; null when the library, the file or one of the sections
// SOFTLIST, XmlInfo, SOFTKIND, SUPPORT is missing or the file cannot be read;
// not Whole when UNSUPPORT is missing. The last whole catalogue read is kept for the process and handed
// out again while the file holds the same bytes, so the lists of one process
// (the dialog, the service's update, a second Init) parse it once. `parsed`
// (when given) tells whether the file was parsed this time.
std::shared_ptr<const Catalogue> LoadCatalogue(const std::string& xml_reader, const std::string& file,
                                               bool* parsed = nullptr);

}  // namespace kov::trust
