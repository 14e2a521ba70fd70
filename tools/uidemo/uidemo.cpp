// UiDemo.dll: a demonstration plug-in dialog for hosts of the suite.
// GetDLLObject(1, 0) creates the dialog object; the host releases it
// through its main interface.
#include <new>

#include "kov/debug_log.h"
#include "uidemo_dialog.h"

const kov::LogProfile kov::kLogProfile = kov::kKovPanelLogProfile;

namespace {
constexpr int kDemoDialogObject = 1;
}

extern "C" void* __stdcall GetDLLObject(int id, int /*reserved*/) {
  if (id != kDemoDialogObject) return nullptr;
  auto* dialog = new (std::nothrow) uidemo::UiDemoDialog();
  if (!dialog) return nullptr;
  // One pointer past the interface pointer, as the suite's factories hand out.
  return reinterpret_cast<char*>(dialog->MainInterface()) + sizeof(void*);
}
