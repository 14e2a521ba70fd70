// The language service: object 10 of the common plug-in library
// "VnCommon.dll" (GetDLLObject(10, 0), stepped back one pointer). It holds the
// numbered texts of the language chosen in the data folder's "Language.ini"
// ([Language] "Current", default "Chinese"), read from "<name>.lng" in its
// language folder (default: the install folder's "LANGUAGE\"). Texts are
// numbered by block and id; a dialog selects its block and asks by id.
// Operations keep this order.
#pragma once

#include "kov/plugin_factory.h"

#include <windows.h>

namespace kov {

class ILanguageService {
 public:
  // Reads the chosen language. 1 when a language file was loaded, else 0
  // (every lookup then finds nothing).
  virtual int __stdcall Start(int flags) = 0;
  // The folder of the language files (with or without trailing backslash);
  // reloads from there. 1 when a language file was loaded.
  virtual int __stdcall SetLanguageFolder(const char* folder) = 0;
  // Reloads when "Language.ini" now names another language. 1 when it did.
  virtual int __stdcall Refresh() = 0;
  virtual void __stdcall SelectBlock(unsigned block) = 0;
  virtual unsigned __stdcall SelectedBlock() = 0;
  // The text `id` of `block`: its length in characters, 0 when there is none
  // (out is then empty). Wide and in the service's code page.
  virtual int __stdcall GetTextW(unsigned block, unsigned id, wchar_t* out, int size) = 0;
  virtual int __stdcall GetTextA(unsigned block, unsigned id, char* out, int size) = 0;
  // The same in the selected block.
  virtual int __stdcall GetString(unsigned id, char* out, int size) = 0;
  // Replaces the text of every child with a non-zero id by the selected
  // block's text of that id, and the caption by the text 1000. Returns the
  // number of texts set.
  virtual int __stdcall TranslateDialog(HWND dialog) = 0;
  // The code page of the ANSI texts (0: the system's).
  virtual void __stdcall SetCodePage(unsigned code_page) = 0;
  virtual unsigned __stdcall CodePage() = 0;
  // The code page the language file asks for.
  virtual unsigned __stdcall DefaultCodePage() = 0;
  // The language's Windows language id, or -1 without a language.
  virtual int __stdcall LanguageId() = 0;
  // The language's short code ("chs", "enu"): length, 0 without a language.
  virtual int __stdcall GetLanguageCode(char* out, int size) = 0;
  // The folder of the help files, with trailing backslash: length.
  virtual int __stdcall GetHelpFolder(char* out, int size) = 0;
  // The loaded language's name ("Chinese", "English"): length.
  virtual int __stdcall GetLanguageName(char* out, int size) = 0;
};

constexpr int kLanguageServiceObject = 10;
constexpr unsigned kCaptionTextId = 1000;  // a dialog's caption is text block + 1000
// The room a caller gives for one text, its end included: the longest text a
// language file may hold (longer ones are not found).
constexpr int kLanguageTextSize = 4096;

}  // namespace kov
