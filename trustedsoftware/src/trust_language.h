// The library-wide language service: object 10 of the common plug-in library,
// asked for by every Init of the catalogue and by ShowDialog. Texts the
// library looks up outside a dialog (kind names) go through it.
#pragma once

#include <windows.h>

#include <string>

#include "kov/language_service.h"

namespace kov::trust {

constexpr unsigned kTrustTextBlock = 3000000;      // the library's texts and kind names
constexpr unsigned kTrustSoftwareBlock = 2900000;  // while the software lists are read

// The service, or null when the common plug-in library or its object is missing.
ILanguageService* LibraryLanguage();
// Asks the common plug-in library again: keeps and starts the service and
// selects kTrustTextBlock, or clears the library-wide service.
ILanguageService* LoadLibraryLanguage();
// Selects `block` when a service is present.
void SelectLibraryBlock(unsigned block);
// The string `id` of `module`'s table, replaced by the service's text of the
// selected block when it has one; in the ANSI code page.
std::string LibraryText(UINT id, HINSTANCE module);

}  // namespace kov::trust
