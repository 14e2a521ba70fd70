/*
 * Parses the catalogue through the reader library into plain records and keeps the last whole
 * result for the process. LoadCatalogue compares the file's present bytes with the cached ones and
 * on a mismatch runs ReadCatalogue, which holds the library and its tree through XmlReaderBinding
 * for that one read. The records copy their texts, so they outlive the tree. One critical section
 * guards the cache and is held across the parse, so parallel callers wait.
 */
#include "catalogue_reader.h"

#include <cstdlib>
#include <utility>

#include "catalogue_records.h"
#include "kov/critical_section.h"
#include "kov/debug_log.h"
#include "kov/library_load.h"
#include "kov/whole_file.h"
#include "kov/wide_text.h"
#include "kov/win_handles.h"
#include "kov/xml_tree.h"

namespace kov::trust {
namespace {

// The reader's own limit for a document.
constexpr size_t kMaxCatalogueBytes = 16u * 1024 * 1024;

// The reader library and its tree for the length of one read.
class XmlReaderBinding {
 public:
  explicit XmlReaderBinding(const std::string& path) {
    const size_t slash = path.rfind('\\');
    if (slash == std::string::npos) return;  // only ever by full path
    // "C:\Suite\VNXML.DLL" is split at the last backslash into the folder "C:\Suite" and the name
    // "VNXML.DLL".
    library_.Reset(LoadSuiteLibrary(path.substr(0, slash), path.c_str() + slash + 1));
    if (!library_) return;
    auto get = reinterpret_cast<XmlGetDLLObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(library_.Get(), "GetDLLObject")));
    // Without the export the tree stays null while Loaded is true, which lets ReadCatalogue log
    // the two failures apart.
    tree_ = get ? get(kXmlTreeObject) : nullptr;
  }
  // The body runs before library_ is destroyed, so the tree's code is still loaded when Release is
  // called.
  ~XmlReaderBinding() {
    if (tree_) tree_->Release();
  }
  XmlReaderBinding(const XmlReaderBinding&) = delete;
  XmlReaderBinding& operator=(const XmlReaderBinding&) = delete;

  bool Loaded() const { return library_.IsValid(); }
  XMLTree* Tree() const { return tree_; }

 private:
  ScopedLibrary library_;
  XMLTree* tree_ = nullptr;
};

CatalogueProgram ReadProgram(XMLTree* tree, XmlNode node) {
  CatalogueProgram program;
  program.ExpendPath = tree->GetAttribute(node, "ExpendPath");
  program.ExeFileName = tree->GetAttribute(node, "ExeFileName");
  XmlNode rules = tree->FindChild(node, "RULELIST");
  if (!rules) return program;
  program.HasRuleList = true;
  for (XmlNode rule = tree->FindChild(rules, nullptr); rule; rule = tree->NextSibling(rule, 0)) {
    ApiRuleItem item;
    item.Op = kOpInsert;
    item.UserActive = tree->GetIntAttribute(rule, "UserActive");
    item.UserAction = tree->GetIntAttribute(rule, "UserAction");
    item.RuleName = tree->GetAttribute(rule, "RuleName");
    item.Description = tree->GetAttribute(rule, "RuleDesc");
    // Text that does not start with a number gives 0.
    item.NtApiMark = std::atoi(tree->GetAttribute(rule, "RuleMark"));
    program.Rules.push_back(std::move(item));
  }
  return program;
}

void ReadSoftwareList(XMLTree* tree, XmlNode list, int unsupported, std::vector<CatalogueSoftware>* out) {
  for (XmlNode element = tree->FindChild(list, nullptr); element; element = tree->NextSibling(element, 0)) {
    // An element with a node count below four is skipped whole, so it appears neither in the list
    // nor in its kind's count.
    if (tree->GetNodeCount(element) < 4) continue;
    CatalogueSoftware soft;
    soft.SoftName = tree->GetAttribute(element, "SoftName");
    soft.RootKey = RootKeyFromText(tree->GetAttribute(element, "RootKey"));
    soft.SubKey = tree->GetAttribute(element, "SubKey");
    soft.ValueName = tree->GetAttribute(element, "ValueName");
    soft.IsPath = tree->GetIntAttribute(element, "IsPath");
    soft.SoftId = tree->GetIntAttribute(element, "SoftId");
    soft.KindId = tree->GetIntAttribute(element, "KindId");
    soft.Unsupported = unsupported;
    XmlNode programs = tree->FindChild(element, "EXELIST");
    for (XmlNode node = tree->FindChild(programs, nullptr); node; node = tree->NextSibling(node, 0))
      soft.Programs.push_back(ReadProgram(tree, node));
    out->push_back(std::move(soft));
  }
}

