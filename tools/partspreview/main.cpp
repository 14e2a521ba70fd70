// PanelPartsPreview.exe: shows the settings panel's mail port dialog or the list
// editor on their own, to look at them.
//   PanelPartsPreview.exe ports [--sample]   the mail ports of the installed
//                                       VnUser.db (--sample: adds POP3 110 and
//                                       SMTP 25 when it has none)
//   PanelPartsPreview.exe list <file>        the file monitor's folder list in <file>
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "kov/debug_log.h"
#include "kov/ui/language_part.h"
#include "kov/user_rule_store_api.h"
#include "kov/win_handles.h"
#include "listpane/listpane.h"
#include "mail_port_dialog.h"

const kov::LogProfile kov::kLogProfile = kov::kKovPanelLogProfile;

namespace {

int ShowPorts(bool sample) {
  kov::ScopedLibrary policy(::LoadLibraryA("KovPolicy.dll"));
  auto create = policy ? reinterpret_cast<kov::CreateKovPolicyInterfaceProc>(reinterpret_cast<void*>(
                             ::GetProcAddress(policy.Get(), "CreateKovPolicyInterface")))
                       : nullptr;
  auto* store = create ? static_cast<kov::UserRuleStore*>(create(kov::kUserRuleStoreType)) : nullptr;
  if (!store) return 2;
  if (store->OpenDatabase() == 1 && sample) {
    kov::RecordList<kov::MailPortRecord> ports;
    if (store->EnumMailPorts(&ports) == 1 && ports.empty()) {
      const kov::MailPortRecord samples[] = {{1, 110, kov::kMailProtocolPop3},
                                             {0, 25, kov::kMailProtocolSmtp}};
      for (const auto& record : samples) store->InsertMailPort(&record);
    }
  }
  kov::HubClient hub;
  hub.Open(nullptr, "KovPanel.exe", nullptr);
  kov::panel::CPortSetDlg dialog(store, &hub);
  // The chosen language's texts, as in the panel.
  kov::ui::LanguagePart language;
  language.Load();
  dialog.SetLanguage(&language);
  INT_PTR result = dialog.Run(nullptr);
  hub.Close();
  store->CloseDatabase();
  store->Release();
  return result == IDOK ? 0 : 1;
}

int ShowList(const char* file) {
  listpane_desc desc("文件监控目录白名单", LIST_WHITE, 5206, 5217, 0xFFFF, 0xFFFF);
  dir_field_desc folder;
  folder.set_title_id(5225);
  folder.integrant(true);
  text_field_desc note;
  note.set_title_id(5227);
  boolean_field_desc sub_folders;
  sub_folders.set_title_id(5228);
  sub_folders.default_value(false);
  desc.append_field_desc(folder);
  desc.append_field_desc(note);
  desc.append_field_desc(sub_folders);
  listpane_window window;
  if (!window.add_window(file, desc, nullptr, nullptr, 127, nullptr)) return 2;
  return window.show_windows("File monitor exclusions") == IDOK ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_TAB_CLASSES};
  ::InitCommonControlsEx(&controls);
  if (argc >= 2 && std::strcmp(argv[1], "ports") == 0)
    return ShowPorts(argc >= 3 && std::strcmp(argv[2], "--sample") == 0);
  if (argc >= 3 && std::strcmp(argv[1], "list") == 0) return ShowList(argv[2]);
  std::fputs("usage: PanelPartsPreview.exe ports [--sample] | list <file>\n", stderr);
  return 2;
}
