// The texts of the scan window in the user's language: block 8100000 of the
// common library's language service, with the English texts built in for a
// missing service or text.
#pragma once

#include <string>
#include <vector>

#include "kov/language_service.h"

namespace kovpagew {

enum ScanText : unsigned {
  kTextScanning = 1,        // "Scanning:"
  kTextFilesScanned = 2,    // "Files scanned:"
  kTextVirusesFound = 3,    // "Viruses found:"
  kTextNotScanned = 4,      // "Could not be scanned:"
  kTextStop = 5,            // the Stop button
  kTextScanningTarget = 6,  // "Scanning" followed by a target
  kTextFinished = 7,        // "Scan finished."
  kTextStopped = 8,         // "Scan stopped."
  kTextStopping = 9,        // "Stopping..."
  kTextNoEngine = 10,       // "The scan engine is not available."
  kTextIn = 12,             // between a virus name and its file
  kTextLeftInPlace = 13,    // cleaning failed, the file was left as it is
  kTextTitle = 1000,        // the window's title
  kTextEventBase = 100,     // + a scan event type (kov/appmgr.h)
  kTextReasonBase = 200,    // + a reason of kScanEventNotScanned
};

constexpr unsigned kScanTextBlock = 8100000;

class ScanTexts {
 public:
  // Finds the language service of the common library beside this component
  // or in the suite's install folder; without it the English texts are used.
  ScanTexts();
  // With a service of the caller's (null: English only).
  explicit ScanTexts(kov::ILanguageService* service) : service_(service) {}

  std::wstring Text(ScanText id) const;
  // The word for a scan event type, and the reason an object was not scanned.
  std::wstring EventText(int type) const;
  std::wstring ReasonText(int reason) const;

  // Every text the window can show: its id in kScanTextBlock and the English
  // built in for it (the language files must have them all).
  struct Entry {
    unsigned id;
    std::string english;
  };
  static std::vector<Entry> Everything();

 private:
  std::wstring Lookup(unsigned id, const char* english) const;

  kov::ILanguageService* service_ = nullptr;
};

}  // namespace kovpagew
