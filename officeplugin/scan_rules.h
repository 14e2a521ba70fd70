// The plug-in's decisions that depend only on texts and numbers: which
// documents and Office instances are scanned, how a scanned object's path is
// split for the log, and what Scan answers for the last result.
#pragma once

#include <windows.h>

#include <string>

namespace kov {

// False for a path without a backslash and for the template "Normal.dot"
// (any letter case), which are never scanned.
bool IsScannableDocument(const wchar_t* full_path);

// True when a "-" or "/" in `command_line` is followed by "Embedding" (any
// case) up to the end of the line: an embedded Office instance.
bool IsEmbeddedInstance(const std::string& command_line);

// The folder and file name of a scanned object for the log records. The part
// before the first ">>" decides where the last backslash is; the file name
// keeps any ">>" section.
void SplitObjectPath(const std::string& object, std::string* folder, std::string* file_name);

// Scan's answer for the last reported result kind: S_OK for 0, S_FALSE for
// 3 or 5 (virus removed), E_FAIL for any other.
HRESULT ScanResultOfKind(unsigned kind);

// Whether `text` (a "|"-separated list of switched-off programs) names
// Office: both upper-cased, "OFFICE" anywhere in it.
bool NamesOffice(const std::string& text);

}  // namespace kov
