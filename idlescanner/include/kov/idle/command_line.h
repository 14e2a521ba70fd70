// The idle scanner's command line: it runs only when started with the
// screen-saver switch ("-ScreenSaver", also with "/", "+" or "\" in front,
// in any case).
#pragma once

namespace kov {

// Splits `command_line` by the usual Windows rules (the program name first)
// and answers whether some argument is the screen-saver switch.
bool HasScreenSaverSwitch(const wchar_t* command_line);

}  // namespace kov
