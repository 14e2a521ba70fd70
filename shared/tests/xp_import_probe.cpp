// Imports functions that Windows XP lacks, on purpose: the import check must
// name this program and each of them. Built only where tests run, so it never
// lands among the shipped binaries. Running it does nothing useful.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

int main(int argc, char** argv) {
  SRWLOCK lock;
  ::InitializeSRWLock(&lock);
  ::AcquireSRWLockExclusive(&lock);
  ::ReleaseSRWLockExclusive(&lock);
  IN_ADDR address{};
  return argc > 1 ? ::inet_pton(AF_INET, argv[1], &address) : 0;
}
