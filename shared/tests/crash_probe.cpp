// Crashes on purpose. "crash_probe filtered" installs the test programs' crash
// filter first; "crash_probe raw" crashes without it, as a plain program would.
#include <cstring>

#include "kov_test/crash_exit.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "filtered") == 0) kov_test::InstallCrashFilter();
  volatile int* nowhere = nullptr;
  *nowhere = 1;
  return 0;
}
