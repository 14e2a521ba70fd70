// scan_bench.exe <clamd port> <folder> [connections]: reads every file of the folder once
// (bare read), then scans the folder through the scan middle layer over clamd
// (ScanTargets, viruses left alone) and prints one line each:
//   read <files> files <bytes> bytes <seconds> s
//   scan <files> files <viruses> viruses <seconds> s
// bench/scan/run.sh runs it beside clamdscan --stream over the same files.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config_store.h"
#include "kov/appmgr.h"
#include "kov/scan_session.h"
#include "kov/wide_text.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"
#include "scan_samples.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Reads every file under `folder` (recursively) in 64 KiB pieces.
void ReadAll(const std::wstring& folder, uint64_t* files, uint64_t* bytes) {
  WIN32_FIND_DATAW found;
  // The search handle stays open while subfolders are read, so a deep tree holds one handle and
  // one buffer per level. A folder that cannot be listed adds nothing to either count.
  kov::ScopedFind find(FindFirstFileW((folder + L"\\*").c_str(), &found));
  if (!find) return;
  std::vector<char> buffer(64 * 1024);
  do {
    std::wstring name = found.cFileName;
    // Without this skip the recursion would re-enter the same folder or climb to its parent.
    if (name == L"." || name == L"..") continue;
    std::wstring path = folder + L"\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      ReadAll(path, files, bytes);
      continue;
    }
    kov::ScopedFile file(
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    // A file that cannot be opened, for example because another process holds it open for writing,
    // is left out of both counts.
    if (!file) continue;
    DWORD got = 0;
    // At the end of a file ReadFile succeeds with zero bytes, so both the result and the count are
    // tested. A failing read also ends the loop, and the file still counts with the bytes read so
    // far.
    while (ReadFile(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got)
      *bytes += got;
    ++*files;
  } while (FindNextFileW(find.Get(), &found));
}

class CountingCallback : public kov::IVNScanCallback {
 public:
  int files = 0, viruses = 0;
  int __stdcall OnScanFile(kov::VNScanEvent*) override { return ++files, 0; }
  // The comma operator counts first and then returns the reaction that leaves the file alone.
  int __stdcall OnVirusFound(kov::VNScanEvent*) override { return ++viruses, kov::kReactIgnore; }
  int __stdcall OnScanResult(kov::VNScanEvent*) override { return 0; }
  int __stdcall OnReserved4(kov::VNScanEvent*) override { return 0; }
  int __stdcall OnBackupFailed(kov::VNScanEvent*) override { return kov::kReactIgnore; }
  int __stdcall OnReserved6(kov::VNScanEvent*) override { return 0; }
  int __stdcall OnReserved7(kov::VNScanEvent*) override { return 0; }
  int __stdcall OnReserved8(kov::VNScanEvent*) override { return 1; }
  // Nothing to free: main keeps this object on its stack.
  void __stdcall Destroy() override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    fprintf(stderr, "usage: scan_bench.exe <clamd port> <folder> [connections]\n");
    return 2;
  }
  const std::wstring folder = kov::ToWide(argv[2]);
  kov_test::ProductFolders product;
  kov_test::WriteEngineSettings(product.DataDir(), atoi(argv[1]), product.DataFile("Quarantine"),
                                product.DataFile("debug.log"));
  if (argc == 4) {  // files sent to clamd at once (KovEngine.ini "Connections")
    std::string ini = kov_test::ReadFileText(product.DataFile("KovEngine.ini"));
    // The setting is appended to the text just written, so this has to follow WriteEngineSettings
    // and come before the session is opened.
    kov_test::WriteFileText(product.DataFile("KovEngine.ini"), ini + "Connections=" + argv[3] + "\r\n");
  }
  if (kov::ConfigStore::Replace(product.DataFile("VnConfig.cfg"), kov::ConfigTree()) != kov::kCfgOk) return 2;

  uint64_t files = 0, bytes = 0;
  auto start = std::chrono::steady_clock::now();
  // This pass also brings the files into the system's file cache, so the scan after it measures
  // less disk time.
  ReadAll(folder, &files, &bytes);
  printf("read %llu files %llu bytes %.3f s\n", static_cast<unsigned long long>(files),
         static_cast<unsigned long long>(bytes), Seconds(start));

  kov::ScanSession session;
  std::string why;
  kov::IVNScanMiddle* middle = session.Open(nullptr, product.DataFile("VnConfig.cfg"), 0x4001, &why);
  if (!middle || !middle->ScanStart(0, kov::kVirusLibraryTag, 0)) {
    fprintf(stderr, "scan_bench: no scan engine (%s)\n", why.c_str());
    return 2;
  }
  CountingCallback callback;
  middle->SetScanCallback(&callback);
  // The size is in bytes and includes the terminator: a folder of 7 characters gives (7 + 1) * 2 =
  // 16. The target only points into folder, which must outlive the scan.
  kov::VNScanTarget target = {1, 1, static_cast<uint32_t>((folder.size() + 1) * sizeof(wchar_t)),
                              folder.c_str()};
  start = std::chrono::steady_clock::now();
  middle->ScanTargets(&target, 1);
  // Taken before ScanFinish, so opening, starting and finishing the session stay out of the
  // figure.
  double scan_s = Seconds(start);
  middle->ScanFinish();
  printf("scan %d files %d viruses %.3f s\n", callback.files, callback.viruses, scan_s);
  return 0;
}
