// Vnguilib.dll, the suite's GUI manager: GetVnGUIMgr hands out a manager
// that the caller releases.
#include <new>

#include "gui_manager.h"

extern "C" kov::IGuiManager* __stdcall GetVnGUIMgr() { return new (std::nothrow) vnguilib::GuiManager(); }
