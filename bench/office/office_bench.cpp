// office_bench.exe <clamd port> [rounds]: times, for a clean 1 MB document,
//   Scan     IOfficeAntiVirus::Scan through COM, as Office calls it: every
//            call builds and tears down environments, libraries and the hub;
//   scan     ScanTargets of the same file through a scan session kept open,
//            the way the command-line scanner scans each file;
// and the pieces of the per-call set-up on their own: the application
// environment with its scan middle layer, VnCommon.dll with the language
// and virus-information services, and the hub connection; then one whole
// run of KovScan.exe for reference. Prints milliseconds per call and the
// ratio Scan / scan.
#include <windows.h>
#include <ole2.h>
#include <initguid.h>
#define AVVENDOR
#include <msoav.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "config_store.h"
#include "config_text.h"
#include "kov/appmgr.h"
#include "kov/hub_client.h"
#include "kov/language_service.h"
#include "kov/plugin_factory.h"
#include "kov/program_folder.h"
#include "kov/scan_session.h"
#include "kov/virus_info.h"
#include "kov/wide_text.h"
#include "kov_test/temp_dir.h"
#include "scan_samples.h"

namespace {

const CLSID kClsid = {0xB3A8E1D7, 0x6C2F, 0x4E95, {0xA0, 0xD4, 0x9F, 0x7B, 0x2C, 0x5E, 0x1A, 0x63}};

double MillisecondsPerCall(int rounds, const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) work();
  std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / rounds;
}

HRESULT CallExport(const char* name) {
  HMODULE library = LoadLibraryA("VnDocGuard.dll");
  auto call = reinterpret_cast<HRESULT(__stdcall*)()>(
      reinterpret_cast<void*>(library ? GetProcAddress(library, name) : nullptr));
  HRESULT result = call ? call() : E_NOTIMPL;
  if (library) FreeLibrary(library);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: office_bench.exe <clamd port> [rounds]\n");
    return 2;
  }
  int port = atoi(argv[1]);
  int rounds = argc > 2 ? atoi(argv[2]) : 20;
  if (rounds < 1) rounds = 1;

  kov_test::ProductFolders product;
  kov_test::TempDir temp;
  kov_test::WriteEngineSettings(product.DataDir(), port, product.DataFile("Quarantine"),
                                product.DataFile("debug.log"));
  kov::ConfigTree tree;
  std::string error;
  kov::ParseConfigText(
      "[1 3]\n3 = text \"Ostrel VnConfig 1\"\n[0xFFFFFFFF 2]\n[0xFFFFFFFF 2 2]\n2 = text \"\"\n"
      "[0xFFFFFFFF 2 3]\n97 = int 0\n[0xFFFFFFFF 2 4]\n2 = text \"\"\n"
      "[0x400E]\n3 = int 1\n9 = int 1\n10 = int 3\n11 = int 3\n109 = int 3\n4 = text \"Office\"\n"
      "[0x4001 2]\n33 = int 1\n",
      &tree, &error);
  if (kov::ConfigStore::Replace(product.DataFile("VnConfig.cfg"), tree) != kov::kCfgOk) {
    fprintf(stderr, "office_bench: cannot write the configuration\n");
    return 2;
  }
  std::string document = temp.File("document.doc");
  std::string bytes(1024 * 1024, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = "the quick brown fox jumps over the lazy dog "[i % 44];
  kov_test::WriteFileText(document, bytes);
  std::wstring wide = kov::ToWide(document);

  CoInitialize(nullptr);
  if (CallExport("DllRegisterServer") != S_OK) {
    fprintf(stderr, "office_bench: VnDocGuard.dll does not register\n");
    return 2;
  }
  IOfficeAntiVirus* scanner = nullptr;
  if (FAILED(CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOfficeAntiVirus,
                              reinterpret_cast<void**>(&scanner)))) {
    fprintf(stderr, "office_bench: the plug-in cannot be created\n");
    return 2;
  }
  HRESULT answer = S_OK;
  double office = MillisecondsPerCall(rounds, [&] {
    MSOAVINFO info = {};
    info.cbsize = sizeof(info);
    info.fPath = 1;
    info.u.pwzFullPath = &wide[0];
    answer = scanner->Scan(&info);
  });
  scanner->Release();

  kov::ScanSession session;
  kov::IVNScanMiddle* middle = session.Open(nullptr, product.DataFile("VnConfig.cfg"), 0x400E, nullptr);
  if (!middle || !middle->ScanStart(0, kov::kVirusLibraryTag, 0)) {
    fprintf(stderr, "office_bench: no scan middle layer\n");
    return 2;
  }
  kov::VNScanTarget target = {1, 1, static_cast<uint32_t>((wide.size() + 1) * sizeof(wchar_t)), wide.c_str()};
  double scan_only = MillisecondsPerCall(rounds, [&] { middle->ScanTargets(&target, 1); });
  middle->ScanFinish();
  session.Close();

  double environment = MillisecondsPerCall(rounds, [&] {
    kov::ScanSession again;
    again.Open(nullptr, product.DataFile("VnConfig.cfg"), 0x400E, nullptr);
  });
  double common = MillisecondsPerCall(rounds, [&] {
    kov::ScopedLibrary library(LoadLibraryA((kov::ProgramFolder() + "\\vncommon.dll").c_str()));
    auto get = reinterpret_cast<kov::GetDLLObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(library.Get(), "GetDLLObject")));
    auto release = reinterpret_cast<kov::ReleaseDLLObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(library.Get(), "ReleaseDLLObject")));
    if (!get) return;
    auto* language =
        static_cast<kov::ILanguageService*>(kov::StepBackObject(get(kov::kLanguageServiceObject, 0)));
    if (language) language->SetLanguageFolder((kov::ProgramFolder() + "\\LANGUAGE\\").c_str());
    void* handed_out = get(kov::kVnCommonVirusInfo, 0);
    auto* info = static_cast<kov::IVirusInfo*>(kov::StepBackObject(handed_out));
    if (info) info->InitEnv(nullptr);
    if (info && release) release(kov::kVnCommonVirusInfo, info);
  });
  double hub = MillisecondsPerCall(rounds, [&] {
    kov::HubClient client;
    client.Open(kov::ProgramFolder().c_str(), "vndocguard", nullptr);
  });

  // One whole run of the command-line scanner on the same file.
  std::string command = "\"" + kov::ProgramFolder() + "\\KovScan.exe\" \"" + document + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION process = {};
  double command_line = MillisecondsPerCall(1, [&] {
    if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process)) {
      WaitForSingleObject(process.hProcess, INFINITE);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
  });

  CallExport("DllUnregisterServer");
  CoUninitialize();
  printf("document: 1 MB, clean; %d rounds; Scan answered 0x%08lX\n", rounds,
         static_cast<unsigned long>(answer));
  printf("IOfficeAntiVirus::Scan (set-up + scan + tear-down)  %8.2f ms\n", office);
  printf("ScanTargets alone (session kept open)               %8.2f ms\n", scan_only);
  printf("ratio Scan / ScanTargets                             %8.2f\n", office / scan_only);
  printf("per-call set-up, %8.2f ms, of which:\n", office - scan_only);
  printf("  application environments + scan middle layer     %8.2f ms\n", environment);
  printf("  VnCommon.dll: language + virus names (InitEnv)    %8.2f ms\n", common);
  printf("  hub connection (CommHub.dll)                      %8.2f ms\n", hub);
  printf("KovScan.exe, one whole process on the same file     %8.2f ms\n", command_line);
  return 0;
}
