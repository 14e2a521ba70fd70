/*
 * Loads a plugin library, runs the dialog it exports as a modal window and returns the dialog's
 * result. 0 also stands for a failure to load, a missing object or window, or an exception.
 */
#include "kov/library_export.h"
#include "kov/library_load.h"
#include "kov/ui/run_plugin_dialog.h"

#include "kov/language_service.h"
#include "kov/ui/plugin_interfaces.h"
#include "kov/win_handles.h"

namespace kov::ui {

INT_PTR RunPluginDialog(const char* library_file, HWND owner, int object_id, const char* host_name, int hub,
                        int skin) {
  try {
    if (!library_file) return 0;
    ScopedLibrary library(LoadLibraryFile(library_file));
    if (!library) return 0;
    auto get_object = GetExport<GetDLLObjectFn>(library.Get(), "GetDLLObject");
    if (!get_object) return 0;
    auto* main = static_cast<IPluginDialog*>(StepBackObject(get_object(object_id, 0)));
    if (!main) return 0;
    PanelWindow* window = nullptr;
    main->GetWindowInterface(0, &window);
    main->SetHostName(host_name);
    INT_PTR result = 0;
    if (window) {
      window->EnableHub(hub);
      window->EnableSkin(skin);
      result = window->RunModal(owner);
    }
    // Release comes while `library` is still in scope, because the object's code lives in that
    // library.
    main->Release(0);
    return result;
  } catch (...) {
    return 0;
  }
}

}  // namespace kov::ui
