// Every window of the suite whole in both languages: every dialog template and
// string table of every shipped binary is walked, and each visible text must
// have its entry in Chinese.lng and in English.lng of the build, in the block
// the binary translates it from. Windows drawn without resources (the idle
// scanner's scan window) are walked through the table of texts they show.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "kov/debug_log.h"
#include "kov/language_service.h"
#include "kov/library_export.h"
#include "kov/library_load.h"
#include "kov/program_folder.h"
#include "kov/wide_text.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"
#include "scan_texts.h"

// The log profile the scan window's text table (kovpagew_core) links against.
const kov::LogProfile kov::kLogProfile = {60000, kov::LogProfile::kNullTextAsEmpty, false};

namespace {

enum class DialogBlocks {
  kPerTemplate,  // the strings in the base block, each template in base + template id
  kShared,       // strings and every template in the base block
};

// The shipped binaries with windows or user-visible strings, and where
// their texts are looked up.
const struct {
  const char* file;
  unsigned base;
  DialogBlocks dialogs;
} kBinaries[] = {
    {"KovPanel.dll", 2800000, DialogBlocks::kPerTemplate},
    {"ListPane.dll", 3200000, DialogBlocks::kPerTemplate},
    {"KOVSTORE.exe", 3300000, DialogBlocks::kPerTemplate},
    {"VnDocGuard.dll", 2300000, DialogBlocks::kShared},
    {"NoteSift.dll", 2200000, DialogBlocks::kPerTemplate},
    {"UiDemo.dll", 4000000, DialogBlocks::kShared},
    // Both dialogs ("UserRule", "UserReplace") are mapped to 3000000.
    {"KovTrust.dll", 3000000, DialogBlocks::kShared},
};

// Whether a text says anything a translation would change: texts without
// letters (numbers, "...", "%d") need no entry.
bool NeedsTranslation(const std::wstring& text) {
  for (wchar_t c : text) {
    if (iswalpha(c) || c > 0x2E7F) return true;  // letters, or CJK and beyond
  }
  return false;
}

struct Text {
  unsigned block;
  unsigned id;
  std::string where;  // for messages
  std::wstring text;
};

// Reads an sz_Or_Ord field at `p`: the string (empty for an ordinal or none).
const WORD* SkipSzOrOrd(const WORD* p, std::wstring* text) {
  if (text) text->clear();
  if (*p == 0x0000) return p + 1;
  if (*p == 0xFFFF) return p + 2;
  const WORD* start = p;
  while (*p) ++p;
  if (text) text->assign(reinterpret_cast<const wchar_t*>(start), static_cast<size_t>(p - start));
  return p + 1;
}

const WORD* AlignDword(const WORD* p) {
  return reinterpret_cast<const WORD*>((reinterpret_cast<UINT_PTR>(p) + 3) & ~static_cast<UINT_PTR>(3));
}

// The caption and the visible control texts of one dialog template.
void ReadDialog(const void* data, unsigned block, const std::string& where, std::vector<Text>* out) {
  const WORD* p = static_cast<const WORD*>(data);
  const bool extended = p[0] == 1 && p[1] == 0xFFFF;
  DWORD style = 0;
  WORD count = 0;
  if (extended) {
    style = *reinterpret_cast<const DWORD*>(p + 6);
    count = p[8];
    p += 13;  // version, signature, help id, ex-style, style, count, x, y, cx, cy
  } else {
    style = *reinterpret_cast<const DWORD*>(p);
    count = p[4];
    p += 9;
  }
  std::wstring caption;
  p = SkipSzOrOrd(p, nullptr);  // menu
  p = SkipSzOrOrd(p, nullptr);  // class
  p = SkipSzOrOrd(p, &caption);
  if (style & (DS_SETFONT | DS_SHELLFONT)) {
    p += extended ? 3 : 1;  // point size (, weight, italic and charset)
    p = SkipSzOrOrd(p, nullptr);
  }
  if (!caption.empty()) out->push_back({block, kov::kCaptionTextId, where + "/caption", caption});
  for (WORD n = 0; n < count; ++n) {
    p = AlignDword(p);
    DWORD item_style = 0;
    DWORD id = 0;
    if (extended) {
      item_style = *reinterpret_cast<const DWORD*>(p + 4);
      id = *reinterpret_cast<const DWORD*>(p + 10);
      p += 12;
    } else {
      item_style = *reinterpret_cast<const DWORD*>(p);
      id = p[8];
      p += 9;
    }
    std::wstring text;
    p = SkipSzOrOrd(p, nullptr);  // class
    p = SkipSzOrOrd(p, &text);
    const WORD extra = *p++;
    p = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(p) + extra);
    if (!(item_style & WS_VISIBLE) || text.empty()) continue;
    // A control without an id of its own (-1) cannot be translated at all.
    out->push_back({block, static_cast<WORD>(id) == 0xFFFF ? 0u : static_cast<unsigned>(id),
                    where + "/" + std::to_string(static_cast<WORD>(id)), text});
  }
}

struct Walk {
  unsigned base;
  DialogBlocks dialogs;
  std::string file;
  std::vector<Text> texts;
};

