// Which block of numbered texts a dialog uses: "Language.ini" in the suite's
// data folder names it per dialog ([Language] "<host>.<dialog>" or
// "<dialog>"); "Language\LangBase.ini" under the host folder holds defaults
// written 1000 higher.
#pragma once

#include <string>

namespace kov::ui {

// The block for `name`, or 0 when neither file names it. `host_folder` ends
// with a backslash.
unsigned LanguageBlock(const std::string& host_folder, const std::string& name);

// The block for a dialog: "<host>.<short name>" (or the short name alone
// when `host` is empty), falling back to the short name.
unsigned DialogLanguageBlock(const std::string& host_folder, const std::string& host,
                             const std::string& short_name);

// [Language] "CodePage" of the data folder's "Language.ini", default 0.
unsigned LanguageCodePage();

}  // namespace kov::ui
