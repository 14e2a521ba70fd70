#include "act_def_list.h"

#include <windows.h>

#include <cstdlib>
#include <utility>

#include "install_detection.h"
#include "kov/debug_log.h"
#include "kov/library_load.h"
#include "kov/win_handles.h"
#include "trust_language.h"

namespace kov::trust {
namespace {

constexpr int kOk = 0;
constexpr int kFail = static_cast<int>(0x80004005);

HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<const char*>(&ThisModule), &module);
  return module;
}

// The reader library and its tree for the length of one catalogue load.
class XmlReaderBinding {
 public:
  explicit XmlReaderBinding(const std::string& path) {
    const size_t slash = path.rfind('\\');
    if (slash == std::string::npos) return;  // only ever by full path
    library_.Reset(LoadSuiteLibrary(path.substr(0, slash), path.c_str() + slash + 1));
    if (!library_) return;
    auto get = reinterpret_cast<XmlGetDLLObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(library_.Get(), "GetDLLObject")));
    tree_ = get ? get(kXmlTreeObject) : nullptr;
  }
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

}  // namespace

HKEY RootKeyFromText(const std::string& text) {
  static const std::pair<const char*, HKEY> kRoots[] = {
      {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},     {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
      {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},   {"HKEY_USERS", HKEY_USERS},
      {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
  };
  for (const auto& root : kRoots)
    if (text == root.first) return root.second;
  return nullptr;
}

CActDefList::CActDefList(TrustFolders folders) : folders_(std::move(folders)) {}

CActDefList::~CActDefList() = default;

int __stdcall CActDefList::Init(int dwParam) {
  if (dwParam == USERLIB_UPDATE &&
      GetPrivateProfileIntA("Option", "Enable", 0, folders_.def_apps_ini.c_str()) == 0)
    return kFail;
  LoadLibraryLanguage();
  return InitOrgTable(dwParam) != 0 ? kOk : kFail;
}

int __stdcall CActDefList::CheckProtected(int* out) {
  int result = CheckProtected();
  if (out) *out = result;
  return kOk;
}

int __stdcall CActDefList::Update() {
  LogPrintLevel(kLogAction, "CActDefList =>Update");
  const int written = Update(1);
  // The catalogue's version counts as applied only once its rules are
  // written: a failed pass is tried again after the next update.
  if (written && pending_version_ >= 0)
    WritePrivateProfileStringA("RuleVersion", "VerNo", std::to_string(pending_version_).c_str(),
                               folders_.def_apps_ini.c_str());
  if (written) pending_version_ = -1;
  return written ? kOk : kFail;
}

int __stdcall CActDefList::Uninit() {
  software_.clear();
  loaded_ = false;
  pending_version_ = -1;
  store_.Unbind();
  return kOk;
}

int __stdcall CActDefList::Release() {
  delete this;
  return kOk;
}

std::string CActDefList::KindName(int kind_name_id, const char* fallback) const {
  std::string text;
  if (kind_name_id > 0) text = LibraryText(static_cast<UINT>(kind_name_id), ThisModule());
  return text.empty() ? std::string(fallback) : text;
}

int CActDefList::InitOrgTable(int dwParam) {
  int count = LoadOrgTable(dwParam);
  SelectLibraryBlock(kTrustTextBlock);
  return count;
}

int CActDefList::LoadOrgTable(int dwParam) {
  loaded_ = false;
  pending_version_ = -1;
  if (!store_.Bind()) return 0;
  XmlReaderBinding reader(folders_.xml_reader);
  if (!reader.Loaded()) {
    LogPrintLevel(kLogAlert, "Failed to Load VnXML.DLL");
    return 0;
  }
  XMLTree* tree = reader.Tree();
  if (!tree) {
    LogPrintLevel(kLogAlert, "Failed to Get XMLTree");
    return 0;
  }
  if (!tree->LoadFile(folders_.catalogue.c_str())) return 0;
  XmlNode top = tree->FindChild(tree->GetRoot(), "SOFTLIST");
  if (!top) return 0;
  XmlNode info = tree->FindChild(top, "XmlInfo");
  if (!info) return 0;
  int version = tree->GetIntAttribute(info, "VersionNo");
  LogPrintLevel(kLogAction, "InitOrgTable dwParam=%d", dwParam);
  if (dwParam == USERLIB_UPDATE) {
    int stored =
        static_cast<int>(GetPrivateProfileIntA("RuleVersion", "VerNo", 0, folders_.def_apps_ini.c_str()));
    LogPrintLevel(kLogAction, "InitOrgTable =>USERLIB_UPDATE Old=%d New=%d", stored, version);
    if (stored >= version) return 0;
  }

  XmlNode kinds = tree->FindChild(top, "SOFTKIND");
  if (!kinds) return 0;
  kinds_.clear();
  for (XmlNode kind = tree->FindChild(kinds, nullptr); kind; kind = tree->NextSibling(kind, 0)) {
    int id = tree->GetIntAttribute(kind, "Id");
    kinds_[id] = KindInfo{
        KindName(tree->GetIntAttribute(kind, "KindNameId"), tree->GetAttribute(kind, "KindName")), 0};
  }
  SelectLibraryBlock(kTrustSoftwareBlock);
  software_.clear();
  user_folders_ = ReadUserFolders(folders_.user_ini);
  XmlNode supported = tree->FindChild(top, "SUPPORT");
  if (!supported) return 0;
  ReadSoftwareList(tree, supported, 0);
  XmlNode unsupported = tree->FindChild(top, "UNSUPPORT");
  if (!unsupported) return 0;
  ReadSoftwareList(tree, unsupported, 1);
  if (software_.empty()) return 0;

  // Only a whole catalogue may change the rule store or the recorded version.
  loaded_ = true;
  if (dwParam == USERLIB_UPDATE) {
    pending_version_ = version;  // recorded by Update once the rules are written
  } else if (dwParam != 1) {
    WritePrivateProfileStringA("RuleVersion", "VerNo", std::to_string(version).c_str(),
                               folders_.def_apps_ini.c_str());
  }
  return static_cast<int>(software_.size());
}

void CActDefList::ReadSoftwareList(XMLTree* tree, XmlNode list, int unsupported) {
  for (XmlNode element = tree->FindChild(list, nullptr); element; element = tree->NextSibling(element, 0))
    if (tree->GetNodeCount(element) >= 4) ReadSoftware(tree, element, unsupported);
}

void CActDefList::ReadSoftware(XMLTree* tree, XmlNode element, int unsupported) {
  SoftItem soft;
  soft.SoftName = tree->GetAttribute(element, "SoftName");
  soft.RootKey = RootKeyFromText(tree->GetAttribute(element, "RootKey"));
  soft.SubKey = tree->GetAttribute(element, "SubKey");
  soft.ValueName = tree->GetAttribute(element, "ValueName");
  soft.IsPath = tree->GetIntAttribute(element, "IsPath");
  soft.SoftId = tree->GetIntAttribute(element, "SoftId");
  soft.KindId = tree->GetIntAttribute(element, "KindId");
  soft.Unsupported = unsupported;
  if (!unsupported) kinds_[soft.KindId].SupportedCount += 1;
  DetectInstallFolder(&soft, user_folders_);

  XmlNode programs = tree->FindChild(element, "EXELIST");
  bool first = true;
  for (XmlNode node = tree->FindChild(programs, nullptr); node; node = tree->NextSibling(node, 0)) {
    ExeItem program;
    program.ExpendPath = tree->GetAttribute(node, "ExpendPath");
    program.ExeFileName = tree->GetAttribute(node, "ExeFileName");
    program.Entry.Op = kOpUnchanged;
    program.Entry.IsOstrel = 1;
    program.Entry.UserActive = 1;
    DetectProgram(&program, soft.InstallDir);
    if (first && !program.Exists) soft.Installed = 0;
    first = false;
    LogPrintLevel(kLogAction, "One ProcessName = %s", program.FullPath.c_str());
    XmlNode rules = tree->FindChild(node, "RULELIST");
    if (!rules) continue;
    for (XmlNode rule = tree->FindChild(rules, nullptr); rule; rule = tree->NextSibling(rule, 0)) {
      ApiRuleItem item;
      item.Op = kOpInsert;
      item.UserActive = tree->GetIntAttribute(rule, "UserActive");
      item.UserAction = tree->GetIntAttribute(rule, "UserAction");
      item.RuleName = tree->GetAttribute(rule, "RuleName");
      item.Description = tree->GetAttribute(rule, "RuleDesc");
      item.NtApiMark = std::atoi(tree->GetAttribute(rule, "RuleMark"));
      program.Entry.ApiRules.push_back(std::move(item));
    }
    soft.Programs.push_back(std::move(program));
  }
  software_.push_back(std::move(soft));
}

}  // namespace kov::trust
