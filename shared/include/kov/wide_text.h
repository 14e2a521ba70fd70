// Conversions between UTF-16 and the code pages the suite's interfaces use.
#pragma once

#include <windows.h>

#include <string>

namespace kov {

std::wstring ToWide(const std::string& text, UINT code_page = CP_ACP);
std::string FromWide(const std::wstring& text, UINT code_page = CP_ACP);

}  // namespace kov
