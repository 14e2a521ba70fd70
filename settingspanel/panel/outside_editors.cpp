/*
 * Keeps one editor function per OutsideEditor value, indexed by the enumerator's number, so a new
 * enumerator needs a larger g_editors.
 */
#include "outside_editors.h"

namespace kov::panel {
namespace {

OutsideEditorFn g_editors[3] = {nullptr, nullptr, nullptr};

}  // namespace

void SetOutsideEditor(OutsideEditor editor, OutsideEditorFn run) {
  g_editors[static_cast<int>(editor)] = run;
}

bool RunOutsideEditor(OutsideEditor editor, HWND owner) {
  OutsideEditorFn run = g_editors[static_cast<int>(editor)];
  if (!run) return false;
  run(owner);
  return true;
}

}  // namespace kov::panel
