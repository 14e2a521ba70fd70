/*
 * Turns the shared software catalogue into this object's own list of software, marks what is
 * installed, and answers the interface calls with success or failure codes. Init reaches
 * LoadOrgTable, which binds the rule store, loads the catalogue and passes each record to
 * DetectSoftware. loaded_ and pending_version_ carry the outcome to later calls: in update mode
 * the version waits in pending_version_ until Update has written the rules. Uninit drops the list,
 * so another Init has to come before further use.
 */
#include "act_def_list.h"

#include <windows.h>

#include <memory>
#include <utility>

#include "kov/debug_log.h"
#include "trust_language.h"

namespace kov::trust {
namespace {

constexpr int kOk = 0;
constexpr int kFail = static_cast<int>(0x80004005);

// Asks by the address of this very function, so the handle is that of the DLL or program the code
// is linked into. The reference count stays as it was, so the caller has nothing to free.
HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<const char*>(&ThisModule), &module);
  return module;
}

double Milliseconds() {
  LARGE_INTEGER frequency, counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

}  // namespace

// The match is exact and case-sensitive: "HKLM" or "hkey_users" gives null, and
// RegistryInstallLocation then finds no folder for that software.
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
  // A missing Enable entry reads as 0, so update mode fails here until the ini file switches it
  // on; other modes skip the test.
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
  // After a failure the version stays pending, so a repeated Update can still record it.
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

// Fits only an object made with new; the dialog holds its list as a plain member, which must not
// be released this way.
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
  // Runs after the early returns of LoadOrgTable too, because the load may have switched to the
  // software block.
  SelectLibraryBlock(kTrustTextBlock);
  return count;
}

int CActDefList::LoadOrgTable(int dwParam) {
  loaded_ = false;
  pending_version_ = -1;
  times_ = LoadTimes();
  double step = Milliseconds();
  auto lap = [&step](double* into) {
    const double now = Milliseconds();
    *into = now - step;
    step = now;
  };
  const int bound = store_.Bind();
  lap(&times_.Bind);
  if (!bound) return 0;
  const std::shared_ptr<const Catalogue> catalogue =
      LoadCatalogue(folders_.xml_reader, folders_.catalogue, &times_.Parsed);
  lap(&times_.Catalogue);
  if (!catalogue) return 0;
  LogPrintLevel(kLogAction, "InitOrgTable dwParam=%d", dwParam);
  if (dwParam == USERLIB_UPDATE) {
    int stored =
        static_cast<int>(GetPrivateProfileIntA("RuleVersion", "VerNo", 0, folders_.def_apps_ini.c_str()));
    LogPrintLevel(kLogAction, "InitOrgTable =>USERLIB_UPDATE Old=%d New=%d", stored, catalogue->Version);
    // With 12 stored, a catalogue of version 12 or 11 ends the load with 0, which Init reports as
    // failure; 13 goes on. software_ is still untouched at this point.
    if (stored >= catalogue->Version) return 0;
  }

  kinds_.clear();
  for (const CatalogueKind& kind : catalogue->Kinds)
    kinds_[kind.Id] = KindInfo{KindName(kind.KindNameId, kind.KindName.c_str()), 0};
  SelectLibraryBlock(kTrustSoftwareBlock);
  software_.clear();
  const UserFolders user_folders = ReadUserFolders(folders_.user_ini);
  for (const CatalogueSoftware& record : catalogue->Software) DetectSoftware(record, user_folders);
  // A catalogue without UNSUPPORT leaves its software in the list for display, but the 0 and
  // loaded_ still being false mark the load as failed.
  if (!catalogue->Whole || software_.empty()) return 0;

  // Only a whole catalogue may change the rule store or the recorded version.
  loaded_ = true;
  if (dwParam == USERLIB_UPDATE) {
    pending_version_ = catalogue->Version;  // recorded by Update once the rules are written
  } else if (dwParam != 1) {
    WritePrivateProfileStringA("RuleVersion", "VerNo", std::to_string(catalogue->Version).c_str(),
                               folders_.def_apps_ini.c_str());
  }
  return static_cast<int>(software_.size());
}

void CActDefList::DetectSoftware(const CatalogueSoftware& record, const UserFolders& user_folders) {
  double start = Milliseconds();
  SoftItem soft;
  soft.SoftName = record.SoftName;
  soft.RootKey = record.RootKey;
  soft.SubKey = record.SubKey;
  soft.ValueName = record.ValueName;
  soft.IsPath = record.IsPath;
  soft.SoftId = record.SoftId;
  soft.KindId = record.KindId;
  soft.Unsupported = record.Unsupported;
  if (!soft.Unsupported) kinds_[soft.KindId].SupportedCount += 1;
  DetectInstallFolder(&soft, user_folders);
  const double found = Milliseconds();
  times_.Folders += found - start;

  bool first = true;
  for (const CatalogueProgram& entry : record.Programs) {
    ExeItem program;
    program.ExpendPath = entry.ExpendPath;
    program.ExeFileName = entry.ExeFileName;
    program.Entry.Op = kOpUnchanged;
    program.Entry.IsOstrel = 1;
    program.Entry.UserActive = 1;
    for (const ApiRuleItem& rule : entry.Rules) program.Entry.ApiRules.push_back(rule);
    DetectProgram(&program, soft.InstallDir);
    // The first program decides: if its file is missing, the software counts as not installed even
    // though its folder exists, while later missing programs change nothing. This holds for a
    // first program without a rule list as well.
    if (first && !program.Exists) soft.Installed = 0;
    first = false;
    LogPrintLevel(kLogAction, "One ProcessName = %s", program.FullPath.c_str());
    if (entry.HasRuleList) soft.Programs.push_back(std::move(program));
  }
  software_.push_back(std::move(soft));
  times_.Programs += Milliseconds() - found;
}

void CActDefList::ReadFirstProgramDetails(size_t index) {
  if (index < software_.size() && !software_[index].Programs.empty())
    ReadProgramDetails(&software_[index].Programs.front());
}

}  // namespace kov::trust
