// The language service (object 10): the numbered texts of one language file
// "<language>.lng" (UTF-8; sections "[Info]" with Name, Id, Code and
// CodePage, and one section per block, "[<block>]", holding "<id>=<text>"
// lines where "\n", "\r" and "\t" stand for a line feed, carriage return and
// tab). One service serves every thread
// of the process: its texts and settings are read and replaced under a lock,
// and the selected block and code page are single values.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "kov/language_service.h"

namespace vncommon {

class LanguageService final : public kov::ILanguageService {
 public:
  int __stdcall Start(int flags) override;
  int __stdcall SetLanguageFolder(const char* folder) override;
  int __stdcall Refresh() override;
  void __stdcall SelectBlock(unsigned block) override { block_.store(block); }
  unsigned __stdcall SelectedBlock() override { return block_.load(); }
  int __stdcall GetTextW(unsigned block, unsigned id, wchar_t* out, int size) override;
  int __stdcall GetTextA(unsigned block, unsigned id, char* out, int size) override;
  int __stdcall GetString(unsigned id, char* out, int size) override;
  int __stdcall TranslateDialog(HWND dialog) override;
  void __stdcall SetCodePage(unsigned code_page) override { code_page_.store(code_page); }
  unsigned __stdcall CodePage() override { return code_page_.load(); }
  unsigned __stdcall DefaultCodePage() override;
  int __stdcall LanguageId() override;
  int __stdcall GetLanguageCode(char* out, int size) override;
  int __stdcall GetHelpFolder(char* out, int size) override;
  int __stdcall GetLanguageName(char* out, int size) override;

  // Parses a language file's text; false when it has no [Info] Name.
  bool Parse(const std::string& utf8);

 private:
  using Lock = std::lock_guard<std::mutex>;

  // The rest run with the lock held.
  bool ParseLocked(const std::string& utf8);
  // The language "Language.ini" chooses ([Language] "Current", default "Chinese").
  static std::string ChosenLanguage();
  std::string Folder() const;
  bool LoadChosen();
  void Clear();

  std::string folder_;  // empty: the default folder
  std::string loaded_;  // the language file's base name as chosen
  std::string name_, code_;
  int language_id_ = -1;
  unsigned default_code_page_ = 0;
  std::atomic<unsigned> code_page_{0};
  std::atomic<unsigned> block_{0};
  std::mutex mutex_;
  std::map<uint64_t, std::wstring> texts_;
};

// The process's one service.
LanguageService& TheLanguageService();

}  // namespace vncommon
