// The text report of a crash: the exception, the machine, the registers, the
// stack, the code around the fault, the loaded modules and the custom data
// blocks, in the layout the support team reads. Addresses are written with the
// width of a pointer (8 hexadecimal digits on 32-bit builds, 16 on 64-bit ones).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace kov {

// One block of memory the program asked to see in every crash report.
struct CustomDataBlock {
  uintptr_t address;  // 0 ends the table
  uintptr_t size;
};

constexpr size_t kMaxCustomDataBlocks = 50;

// A report's text in memory reserved beforehand: appending never allocates,
// and what does not fit is cut (a crash handler formats into it after the
// process's heap may have been damaged).
class ReportText {
 public:
  ReportText(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}
  void Append(const char* text);
  void Append(const char* text, size_t length);
  void Append(size_t count, char c);
  // One printf-style piece of at most 1023 bytes.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  const char* Data() const { return buffer_; }
  size_t Size() const { return size_; }
  bool Cut() const { return cut_; }

 private:
  char* buffer_;
  size_t capacity_;
  size_t size_ = 0;
  bool cut_ = false;
};

// The version functions of Version.dll, found once beforehand, with a
// buffer for one file's version information.
struct VersionFunctions {
  DWORD(WINAPI* size)(LPCSTR, LPDWORD) = nullptr;
  BOOL(WINAPI* info)(LPCSTR, DWORD, DWORD, LPVOID) = nullptr;
  BOOL(WINAPI* query)(LPCVOID, LPCSTR, LPVOID*, PUINT) = nullptr;
  char* buffer = nullptr;
  size_t buffer_size = 0;
  bool Available() const { return size && info && query && buffer; }
};

// What a report is made from. `pointers` may be null or point at unreadable
// memory; `stack_top` is the highest address of the faulting thread's stack.
struct CrashReportInput {
  const EXCEPTION_POINTERS* pointers = nullptr;
  uintptr_t stack_top = 0;
  const CustomDataBlock* custom = nullptr;  // up to kMaxCustomDataBlocks, ended by address 0
  size_t custom_count = 0;
  const VersionFunctions* versions = nullptr;  // null: no version column
};

// The name of an exception code, e.g. "an Access Violation"; codes outside the
// table give "an Unknown exception type".
const char* ExceptionName(DWORD code);

// The whole report, into `out` (nothing allocated).
void FormatCrashReport(const CrashReportInput& input, ReportText* out);
// The same as a string (with Version.dll's functions when input has none).
std::string FormatCrashReport(const CrashReportInput& input);

// The stack section for a stack pointer and the stack's top: the header and at
// most 8192 bytes from the stack pointer (rounded down to 16) towards the top.
std::string FormatStackSection(uintptr_t stack_pointer, uintptr_t stack_top);

// The custom data section of the blocks (up to the first address 0).
std::string FormatCustomDataSection(const CustomDataBlock* blocks, size_t count);

// True when `size` bytes from `address` are committed and readable.
bool IsReadableMemory(uintptr_t address, size_t size);

}  // namespace kov
