// OfficeScanHost.exe: behaves like an Office program opening documents. It
// lists the classes of CATID_MSOfficeAntiVirus through ICatInformation,
// creates each with CoCreateInstance and calls IOfficeAntiVirus::Scan for
// every document named on the command line, printing each answer.
//
//   OfficeScanHost.exe [/window] [/embedded] document...
//
// /window gives the scanners a window of the host (MSOAVINFO hwnd);
// /embedded starts the host again with "/Embedding" at the end of its
// command line, as Office runs when another program embeds a document.
// Exit code: 0 every answer S_OK, 1 some scanner found a virus (S_FALSE or
// an error answer), 2 no scanner or bad arguments.
#include <windows.h>
#include <ole2.h>
#include <comcat.h>
#include <initguid.h>
#define AVVENDOR
#include <msoav.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kov/wide_text.h"

namespace {

const char* AnswerText(HRESULT answer) {
  if (answer == S_OK) return "S_OK (clean or not scanned)";
  if (answer == S_FALSE) return "S_FALSE (virus removed)";
  if (answer == E_FAIL) return "E_FAIL (virus found, not removed)";
  return "other";
}

std::vector<CLSID> ScannerClasses() {
  std::vector<CLSID> classes;
  ICatInformation* categories = nullptr;
  if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                              IID_ICatInformation, reinterpret_cast<void**>(&categories))))
    return classes;
  CATID wanted = CATID_MSOfficeAntiVirus;
  IEnumCLSID* found = nullptr;
  if (SUCCEEDED(categories->EnumClassesOfCategories(1, &wanted, static_cast<ULONG>(-1), nullptr, &found))) {
    CLSID clsid;
    while (found->Next(1, &clsid, nullptr) == S_OK) classes.push_back(clsid);
    found->Release();
  }
  categories->Release();
  return classes;
}

std::string ClassText(const CLSID& clsid) {
  wchar_t text[64] = {};
  StringFromGUID2(clsid, text, 64);
  std::string result = kov::FromWide(text);
  LPOLESTR prog_id = nullptr;
  if (SUCCEEDED(ProgIDFromCLSID(clsid, &prog_id))) {
    result += " " + kov::FromWide(prog_id);
    CoTaskMemFree(prog_id);
  }
  return result;
}

// Runs this program again with the same documents and "/Embedding" last.
int RunEmbedded(const std::vector<std::wstring>& documents) {
  wchar_t program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(program) + L"\"";
  for (const std::wstring& document : documents) command += L" \"" + document + L"\"";
  command += L" /Embedding";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(program, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    fprintf(stderr, "OfficeScanHost: cannot start the embedded instance (error %lu)\n", GetLastError());
    return 2;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 2;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> documents;
  bool with_window = false, embedded = false;
  for (int i = 1; i < argc; ++i) {
    std::wstring arg = argv[i];
    if (_wcsicmp(arg.c_str(), L"/window") == 0) {
      with_window = true;
    } else if (_wcsicmp(arg.c_str(), L"/embedded") == 0) {
      embedded = true;
    } else if (_wcsicmp(arg.c_str(), L"/Embedding") == 0) {
      // our own command line as an embedded instance; the scanner reads it
    } else {
      documents.push_back(arg);
    }
  }
  if (documents.empty()) {
    fprintf(stderr, "usage: OfficeScanHost.exe [/window] [/embedded] document...\n");
    return 2;
  }
  if (embedded) return RunEmbedded(documents);
  setvbuf(stdout, nullptr, _IONBF, 0);
  printf("command line: %s\n", GetCommandLineA());

  if (FAILED(CoInitialize(nullptr))) return 2;
  std::vector<CLSID> classes = ScannerClasses();
  printf("%u anti-virus scanner(s) registered in CATID_MSOfficeAntiVirus\n",
         static_cast<unsigned>(classes.size()));
  HWND window = nullptr;
  if (with_window)
    window = CreateWindowExW(0, L"STATIC", L"Office scan host", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                             nullptr, nullptr, nullptr);
  int exit_code = classes.empty() ? 2 : 0;
  for (const CLSID& clsid : classes) {
    IOfficeAntiVirus* scanner = nullptr;
    HRESULT created = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOfficeAntiVirus,
                                       reinterpret_cast<void**>(&scanner));
    if (FAILED(created)) {
      printf("%s: cannot be created (0x%08lX)\n", ClassText(clsid).c_str(),
             static_cast<unsigned long>(created));
      exit_code = 2;
      continue;
    }
    for (std::wstring& document : documents) {
      MSOAVINFO info = {};
      info.cbsize = sizeof(info);
      info.fPath = 1;
      info.hwnd = window;
      info.u.pwzFullPath = &document[0];
      info.pwzHostName = const_cast<wchar_t*>(L"Microsoft Word");
      HRESULT answer = scanner->Scan(&info);
      printf("%s: %s: 0x%08lX %s\n", ClassText(clsid).c_str(), kov::FromWide(document).c_str(),
             static_cast<unsigned long>(answer), AnswerText(answer));
      if (answer != S_OK && exit_code == 0) exit_code = 1;
    }
    scanner->Release();
  }
  if (window) DestroyWindow(window);
  CoUninitialize();
  return exit_code;
}
