/*
 * Looks for the switch by splitting the line with the shell's own parser.
 */
#include "kov/idle/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

namespace kov {

bool HasScreenSaverSwitch(const wchar_t* command_line) {
  if (!command_line) return false;
  int count = 0;
  LPWSTR* arguments = ::CommandLineToArgvW(command_line, &count);
  if (!arguments) return false;
  bool found = false;
  for (int i = 1; i < count && !found; ++i) {
    const wchar_t* argument = arguments[i];
    // Zero is tested first because wcschr would match an empty argument against the string's
    // terminator.
    found = argument[0] != 0 && std::wcschr(L"-/+\\", argument[0]) != nullptr &&
            _wcsicmp(argument + 1, L"ScreenSaver") == 0;
  }
  ::LocalFree(arguments);
  return found;
}

}  // namespace kov
