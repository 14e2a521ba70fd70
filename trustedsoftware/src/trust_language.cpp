/*
 * Keeps one language service pointer for the library and looks texts up through it.
 * LoadLibraryLanguage must run first; until then LibraryText passes a null service and block 0.
 */
#include "trust_language.h"

#include "kov/plugin_factory.h"
#include "kov/ui/strings.h"
#include "kov/ui/vncommon_plug.h"
#include "kov/wide_text.h"

namespace kov::trust {
namespace {

ILanguageService*& Service() {
  static ILanguageService* service = nullptr;
  return service;
}

}  // namespace

ILanguageService* LibraryLanguage() { return Service(); }

ILanguageService* LoadLibraryLanguage() {
  auto* service =
      static_cast<ILanguageService*>(StepBackObject(ui::CommonPlug().GetObject(kLanguageServiceObject, 0)));
  // The common library keeps one service for the process; start it once.
  if (service && service != Service()) service->Start(0);
  // Stored even when null, which drops an earlier service, and before SelectLibraryBlock, which
  // works on the stored pointer.
  Service() = service;
  SelectLibraryBlock(kTrustTextBlock);
  return service;
}

void SelectLibraryBlock(unsigned block) {
  if (Service()) Service()->SelectBlock(block);
}

std::string LibraryText(UINT id, HINSTANCE module) {
  ILanguageService* service = Service();
  return FromWide(ui::LoadText(id, service, service ? service->SelectedBlock() : 0, module));
}

}  // namespace kov::trust
