// office_bench.exe <clamd port> [rounds]: times, for a clean 1 MB document,
//   Scan     IOfficeAntiVirus::Scan through COM, as Office calls it: every
//            call builds and tears down environments, libraries and the hub;
//   scan     ScanTargets of the same file through a scan session kept open,
//            the way the command-line scanner scans each file;
// a call that is answered at once (COM and the skip rules), and the same run
// timed from within, step by step (the plug-in's own code linked in here,
// with a record of the time each step took: environments, settings, the
// switched-off check, the middle layer, VnCommon.dll, the hub, VnLog.dll,
// the engine, the summary and the tear-down). Then VNAPPMGR.DLL loaded and
// unloaded alone and one whole run of KovScan.exe for reference. Prints
// medians in milliseconds per call and the ratio Scan / scan.
//
// Both sides must have scanned: an infected copy of the document must make
// Scan answer E_FAIL before and after the timed rounds, and the kept session
// must report every file it was given; otherwise the benchmark fails.
#include <windows.h>
#include <ole2.h>
#include <initguid.h>
#define AVVENDOR
#include <msoav.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "config_store.h"
#include "config_text.h"
#include "document_scan.h"
#include "kov/appmgr.h"
#include "kov/debug_log.h"
#include "kov/program_folder.h"
#include "kov/scan_session.h"
#include "kov/wide_text.h"
#include "kov_test/temp_dir.h"
#include "scan_samples.h"

// The configuration client measured here logs as the plug-in does.
const kov::LogProfile kov::kLogProfile = kov::kVnDocGuardLogProfile;

namespace {

const CLSID kClsid = {0xB3A8E1D7, 0x6C2F, 0x4E95, {0xA0, 0xD4, 0x9F, 0x7B, 0x2C, 0x5E, 0x1A, 0x63}};

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The median of `rounds` calls, in milliseconds: on a machine shared with
// other work the mean follows the slowest calls.
double MillisecondsPerCall(int rounds, const std::function<void()>& work) {
  std::vector<double> spent;
  for (int i = 0; i < rounds; ++i) {
    auto start = std::chrono::steady_clock::now();
    work();
    spent.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return Median(spent);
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
  // The same run timed from within, step by step: the plug-in's own code,
  // linked in here, given the loaded plug-in's module (its folder).
  std::vector<kov::ScanStepTimes> inside;
  HMODULE plugin = GetModuleHandleA("VnDocGuard.dll");
  MSOAVINFO inside_info = {};
  inside_info.cbsize = sizeof(inside_info);
  inside_info.fPath = 1;
  inside_info.u.pwzFullPath = &wide[0];
  HRESULT inside_answer = S_OK;
  double timed_from_within = MillisecondsPerCall(rounds, [&] {
    inside.emplace_back();
    inside_answer = kov::ScanDocument(plugin, &inside_info, &inside.back());
  });
  scanner->Release();
  if (!plugin || inside_answer != S_OK) {
    fprintf(stderr, "office_bench: the run timed from within answered 0x%08lX\n",
            static_cast<unsigned long>(inside_answer));
    return 1;
  }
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
  static const char* const kStepNames[kov::kScanStepCount] = {
      "restart check (RunOnce, NetConfig.ini)",
      "VNAPPMGR.DLL, manager, configuration, environment",
      "settings, log and suite environments",
      "switched-off check (configuration client)",
      "engine handle and scan middle layer",
      "VnCommon.dll: language + virus names",
      "hub connection, \"scan begins\"",
      "VnLog.dll and its log object",
      "engine: virus library tag, ScanStart",
      "engine: ScanTargets",
      "engine: ScanFinish",
      "summary, log release, \"scan ends\", hub closed",
      "tear-down: objects released, libraries unloaded",
  };
  printf("document: 1 MB, clean; %d rounds; Scan answered 0x%08lX, an infected copy E_FAIL\n", rounds,
         static_cast<unsigned long>(answer));
  printf("IOfficeAntiVirus::Scan (set-up + scan + tear-down)  %8.2f ms\n", office);
  printf("ScanTargets alone (session kept open)               %8.2f ms\n", scan_only);
  printf("ratio Scan / ScanTargets                             %8.2f\n", office / scan_only);
  printf("call answered at once (COM, Normal.dot rule)        %8.2f ms\n", answered_at_once);
  printf("the same run timed from within, %8.2f ms a call; medians of its steps:\n", timed_from_within);
  for (int step = 0; step < kov::kScanStepCount; ++step) {
    std::vector<double> times;
    for (const kov::ScanStepTimes& run : inside) times.push_back(run.ms[step]);
    printf("  %-50s%8.2f ms\n", kStepNames[step], Median(times));
  }
  printf("VNAPPMGR.DLL loaded and unloaded alone              %8.2f ms\n", appmgr_library);
  printf("KovScan.exe, one whole process on the same file     %8.2f ms\n", command_line);
  return 0;
}
