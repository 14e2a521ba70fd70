// Texts of a module's string table, and the rule every dialog of the suite
// follows when it loads one: the string table's text, replaced by the
// language service's text of the same id when a service is present and has
// one.
#pragma once

#include <windows.h>

#include <string>

#include "kov/language_service.h"

namespace kov::ui {

// The string `id` of `module`'s string table (null: ResourceModule()), of
// any length; empty when the table has no such string.
std::wstring LoadResourceString(UINT id, HINSTANCE module = nullptr);

// The text `id`: the language service's text `id` of `block` when `service`
// is given and has one, else the string table's (as LoadResourceString).
std::wstring LoadText(UINT id, ILanguageService* service, unsigned block, HINSTANCE module = nullptr);

}  // namespace kov::ui
