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

// What a report is made from. `pointers` may be null or point at unreadable
// memory; `stack_top` is the highest address of the faulting thread's stack.
struct CrashReportInput {
  const EXCEPTION_POINTERS* pointers = nullptr;
  uintptr_t stack_top = 0;
  const CustomDataBlock* custom = nullptr;  // up to kMaxCustomDataBlocks, ended by address 0
  size_t custom_count = 0;
};

// The name of an exception code, e.g. "an Access Violation"; codes outside the
// table give "an Unknown exception type".
const char* ExceptionName(DWORD code);

// The whole report.
std::string FormatCrashReport(const CrashReportInput& input);

// The stack section for a stack pointer and the stack's top: the header and at
// most 8192 bytes from the stack pointer (rounded down to 16) towards the top.
std::string FormatStackSection(uintptr_t stack_pointer, uintptr_t stack_top);

// The custom data section of the blocks (up to the first address 0).
std::string FormatCustomDataSection(const CustomDataBlock* blocks, size_t count);

// True when `size` bytes from `address` are committed and readable.
bool IsReadableMemory(uintptr_t address, size_t size);

}  // namespace kov