bool ReadCatalogue(const std::string& xml_reader, const std::string& file, Catalogue* out) {
  XmlReaderBinding reader(xml_reader);
  if (!reader.Loaded()) {
    LogPrintLevel(kLogAlert, "Failed to Load VnXML.DLL");
    return false;
  }
  XMLTree* tree = reader.Tree();
  if (!tree) {
    LogPrintLevel(kLogAlert, "Failed to Get XMLTree");
    return false;
  }
  if (!tree->LoadFile(file.c_str())) return false;
  XmlNode top = tree->FindChild(tree->GetRoot(), "SOFTLIST");
  if (!top) return false;
  XmlNode info = tree->FindChild(top, "XmlInfo");
  XmlNode kinds = tree->FindChild(top, "SOFTKIND");
  XmlNode supported = tree->FindChild(top, "SUPPORT");
  // Up to here *out is untouched; a missing section fails the read before anything is filled in.
  if (!info || !kinds || !supported) return false;
  out->Version = tree->GetIntAttribute(info, "VersionNo");
  for (XmlNode kind = tree->FindChild(kinds, nullptr); kind; kind = tree->NextSibling(kind, 0))
    out->Kinds.push_back(CatalogueKind{tree->GetIntAttribute(kind, "Id"),
                                       tree->GetIntAttribute(kind, "KindNameId"),
                                       tree->GetAttribute(kind, "KindName")});
  ReadSoftwareList(tree, supported, 0, &out->Software);
  XmlNode unsupported = tree->FindChild(top, "UNSUPPORT");
  if (!unsupported) return true;  // what was read is shown, but the load fails
  ReadSoftwareList(tree, unsupported, 1, &out->Software);
  // Set only after both lists are read; LoadCatalogue caches, and LoadOrgTable accepts, nothing
  // less.
  out->Whole = true;
  return true;
}

// The last catalogue read in this process, with the bytes it was read from.
struct CatalogueCache {
  CriticalSection section;
  std::string file;
  std::string reader;
  std::string bytes;
  // Shared, so a caller still working with an older catalogue keeps it alive when a newer one
  // takes its place here.
  std::shared_ptr<const Catalogue> catalogue;
};

CatalogueCache& Cache() {
  static CatalogueCache cache;
  return cache;
}

}  // namespace

std::shared_ptr<const Catalogue> LoadCatalogue(const std::string& xml_reader, const std::string& file,
                                               bool* parsed) {
  if (parsed) *parsed = false;
  // A file over the reader's limit is not kept; the reader refuses it.
  std::string bytes;
  const bool read = ReadWholeFile(ToWide(file), &bytes, kMaxCatalogueBytes);

  CatalogueCache& cache = Cache();
  CriticalSectionLock lock(&cache.section);
  // The full bytes are compared, not size or time, so an edit that keeps both is still noticed. A
  // file that could not be read here never matches and goes on to the parser.
  if (read && cache.catalogue && file == cache.file && xml_reader == cache.reader && bytes == cache.bytes)
    return cache.catalogue;
  if (parsed) *parsed = true;
  auto catalogue = std::make_shared<Catalogue>();
  // The reader reads the file again: should it have changed meanwhile, the
  // bytes kept here differ from it and the next load parses once more.
  if (!ReadCatalogue(xml_reader, file, catalogue.get())) return nullptr;
  // A partial or failed read leaves the earlier entry alone; it is handed out again once the file
  // holds its old bytes.
  if (read && catalogue->Whole) {
    cache.file = file;
    cache.reader = xml_reader;
    cache.bytes = std::move(bytes);
    cache.catalogue = catalogue;
  }
  return catalogue;
}

}  // namespace kov::trust
