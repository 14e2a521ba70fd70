// The exports of KovTrust.dll for the suite's programs: GetDLLObject and
// ShowDialog.
#include <windows.h>
#include <commctrl.h>

#include <new>

#include "act_def_dialog.h"
#include "act_def_list.h"
#include "kov/act_def_list_api.h"
#include "kov/library_load.h"
#include "kov/plugin_factory.h"
#include "kov/ui/run_plugin_dialog.h"
#include "single_instance.h"
#include "trust_language.h"

// A new object per call: kActDefListObject gives a CActDefList over the
// running program's folders, kActDefDialogObject the trusted-software dialog
// (its main interface). The result points one pointer-width past the
// object's interface pointer; any other id gives null.
extern "C" void* __stdcall GetDLLObject(int id, int /*reserved*/) {
  if (id == kov::kActDefListObject) {
    auto* list = new (std::nothrow) kov::trust::CActDefList(kov::trust::TrustFolders::ForHostProgram());
    return list ? kov::HandOutObject(static_cast<kov::IActDefList*>(list)) : nullptr;
  }
  if (id == kov::kActDefDialogObject) {
    auto* dialog = new (std::nothrow) kov::trust::CActDefDlg();
    return dialog ? kov::HandOutObject(dialog->MainInterface()) : nullptr;
  }
  return nullptr;
}

// Shows the trusted-software dialog modally: 0 when one is open already (it
// is brought forward), else the dialog's result.
extern "C" int __stdcall ShowDialog() {
  kov::trust::DialogInstance instance;
  if (instance.AnotherIsOpen()) return 0;
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);
  kov::trust::LoadLibraryLanguage();
  // This very library, by its full path.
  const std::string self = kov::ModuleFolderOf(reinterpret_cast<const void*>(&ShowDialog)) + "\\KovTrust.dll";
  return static_cast<int>(
      kov::ui::RunPluginDialog(self.c_str(), nullptr, kov::kActDefDialogObject, "", 1, 1));
}
