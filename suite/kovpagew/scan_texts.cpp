/*
 * Gives the scan window its wording: Lookup asks the language service for a text by its id and
 * falls back to the English handed in with it. Text, EventText and ReasonText each work out the id
 * and the English and leave the rest to Lookup. The service is found once per process and shared
 * by later ScanTexts objects, so the constructor refreshes it to follow a changed language.
 * Everything builds its list from the same tables and id bases.
 */
#include "scan_texts.h"

#include "kov/appmgr.h"
#include "kov/library_load.h"
#include "kov/paths.h"
#include "kov/plugin_factory.h"
#include "kov/scan_event_text.h"
#include "kov/ui/vncommon_plug.h"
#include "kov/wide_text.h"

namespace kovpagew {
namespace {

// The window's own texts with the English built in for them.
const struct {
  ScanText id;
  const char* english;
} kFixedTexts[] = {
    {kTextScanning, "Scanning:"},
    {kTextFilesScanned, "Files scanned:"},
    {kTextVirusesFound, "Viruses found:"},
    {kTextNotScanned, "Could not be scanned:"},
    {kTextStop, "Stop"},
    {kTextScanningTarget, "Scanning"},
    {kTextFinished, "Scan finished."},
    {kTextStopped, "Scan stopped."},
    {kTextStopping, "Stopping..."},
    {kTextNoEngine, "The scan engine is not available."},
    {kTextIn, "in"},
    {kTextLeftInPlace, "cannot be cleaned: left as it is, a copy is in the quarantine"},
    {kTextTitle, "Kov Idle Scan"},
};

// The scan events and reasons the window shows a word for.
constexpr int kShownEvents[] = {kov::kScanEventVirus,          kov::kScanEventIgnored,
                                kov::kScanEventCleaned,        kov::kScanEventCleanFailed,
                                kov::kScanEventDeleted,        kov::kScanEventDeleteFailed,
                                kov::kScanEventNeedsUnpacking, kov::kScanEventOther,
                                kov::kScanEventNotScanned,     kov::kScanEventBackupFailed};
constexpr int kShownReasons[] = {kov::kNotScannedTooLarge,          kov::kNotScannedEngineError,
                                 kov::kNotScannedTimeout,           kov::kNotScannedUnreadable,
                                 kov::kNotScannedEngineUnreachable, kov::kNotScannedOverLimits};

const char* EnglishText(ScanText id) {
  for (const auto& text : kFixedTexts)
    if (text.id == id) return text.english;
  // Reached by an id without a row in kFixedTexts: a new ScanText needs its row there, or its
  // English is empty and Everything leaves it out.
  return "";
}

std::string InstallFolder() {
  char path[MAX_PATH] = {};
  return kov::GetInstallPath("Kov", path, sizeof(path)) ? std::string(path) : std::string();
}

// The common library keeps one service per process; it is started once.
kov::ILanguageService* StartedService() {
  static kov::ILanguageService* service = [] {
    // The address of a function in this component tells which module it lies in, so this is the
    // component's folder and not that of the running program.
    const std::string own = kov::ModuleFolderOf(reinterpret_cast<const void*>(&StartedService));
    // Static like the service pointer, so the plug is not destroyed when the lambda returns while
    // its object stays in use.
    static kov::ui::VnCommonPlug plug(own, InstallFolder());
    auto* found = static_cast<kov::ILanguageService*>(
        kov::StepBackObject(plug.GetObject(kov::kLanguageServiceObject, 0)));
    // The language files of the install folder, else those beside this component.
    if (found && !found->Start(0) && !own.empty()) found->SetLanguageFolder((own + "\\LANGUAGE").c_str());
    // A null is kept as well: the lambda runs once, so a service not found then is not looked for
    // again in this process.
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
    // A result of zero or less counts as a missing text and falls through to the English.
    if (service_->GetTextW(kScanTextBlock, id, text, 512) > 0) return text;
  }
  return kov::ToWide(english);
}

std::wstring ScanTexts::Text(ScanText id) const { return Lookup(id, EnglishText(id)); }

std::wstring ScanTexts::EventText(int type) const {
  // With the bases 100 and 200, event type 5 is looked up as 105 and reason 5 as 205; an event
  // type of 100 or more would run into the reason ids.
  return Lookup(kTextEventBase + static_cast<unsigned>(type), kov::ScanEventText(type));
}

std::vector<ScanTexts::Entry> ScanTexts::Everything() {
  std::vector<Entry> entries;
  for (const auto& text : kFixedTexts) entries.push_back({text.id, text.english});
  for (int type : kShownEvents)
    entries.push_back({kTextEventBase + static_cast<unsigned>(type), kov::ScanEventText(type)});
  for (int reason : kShownReasons)
    entries.push_back({kTextReasonBase + static_cast<unsigned>(reason), kov::NotScannedReasonText(reason)});
  return entries;
}

std::wstring ScanTexts::ReasonText(int reason) const {
  return Lookup(kTextReasonBase + static_cast<unsigned>(reason), kov::NotScannedReasonText(reason));
}

}  // namespace kovpagew
