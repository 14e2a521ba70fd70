#include "scan_texts.h"

#include "kov/library_load.h"
#include "kov/paths.h"
#include "kov/plugin_factory.h"
#include "kov/scan_event_text.h"
#include "kov/ui/vncommon_plug.h"
#include "kov/wide_text.h"

namespace kovpagew {
namespace {

const char* EnglishText(ScanText id) {
  switch (id) {
    case kTextScanning:
      return "Scanning:";
    case kTextFilesScanned:
      return "Files scanned:";
    case kTextVirusesFound:
      return "Viruses found:";
    case kTextNotScanned:
      return "Could not be scanned:";
    case kTextStop:
      return "Stop";
    case kTextScanningTarget:
      return "Scanning";
    case kTextFinished:
      return "Scan finished.";
    case kTextStopped:
      return "Scan stopped.";
    case kTextStopping:
      return "Stopping...";
    case kTextNoEngine:
      return "The scan engine is not available.";
    case kTextIn:
      return "in";
    case kTextLeftInPlace:
      return "cannot be cleaned: left as it is, a copy is in the quarantine";
    case kTextTitle:
      return "Kov Idle Scan";
    default:
      return "";
  }
}

std::string InstallFolder() {
  char path[MAX_PATH] = {};
  return kov::GetInstallPath("Kov", path, sizeof(path)) ? std::string(path) : std::string();
}

// The common library keeps one service per process; it is started once.
kov::ILanguageService* StartedService() {
  static kov::ILanguageService* service = [] {
    const std::string own = kov::ModuleFolderOf(reinterpret_cast<const void*>(&StartedService));
    static kov::ui::VnCommonPlug plug(own, InstallFolder());
    auto* found = static_cast<kov::ILanguageService*>(
        kov::StepBackObject(plug.GetObject(kov::kLanguageServiceObject, 0)));
    // The language files of the install folder, else those beside this component.
    if (found && !found->Start(0) && !own.empty()) found->SetLanguageFolder((own + "\\LANGUAGE").c_str());
    return found;
  }();
  return service;
}

}  // namespace

ScanTexts::ScanTexts() : service_(StartedService()) {
  if (service_) service_->Refresh();  // the user may have chosen another language since
}

std::wstring ScanTexts::Lookup(unsigned id, const char* english) const {
  if (service_) {
    wchar_t text[512] = {};
    if (service_->GetTextW(kScanTextBlock, id, text, 512) > 0) return text;
  }
  return kov::ToWide(english);
}

std::wstring ScanTexts::Text(ScanText id) const { return Lookup(id, EnglishText(id)); }

std::wstring ScanTexts::EventText(int type) const {
  return Lookup(kTextEventBase + static_cast<unsigned>(type), kov::ScanEventText(type));
}

std::wstring ScanTexts::ReasonText(int reason) const {
  return Lookup(kTextReasonBase + static_cast<unsigned>(reason), kov::NotScannedReasonText(reason));
}

}  // namespace kovpagew
