// virus_names_bench.exe [signatures] [rounds]: what VnCommon.dll's object 16
// costs a caller per use (GetDLLObject, InitEnv, one GetVirusName,
// ReleaseDLLObject, as the Office plug-in and the Notes scanner do per
// document and mail) with the shipped signature folder and with a generated
// database of `signatures` names (default 500,000) in the folder KovEngine.ini
// names. Both runs must answer the name the engine reported.
//   names <signatures> signatures <rounds> rounds <seconds> s <microseconds per use> us
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kov/virus_info.h"
#include "kov/virus_name_store.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"
#include "scan_samples.h"

namespace {

// Rounds of one caller's use of object 16; false when a name was wrong.
bool Use(HMODULE library, int rounds, double* seconds) {
  auto get =
      reinterpret_cast<kov::GetDLLObjectFn>(reinterpret_cast<void*>(GetProcAddress(library, "GetDLLObject")));
  auto release = reinterpret_cast<kov::ReleaseDLLObjectFn>(
      reinterpret_cast<void*>(GetProcAddress(library, "ReleaseDLLObject")));
  if (!get || !release) return false;
  const uint32_t id = kov::VirusIdFromName("Kov.Test.Eicar");
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    auto* info = static_cast<kov::IVirusInfo*>(kov::StepBackObject(get(kov::kVnCommonVirusInfo, 0)));
    if (!info) return false;
    info->InitEnv(nullptr);
    char name[64] = {};
    bool right =
        info->GetVirusName(id, name, sizeof(name), nullptr) > 0 && std::string(name) == "Kov.Test.Eicar";
    release(kov::kVnCommonVirusInfo, info);
    if (!right) return false;
  }
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return true;
}

void WriteSettings(const kov_test::ProductFolders& product, const std::string& signatures) {
  kov_test::WriteFileText(product.DataFile("KovEngine.ini"), "[Engine]\r\nSignatures=" + signatures + "\r\n");
}

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? atoi(argv[1]) : 500000;
  int rounds = argc > 2 ? atoi(argv[2]) : 200;
  kov_test::ProductFolders product;
  kov_test::TempDir generated;
  std::string lines;
  lines.reserve(static_cast<size_t>(count) * 48);
  char line[96];
  for (int i = 0; i < count; ++i) {
    snprintf(line, sizeof(line), "Kov.Generated.Sample%07d:0:*:%08x6b6f7667656e%06x\n", i, i * 2654435761u,
             i);
    lines += line;
  }
  lines += "Kov.Test.Eicar:0:*:58354f2150254041505b345c505a58353428505e2937434329377d24\n";
  if (!kov_test::WriteFileText(generated.File("generated.ndb"), lines)) return 2;
  // The name the engine reported in an earlier scan.
  if (!kov::VirusNameWriter(kov::VirusNameStorePath()).Remember("Kov.Test.Eicar.UNOFFICIAL")) return 2;

  kov::ScopedLibrary library(LoadLibraryA(kov::kVnCommonLibrary));
  if (!library) return 2;
  struct {
    std::string folder;
    int signatures;
  } runs[] = {{kov_test::SignatureFolder(), 3}, {generated.Path(), count + 1}};
  double per_use[2] = {};
  for (int i = 0; i < 2; ++i) {
    WriteSettings(product, runs[i].folder);
    double seconds = 0;
    if (!Use(library.Get(), rounds, &seconds)) {
      fprintf(stderr, "virus_names_bench: object 16 did not answer the reported name\n");
      return 1;
    }
    per_use[i] = seconds / rounds * 1e6;
    printf("names %d signatures %d rounds %.3f s %.1f us\n", runs[i].signatures, rounds, seconds, per_use[i]);
  }
  printf("ratio generated / shipped database: %.2fx\n", per_use[1] / per_use[0]);
  return 0;
}
