/*
 * Finds the number of the language block that holds a module's texts. The user's Language.ini is
 * asked first, then LangBase.ini under the host folder; 0 means neither names the module.
 */
#include "kov/ui/language_block.h"

#include <windows.h>

#include "kov/paths.h"

namespace kov::ui {
namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  int length = ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], length);
  // The length counted the terminator: "abc" reports 4 and is cut back to 3.
  wide.resize(static_cast<size_t>(length) - 1);
  return wide;
}

std::string LanguageIni() {
  char data[MAX_PATH] = {};
  GetDataPath(sizeof(data), "Kov", data);
  return std::string(data) + "Language.ini";
}

}  // namespace

unsigned LanguageBlock(const std::string& host_folder, const std::string& name) {
  // Wide profile calls: names may be Chinese.
  unsigned block = ::GetPrivateProfileIntW(L"Language", Wide(name).c_str(), 0, Wide(LanguageIni()).c_str());
  if (block != 0) return block;
  unsigned base = ::GetPrivateProfileIntW(L"Language", Wide(name).c_str(), 0,
                                          Wide(host_folder + "Language\\LangBase.ini").c_str());
  // Numbers in LangBase.ini are stored 1000 higher than the block they mean, so 1005 gives block
  // 5.
  return base != 0 ? base - 1000 : 0;
}

unsigned DialogLanguageBlock(const std::string& host_folder, const std::string& host,
                             const std::string& short_name) {
  // With host "Main" and short name "Panel", "Main.Panel" is tried first, so a host can have its
  // own texts, then plain "Panel".
  const std::string full = host.empty() ? short_name : host + "." + short_name;
  unsigned block = LanguageBlock(host_folder, full);
  if (block == 0) block = LanguageBlock(host_folder, short_name);
  return block;
}

unsigned LanguageCodePage() {
  return ::GetPrivateProfileIntA("Language", "CodePage", 0, LanguageIni().c_str());
}

}  // namespace kov::ui
