// KOVSTORE.EXE, the suite's quarantine program. "/SETUP" (or no argument)
// opens the quarantine window over the folder named by KovEngine.ini.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "kov/debug_log.h"
#include "kov/engine_settings.h"
#include "kov/ui/language_part.h"
#include "kov/ui/message_box.h"
#include "kov/ui/strings.h"
#include "kovstore_resource.h"
#include "quarantine_dialog.h"

const kov::LogProfile kov::kLogProfile = {10000, kov::LogProfile::kNullTextRefreshOnly, false};

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES};
  ::InitCommonControlsEx(&controls);
  kov::ui::LanguagePart language;  // the suite's language, from beside this program
  language.Load();
  kov::ILanguageService* service = language.Service();
  kov::ui::SetApplicationTitle(kov::ui::LoadText(IDS_TITLE, service, kovstore::kKovStoreLanguageBlock));
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  bool setup = argc < 2 || (argc == 2 && _wcsicmp(argv[1], L"/SETUP") == 0);
  ::LocalFree(argv);
  if (!setup) {
    kov::ui::ShowMessageBox(nullptr, kov::ui::LoadText(IDS_USAGE, service, kovstore::kKovStoreLanguageBlock),
                            MB_OK | MB_ICONINFORMATION);
    return 2;
  }
  kovstore::QuarantineDialog dialog(kov::LoadEngineSettings().quarantine, service);
  return dialog.Run(nullptr) == -1 ? 1 : 0;
}
