#include "kov/ui/module_resources.h"

// The image of the module being linked (provided by the linker).
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace kov::ui {
namespace {
HINSTANCE g_chosen = nullptr;
}

HINSTANCE OwnModule() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

HINSTANCE ResourceModule() { return g_chosen ? g_chosen : OwnModule(); }

ScopedResourceModule::ScopedResourceModule(HINSTANCE module) : previous_(g_chosen) { g_chosen = module; }

ScopedResourceModule::~ScopedResourceModule() { g_chosen = previous_; }

}  // namespace kov::ui
