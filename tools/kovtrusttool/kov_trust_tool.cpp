// KovTrustTool.exe: the trusted-software library from the command line, as
// the suite's programs use it after a rule-library update.
//
//   KovTrustTool.exe list     the catalogue beside the program: each software,
//                             whether and where it is installed, its programs
//                             and how far they are protected
//   KovTrustTool.exe update [dwParam]
//                             KovTrust.dll's GetDLLObject(4864): Init(dwParam,
//                             default 1), CheckProtected, Update (automatic
//                             protection), then Init(1) and CheckProtected
//   KovTrustTool.exe ask <software name>
//                             the replace question of the dialog's Apply
//
// Exit code: 0 done, 1 the library or catalogue failed, 2 bad command line.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "act_def_list.h"
#include "kov/act_def_list_api.h"
#include "kov/debug_log.h"
#include "kov/library_load.h"
#include "kov/win_handles.h"
#include "replace_dialog.h"

const kov::LogProfile kov::kLogProfile = kov::kKovTrustLogProfile;

namespace {

const char* StateText(int state) {
  switch (state) {
    case 0:
      return "not protected";
    case 1:
      return "partly protected";
    default:
      return "protected";
  }
}

int List() {
  kov::trust::CActDefList list(kov::trust::TrustFolders::ForHostProgram());
  if (list.Init(1) != 0) {
    std::printf("the catalogue %s could not be loaded\n", list.Folders().catalogue.c_str());
    return 1;
  }
  list.CompareWithStore();  // "list" only reads: no clean-up of stale entries
  int installed = 0;
  for (const auto& soft : list.Software()) {
    auto kind = list.Kinds().find(soft.KindId);
    std::printf("%-13s %-26s %s", kind == list.Kinds().end() ? "?" : kind->second.KindName.c_str(),
                soft.SoftName.c_str(), soft.Unsupported ? "(not offered) " : "");
    if (!soft.Installed) {
      std::printf("not found\n");
      continue;
    }
    ++installed;
    std::printf("installed in %s, %s\n", soft.InstallDir.c_str(), StateText(soft.ProtectState));
    for (const auto& program : soft.Programs)
      std::printf("    %s%s: %u rules, %s\n", program.FullPath.c_str(), program.Exists ? "" : " (missing)",
                  static_cast<unsigned>(program.Entry.ApiRules.size()),
                  program.InStore ? (program.RuleChanged == 0 ? "stored" : "stored, differs") : "not stored");
  }
  std::printf("%d of %u catalogued software found\n", installed,
              static_cast<unsigned>(list.Software().size()));
  return 0;
}

int Update(int dw_param) {
  kov::ScopedLibrary library(
      kov::LoadSuiteLibrary(kov::ModuleFolderOf(reinterpret_cast<const void*>(&List)), "KovTrust.dll"));
  auto get = library ? reinterpret_cast<kov::TrustGetDLLObjectFn>(
                           reinterpret_cast<void*>(GetProcAddress(library.Get(), "GetDLLObject")))
                     : nullptr;
  kov::IActDefList* list = get ? kov::ActDefListFrom(get(kov::kActDefListObject, 0)) : nullptr;
  if (!list) {
    std::printf("KovTrust.dll gave no catalogue object\n");
    return 1;
  }
  int result = list->Init(dw_param);
  std::printf("Init(%d) = 0x%08X\n", dw_param, static_cast<unsigned>(result));
  if (result == 0) {
    int state = -1;
    list->CheckProtected(&state);
    std::printf("CheckProtected before: %d (%s)\n", state, StateText(state));
    std::printf("Update = %d\n", list->Update());
    // The check compares with the protect list read by Init: read it again.
    if (list->Init(1) == 0) {
      list->CheckProtected(&state);
      std::printf("CheckProtected after reading the store again: %d (%s)\n", state, StateText(state));
    }
  }
  list->Uninit();
  list->Release();
  return result == 0 ? 0 : 1;
}

}  // namespace

// Shows the replace question the dialog's Apply asks for `soft_name` and
// prints the answer (1 Replace, 2 Replace All, 3 Don't Replace, 4 Replace None).
int Ask(const char* soft_name) {
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);
  kov::trust::CReplaceDlg question(soft_name);
  std::printf("answer %d\n", question.Ask(nullptr));
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "list") == 0) return List();
  if (argc == 3 && std::strcmp(argv[1], "ask") == 0) return Ask(argv[2]);
  if ((argc == 2 || argc == 3) && std::strcmp(argv[1], "update") == 0)
    return Update(argc == 3 ? std::atoi(argv[2]) : 1);
  std::fprintf(stderr, "usage: KovTrustTool.exe list | update [dwParam] | ask <software name>\n");
  return 2;
}
