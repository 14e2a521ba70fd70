// Cost of the debug log: a call that the level filter drops against an empty
// out-of-line call, and one written line against a bare
// CreateFile/WriteFile/CloseHandle of the same line. Both ratios come from
// one run on the same machine.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "kov/debug_log.h"
#include "kov_test/temp_dir.h"

const kov::LogProfile kov::kLogProfile = {10000, kov::LogProfile::kNullTextRefreshOnly, false};

namespace {

__attribute__((noinline)) void EmptyCall(const char* format, ...) {
  asm volatile("" : : "r"(format) : "memory");
}

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER counter;
  ::QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Nanoseconds per call of `body`, the best of three rounds.
template <typename Body>
double NsPerCall(int calls, Body body) {
  double best = 1e30;
  for (int round = 0; round < 3; ++round) {
    const double start = Now();
    for (int i = 0; i < calls; ++i) body(i);
    const double ns = (Now() - start) * 1e9 / calls;
    if (ns < best) best = ns;
  }
  return best;
}

void UseSettings(const kov_test::ProductFolders& suite, const std::string& debug_section) {
  kov_test::WriteFileText(suite.DataFile("KOV.INI"), "[DEBUG]\r\n" + debug_section);
  kov::LogWrite(nullptr, 0, 0, 0, nullptr);  // read them now
}

}  // namespace

int main() {
  kov_test::ProductFolders suite("Kov");
  kov_test::TempDir logs;
  const std::string log_file = logs.File("bench.log");
  const std::string bare_file = logs.File("bare.log");

  // 1. A call the level filter drops (LEVEL=1, LogPrint writes level 64).
  UseSettings(suite, "LEVEL=1\r\nOUTPUT=1\r\nLOGNAME=" + log_file + "\r\n");
  const int kFiltered = 5000000;
  const double filtered = NsPerCall(kFiltered, [](int i) { kov::LogPrint("filtered %d", i); });
  const double empty = NsPerCall(kFiltered, [](int i) { EmptyCall("filtered %d", i); });

  // 2. A written line against the bare file calls for the same line.
  UseSettings(suite, "LEVEL=64\r\nOUTPUT=1\r\nLOGSIZE=1048576\r\nLOGNAME=" + log_file + "\r\n");
  const int kWritten = 2000;
  const double written = NsPerCall(kWritten, [](int i) { kov::LogPrint("written line %d", i); });
  const std::string line = "[2024-01-01][00:00:00:000][1234][5678]: [ACTION]written line 1000\r\n";
  const double bare = NsPerCall(kWritten, [&](int) {
    HANDLE file =
        ::CreateFileA(bare_file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    ::SetFilePointer(file, 0, nullptr, FILE_END);
    DWORD done = 0;
    ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &done, nullptr);
    ::CloseHandle(file);
  });
  const std::string written_text = kov_test::ReadFileText(log_file);
  UseSettings(suite, "LEVEL=0\r\n");

  std::printf("debug log benchmark (%d filtered calls, %d written lines, best of 3 rounds)\n", kFiltered,
              kWritten);
  std::printf("  filtered-out LogPrint            %10.1f ns/call\n", filtered);
  std::printf("  empty out-of-line call           %10.1f ns/call\n", empty);
  std::printf("  ratio filtered / empty           %10.2f\n", filtered / empty);
  std::printf("  written line (LogPrint)          %10.1f us/line\n", written / 1000.0);
  std::printf("  bare CreateFile/Write/CloseHandle %9.1f us/line\n", bare / 1000.0);
  std::printf("  ratio written / bare             %10.2f\n", written / bare);
  const size_t lines = static_cast<size_t>(std::count(written_text.begin(), written_text.end(), '\n'));
  if (lines != 3u * kWritten) {
    std::printf("error: the log holds %zu lines, expected %d\n", lines, 3 * kWritten);
    return 1;
  }
  return 0;
}