BOOL CALLBACK OnDialog(HMODULE module, LPCWSTR, LPWSTR name, LONG_PTR context) {
  auto* walk = reinterpret_cast<Walk*>(context);
  if (!IS_INTRESOURCE(name)) return TRUE;
  const unsigned id = static_cast<unsigned>(reinterpret_cast<UINT_PTR>(name));
  HRSRC found = ::FindResourceW(module, name, MAKEINTRESOURCEW(5));  // RT_DIALOG
  HGLOBAL data = found ? ::LoadResource(module, found) : nullptr;
  const void* bytes = data ? ::LockResource(data) : nullptr;
  if (!bytes) return TRUE;
  const unsigned block = walk->dialogs == DialogBlocks::kPerTemplate ? walk->base + id : walk->base;
  ReadDialog(bytes, block, "dialog " + std::to_string(id), &walk->texts);
  return TRUE;
}

BOOL CALLBACK OnStrings(HMODULE module, LPCWSTR, LPWSTR name, LONG_PTR context) {
  auto* walk = reinterpret_cast<Walk*>(context);
  if (!IS_INTRESOURCE(name)) return TRUE;
  const unsigned bundle = static_cast<unsigned>(reinterpret_cast<UINT_PTR>(name));
  HRSRC found = ::FindResourceW(module, name, MAKEINTRESOURCEW(6));  // RT_STRING
  HGLOBAL data = found ? ::LoadResource(module, found) : nullptr;
  const WORD* p = data ? static_cast<const WORD*>(::LockResource(data)) : nullptr;
  if (!p) return TRUE;
  for (unsigned n = 0; n < 16; ++n) {
    const WORD length = *p++;
    if (length) {
      const unsigned id = (bundle - 1) * 16 + n;
      walk->texts.push_back({walk->base, id, "string " + std::to_string(id),
                             std::wstring(reinterpret_cast<const wchar_t*>(p), length)});
    }
    p += length;
  }
  return TRUE;
}

// The language service of the build over the build's language files.
class BuildLanguages {
 public:
  BuildLanguages() {
    library_.Reset(kov::LoadHostLibrary(kov::kVnCommonLibrary));
    auto get = library_ ? kov::GetExport<kov::GetDLLObjectFn>(library_.Get(), "GetDLLObject") : nullptr;
    if (get)
      service_ =
          static_cast<kov::ILanguageService*>(kov::StepBackObject(get(kov::kLanguageServiceObject, 0)));
  }
  ~BuildLanguages() {
    if (service_) service_->SetLanguageFolder("");
  }
  bool Choose(const char* language) {
    kov_test::WriteFileText(product_.DataFile("Language.ini"),
                            std::string("[Language]\r\nCurrent=") + language + "\r\n");
    return service_ && service_->SetLanguageFolder((kov::ProgramFolder() + "\\LANGUAGE").c_str()) == 1;
  }
  bool Has(unsigned block, unsigned id) {
    std::wstring text(kov::kLanguageTextSize, L'\0');
    return service_->GetTextW(block, id, &text[0], kov::kLanguageTextSize) > 0;
  }

 private:
  kov_test::ProductFolders product_{"Kov"};
  kov::ScopedLibrary library_;
  kov::ILanguageService* service_ = nullptr;
};

TEST(LanguageWalk, EveryVisibleTextHasItsEntryInBothLanguages) {
  std::vector<Walk> walks;
  for (const auto& binary : kBinaries) {
    const std::string path = kov::ProgramFolder() + "\\" + binary.file;
    kov::ScopedLibrary module(::LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(module) << binary.file << " is not in the build";
    Walk walk{binary.base, binary.dialogs, binary.file, {}};
    ::EnumResourceNamesW(module.Get(), MAKEINTRESOURCEW(5), OnDialog, reinterpret_cast<LONG_PTR>(&walk));
    ::EnumResourceNamesW(module.Get(), MAKEINTRESOURCEW(6), OnStrings, reinterpret_cast<LONG_PTR>(&walk));
    EXPECT_FALSE(walk.texts.empty()) << binary.file << " shows no texts?";
    walks.push_back(std::move(walk));
  }
  // KovIdle.exe's scan window (KovPageW.dll) keeps its English in the code.
  Walk idle{kovpagew::kScanTextBlock, DialogBlocks::kShared, "KovIdle.exe scan window", {}};
  for (const auto& entry : kovpagew::ScanTexts::Everything())
    idle.texts.push_back(
        {kovpagew::kScanTextBlock, entry.id, "text " + std::to_string(entry.id), kov::ToWide(entry.english)});
  EXPECT_GT(idle.texts.size(), 20u);
  walks.push_back(std::move(idle));

  BuildLanguages languages;
  size_t checked = 0;
  for (const char* language : {"Chinese", "English"}) {
    ASSERT_TRUE(languages.Choose(language)) << language;
    for (const Walk& walk : walks) {
      for (const Text& text : walk.texts) {
        if (!NeedsTranslation(text.text)) continue;
        ++checked;
        EXPECT_TRUE(text.id != 0 && languages.Has(text.block, text.id))
            << language << ".lng lacks " << walk.file << " " << text.where << ": [" << text.block << "] "
            << text.id << "=" << kov::FromWide(text.text, CP_UTF8);
      }
    }
  }
  EXPECT_GT(checked, 100u);
}

}  // namespace
