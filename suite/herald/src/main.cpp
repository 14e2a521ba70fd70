// Herald.exe <hand-off file>: shows the files a crashed program of the suite
// left behind, as its hand-off file names them, and logs what it read.
// Herald.exe -close closes every alert window that is open (exit code: how many).
#include <windows.h>

#include <string>

#include "alert_window.h"
#include "handoff_file.h"
#include "kov/debug_log.h"
#include "kov/ui/language_part.h"
#include "kov/wide_text.h"

const kov::LogProfile kov::kLogProfile = {60000, kov::LogProfile::kNullTextAsEmpty, true};

namespace {

// The command line after the program's own name, without surrounding quotes.
std::wstring ArgumentText() {
  const wchar_t* text = ::GetCommandLineW();
  if (*text == L'"') {
    ++text;
    while (*text != L'\0' && *text != L'"') ++text;
    if (*text == L'"') ++text;
  } else {
    while (*text != L'\0' && *text != L' ' && *text != L'\t') ++text;
  }
  while (*text == L' ' || *text == L'\t') ++text;
  std::wstring argument = text;
  while (!argument.empty() && (argument.back() == L' ' || argument.back() == L'\t')) argument.pop_back();
  if (argument.size() >= 2 && argument.front() == L'"' && argument.back() == L'"')
    argument = argument.substr(1, argument.size() - 2);
  return argument;
}

unsigned long long FileSize(const std::wstring& file) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (!::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  const std::wstring path = ArgumentText();
  if (path == L"-close") {
    int closed = 0;
    for (HWND alert = nullptr;
         (alert = ::FindWindowExW(nullptr, alert, kov::AlertWindow::kClassName, nullptr));) {
      ::PostMessageW(alert, WM_CLOSE, 0, 0);
      ++closed;
    }
    return closed;
  }
  kov::HandoffFile handoff;
  if (path.empty() || !kov::ReadHandoffFile(path, &handoff)) {
    kov::LogPrintLevel(kov::kLogAlert, "Herald.exe cannot read the hand-off file \"%s\"",
                       kov::FromWide(path).c_str());
    return 1;
  }
  kov::LogPrint(
      "Herald.exe read %s: title %s, content %s, key %s, type %d, read-only %d, %d file(s), report "
      "address %s",
      kov::FromWide(path).c_str(), kov::FromWide(handoff.title).c_str(),
      kov::FromWide(handoff.content).c_str(), kov::FromWide(handoff.key).c_str(), handoff.type,
      handoff.read_only, static_cast<int>(handoff.files.size()), kov::FromWide(handoff.report_url).c_str());
  for (size_t n = 0; n < handoff.files.size(); ++n)
    kov::LogPrint("Herald.exe file %d: %s (%llu bytes)", static_cast<int>(n + 1),
                  kov::FromWide(handoff.files[n]).c_str(), FileSize(handoff.files[n]));

  kov::ui::LanguagePart language;  // the suite's language, from beside this program
  language.Load();
  kov::AlertWindow window(handoff, language.Service());
  if (!window.Create(instance, show)) {
    kov::LogPrintLevel(kov::kLogAlert, "Herald.exe cannot create its window (%lu)",
                       static_cast<unsigned long>(::GetLastError()));
    return 1;
  }
  return window.Run();
}
