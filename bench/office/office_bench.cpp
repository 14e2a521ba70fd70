// office_bench.exe <clamd port> [rounds]: times, for a clean 1 MB document,
//   Scan     IOfficeAntiVirus::Scan through COM, as Office calls it: every
//            call builds and tears down environments, libraries and the hub;
//   scan     ScanTargets of the same file through a scan session kept open,
//            the way the command-line scanner scans each file;
// and the steps of the per-call set-up on their own, in the order Scan takes
// them: a call that is answered at once (COM and the skip rules), the
// configuration manager loaded and unloaded, the application environments
// with their settings and the scan middle layer, the switched-off check's
// configuration client, VnCommon.dll with the language and virus-information
// services, the hub connection, the log library; what is left of Scan's time
// is printed as not accounted for. Then one whole run of KovScan.exe for
// reference. Prints milliseconds per call and the ratio Scan / scan.
//
// Both sides must have scanned: an infected copy of the document must make
// Scan answer E_FAIL before and after the timed rounds, and the kept session
// must report every file it was given; otherwise the benchmark fails.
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
#include "kov/debug_log.h"
#include "kov/hub_client.h"
#include "kov/language_service.h"
#include "kov/plugin_factory.h"
#include "kov/program_folder.h"
#include "kov/scan_session.h"
#include "kov/vn_config_base.h"
#include "kov/vnlog.h"
#include "kov/virus_info.h"
#include "kov/wide_text.h"
#include "kov_test/temp_dir.h"
#include "scan_samples.h"

// The configuration client measured here logs as the plug-in does.
const kov::LogProfile kov::kLogProfile = kov::kVnDocGuardLogProfile;

namespace {

const CLSID kClsid = {0xB3A8E1D7, 0x6C2F, 0x4E95, {0xA0, 0xD4, 0x9F, 0x7B, 0x2C, 0x5E, 0x1A, 0x63}};

double MillisecondsPerCall(int rounds, const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) work();
  std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / rounds;
}

// Counts the files the kept session reports.
class CountingCallback : public kov::IVNScanCallback {
 public:
  int __stdcall OnScanFile(kov::VNScanEvent* event) override {
    if (event && event->object && event->object[0]) ++files;
    return 0;
  }
  int __stdcall OnVirusFound(kov::VNScanEvent*) override { return kov::kReactIgnore; }
  int __stdcall OnScanResult(kov::VNScanEvent*) override { return 0; }
  int __stdcall OnReserved4(kov::VNScanEvent*) override { return 0; }
  int __stdcall OnBackupFailed(kov::VNScanEvent*) override { return 0; }
  int __stdcall OnReserved6(kov::VNScanEvent*) override { return 0; }
  int __stdcall OnReserved7(kov::VNScanEvent*) override { return 0; }
  int __stdcall OnReserved8(kov::VNScanEvent*) override { return 0; }
  void __stdcall Destroy() override {}
  int files = 0;
};

HRESULT ScanPath(IOfficeAntiVirus* scanner, std::wstring path) {
  MSOAVINFO info = {};
  info.cbsize = sizeof(info);
  info.fPath = 1;
  info.u.pwzFullPath = &path[0];
  return scanner->Scan(&info);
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
  std::string infected = temp.File("infected.doc");
  kov_test::WriteFileText(infected, kov_test::EicarBytes());
  std::wstring infected_wide = kov::ToWide(infected);
  if (ScanPath(scanner, infected_wide) != E_FAIL) {
    fprintf(stderr, "office_bench: Scan does not scan (an infected document was not reported)\n");
    return 1;
  }
  HRESULT answer = S_OK;
  double office = MillisecondsPerCall(rounds, [&] { answer = ScanPath(scanner, wide); });
  bool still_scans = ScanPath(scanner, infected_wide) == E_FAIL;
  std::wstring template_path = kov::ToWide(temp.File("Normal.dot"));
  double answered_at_once = MillisecondsPerCall(rounds, [&] { ScanPath(scanner, template_path); });
  scanner->Release();
  if (answer != S_OK || !still_scans) {
    fprintf(stderr, "office_bench: Scan answered 0x%08lX for the clean document; infected one %s\n",
            static_cast<unsigned long>(answer), still_scans ? "reported" : "NOT reported");
    return 1;
  }

  kov::ScanSession session;
  kov::IVNScanMiddle* middle = session.Open(nullptr, product.DataFile("VnConfig.cfg"), 0x400E, nullptr);
  CountingCallback counted;
  if (!middle || !middle->ScanStart(0, kov::kVirusLibraryTag, 0) || !middle->SetScanCallback(&counted)) {
    fprintf(stderr, "office_bench: no scan middle layer\n");
    return 2;
  }
  kov::VNScanTarget target = {1, 1, static_cast<uint32_t>((wide.size() + 1) * sizeof(wchar_t)), wide.c_str()};
  double scan_only = MillisecondsPerCall(rounds, [&] { middle->ScanTargets(&target, 1); });
  middle->ScanFinish();
  session.Close();
  if (counted.files != rounds) {
    fprintf(stderr, "office_bench: the kept session scanned %d of %d files\n", counted.files, rounds);
    return 1;
  }

  std::string appmgr_path = kov::ProgramFolder() + "\\VNAPPMGR.DLL";
  double appmgr_library =
      MillisecondsPerCall(rounds, [&] { kov::ScopedLibrary library(LoadLibraryA(appmgr_path.c_str())); });
  double environment = MillisecondsPerCall(rounds, [&] {
    kov::ScanSession again;
    again.Open(kov::ProgramFolder().c_str(), product.DataFile("VnConfig.cfg"), 0x400E, nullptr);
  });
  double switch_check = MillisecondsPerCall(rounds, [&] {
    kov::CVnConfigBase client(kov::ProgramFolder().c_str());
    const uint32_t descriptor[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x4013};
    client.InitializeVnConfig(0x4013, descriptor, nullptr);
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
    if (language) {
      language->SetLanguageFolder((kov::ProgramFolder() + "\\LANGUAGE\\").c_str());
      language->SelectBlock(2300000);
    }
    void* handed_out = get(kov::kVnCommonVirusInfo, 0);
    auto* info = static_cast<kov::IVirusInfo*>(kov::StepBackObject(handed_out));
    if (info) info->InitEnv(nullptr);
    if (info && release) release(kov::kVnCommonVirusInfo, info);
  });
  double hub = MillisecondsPerCall(rounds, [&] {
    kov::HubClient client;
    client.Open(kov::ProgramFolder().c_str(), "vndocguard", nullptr);
  });
  double log_library = MillisecondsPerCall(rounds, [&] {
    kov::ScopedLibrary library(LoadLibraryA((kov::ProgramFolder() + "\\VnLog.dll").c_str()));
    auto query = reinterpret_cast<kov::QueryLogObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(library.Get(), "QueryModuleObj")));
    auto release = reinterpret_cast<kov::ReleaseLogObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(library.Get(), "ReleaseObj")));
    kov::IVnLog* log = query ? query() : nullptr;
    if (log && release) release(log, log);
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
  double steps = answered_at_once + environment + switch_check + common + hub + log_library;
  printf("document: 1 MB, clean; %d rounds; Scan answered 0x%08lX, an infected copy E_FAIL\n", rounds,
         static_cast<unsigned long>(answer));
  printf("IOfficeAntiVirus::Scan (set-up + scan + tear-down)  %8.2f ms\n", office);
  printf("ScanTargets alone (session kept open)               %8.2f ms\n", scan_only);
  printf("ratio Scan / ScanTargets                             %8.2f\n", office / scan_only);
  printf("per-call set-up, %8.2f ms, of which:\n", office - scan_only);
  printf("  call answered at once (COM, Normal.dot rule)      %8.2f ms\n", answered_at_once);
  printf("  application environment + middle layer           %8.2f ms\n", environment);
  printf("    of which VNAPPMGR.DLL loaded and unloaded        %8.2f ms\n", appmgr_library);
  printf("  switched-off check (configuration client)         %8.2f ms\n", switch_check);
  printf("  VnCommon.dll: language + virus names (InitEnv)    %8.2f ms\n", common);
  printf("  hub connection (CommHub.dll)                      %8.2f ms\n", hub);
  printf("  VnLog.dll and its log object                      %8.2f ms\n", log_library);
  printf("  not accounted for                                 %8.2f ms\n", office - scan_only - steps);
  printf("KovScan.exe, one whole process on the same file     %8.2f ms\n", command_line);
  return 0;
}
