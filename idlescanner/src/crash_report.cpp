// The crash report's text. Every piece is formatted into at most 1024 bytes;
// every section ends with an empty line.
#include "kov/idle/crash_report.h"

#include <windows.h>

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "kov/library_export.h"
#include "kov/library_load.h"

namespace kov {
namespace {

// Two hex digits for each byte of a pointer: 8 in a 32-bit build, 16 in a 64-bit one. It is an int
// because the star width in the formats below takes an int argument.
constexpr int kPointerDigits = static_cast<int>(sizeof(void*) * 2);
// The size of the stack array in Format, ending zero included, so one call adds at most 1023
// characters.
constexpr size_t kPieceSize = 1024;
// An upper bound in bytes for the stack dump; at 16 bytes a row it gives at most 512 rows.
constexpr size_t kStackDumpLimit = 8192;
constexpr uintptr_t kModuleWalkStart = 400000;

// The text carries its own article because it is placed straight after the word "caused" in the
// report's first line.
struct ExceptionNameRow {
  DWORD code;
  const char* text;
};

// Looked up in this order; a code not found gives the first row.
const ExceptionNameRow kExceptionNames[] = {
    {0, "an Unknown exception type"},
    {0x40010005, "a Control-C"},
    {0x40010008, "a Control-Break"},
    {0x80000002, "a Datatype Misalignment"},
    {0x80000003, "a Breakpoint"},
    {0xC0000005, "an Access Violation"},
    {0xC0000006, "an In Page Error"},
    {0xC0000017, "a No Memory"},
    {0xC000001D, "an Illegal Instruction"},
    {0xC0000025, "a Noncontinuable Exception"},
    {0xC0000026, "an Invalid Disposition"},
    {0xC000008C, "a Array Bounds Exceeded"},
    {0xC000008D, "a Float Denormal Operand"},
    {0xC000008E, "a Float Divide by Zero"},
    {0xC000008F, "a Float Inexact Result"},
    {0xC0000090, "a Float Invalid Operation"},
    {0xC0000091, "a Float Overflow"},
    {0xC0000092, "a Float Stack Check"},
    {0xC0000093, "a Float Underflow"},
    {0xC0000094, "an Integer Divide by Zero"},
    {0xC0000095, "an Integer Overflow"},
    {0xC0000096, "a Privileged Instruction"},
    {0xC00000FD, "a Stack Overflow"},
    {0xC0000142, "a DLL Initialization Failed"},
    {0xE06D7363, "a Microsoft C++ Exception"},
};

// The text after the last backslash.
const char* FileNameOf(const char* path) {
  // The result points into the caller's buffer and lives only as long as that does. A path without
  // a backslash comes back unchanged, so "" stays "" and callers can still test for an unknown
  // module.
  const char* slash = std::strrchr(path, '\\');
  return slash ? slash + 1 : path;
}

// The module's full path into `path` (MAX_PATH bytes); "" when unknown.
void ModulePath(HMODULE module, char* path) {
  // A null module asks for the program's own file. The call gives 0 on failure and the full buffer
  // size when the path did not fit; a cut path is treated as unknown rather than shown in part.
  const DWORD length = ::GetModuleFileNameA(module, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) path[0] = '\0';
}

// The full path of the module whose image holds `address`, or "".
void ModuleHolding(uintptr_t address, char* path) {
  MEMORY_BASIC_INFORMATION info = {};
  // Cleared before the query, so that the early return below leaves an empty path and not stack
  // garbage.
  path[0] = '\0';
  if (address == 0 || ::VirtualQuery(reinterpret_cast<const void*>(address), &info, sizeof(info)) == 0 ||
      info.AllocationBase == nullptr)
    return;
  // Windows uses the base address of a loaded image as its module handle, so the allocation base
  // can be passed as one. For memory that belongs to no module the name lookup fails and the path
  // stays empty.
  ModulePath(static_cast<HMODULE>(info.AllocationBase), path);
}

uint32_t WordAt(const unsigned char* bytes) {
  uint32_t word;
  // Copying the bytes works at any alignment and breaks no aliasing rule. The x86 byte order puts
  // the first byte lowest: 78 56 34 12 is read as 0x12345678.
  std::memcpy(&word, bytes, sizeof(word));
  return word;
}

// The 16-character text column of a stack row: a zero byte stays ".", white
// space becomes a space, any other byte appears as it is.
void AddStackText(ReportText* out, const unsigned char* row) {
  // The row starts as sixteen dots plus the line ending, and only non-zero bytes are written over
  // it. The array therefore holds no zero before its end, and the Append that measures the text
  // takes the whole row.
  char text[] = "................  \r\n";
  for (int i = 0; i < 16; ++i) {
    const unsigned char c = row[i];
    if (c == 0) continue;
    text[i] = (c == '\t' || c == '\n' || c == '\f' || c == '\r') ? ' ' : static_cast<char>(c);
  }
  out->Append(text);
}

// The record must be readable for its whole size; FormatCrashReport checks that before it calls
// here.
void AddExceptionSection(ReportText* out, const EXCEPTION_RECORD* record) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(record->ExceptionAddress);
  char program_path[MAX_PATH], module_path[MAX_PATH];
  ModulePath(nullptr, program_path);
  // The faulting address decides the module, which may be a DLL and not the program named first in
  // the line.
  ModuleHolding(address, module_path);
  const char* program = FileNameOf(program_path);
  const char* module = FileNameOf(module_path);
  if (program[0] == '\0') program = "Unknown";
  if (module[0] == '\0') module = "Unknown";
  out->Format("%s caused %s (0x%08x) \r\n\tin module %s Address at %0*" PRIxPTR ".\r\n", program,
              ExceptionName(record->ExceptionCode), static_cast<unsigned>(record->ExceptionCode), module,
              kPointerDigits, address);

  // The time passes through a file-system date, as the suite's other reports do (even seconds).
  SYSTEMTIME now = {};
  ::GetLocalTime(&now);
  // Each conversion runs only if the one before it worked. If one fails, the time from
  // GetLocalTime stays as it was and is printed exactly, odd seconds included.
  FILETIME file_time = {};
  WORD dos_date = 0, dos_time = 0;
  if (::SystemTimeToFileTime(&now, &file_time) && ::FileTimeToDosDateTime(&file_time, &dos_date, &dos_time) &&
      ::DosDateTimeToFileTime(dos_date, dos_time, &file_time))
    ::FileTimeToSystemTime(&file_time, &now);
  out->Format("Error occurred at : %d/%d/%d %02d:%02d:%02d \r\n", now.wMonth, now.wDay, now.wYear, now.wHour,
              now.wMinute, now.wSecond);
  out->Append("\r\n\r\n");
  // This is the address of the record itself, which helps to find it again in the stack dump; the
  // address of the fault follows two lines below.
  out->Format("Exception Information : 0x%0*" PRIxPTR " \r\n", kPointerDigits,
              reinterpret_cast<uintptr_t>(record));
  out->Format("Code : 0x%08x \t\t Flags : 0x%08x \r\n", static_cast<unsigned>(record->ExceptionCode),
              static_cast<unsigned>(record->ExceptionFlags));
  // Param is the number of exception parameters, not their values.
  out->Format("Param : 0x%08x \t\t Address : 0x%0*" PRIxPTR " \r\n",
              static_cast<unsigned>(record->NumberParameters), kPointerDigits, address);
  out->Append("\r\n");
}

// Rounds up to the next whole MiB, so that a small remainder never shows as 0: 1 byte gives 1,
// 1048576 bytes give 1, and 1048577 bytes give 2.
unsigned WholeMiB(DWORDLONG bytes) { return static_cast<unsigned>((bytes + (1u << 20) - 1) >> 20); }

void AddSystemSection(ReportText* out) {
  out->Append("System Information :\r\n");
  OSVERSIONINFOA version = {};
  // Windows checks this size field to learn which form of the structure it was given, so it must
  // be set before the call. If the call fails, the other fields print as the zeros set above.
  version.dwOSVersionInfoSize = sizeof(version);
  ::GetVersionExA(&version);
  out->Format("System Version Major %u Minor %u Build %u PlatformId %u \r\n",
              static_cast<unsigned>(version.dwMajorVersion), static_cast<unsigned>(version.dwMinorVersion),
              static_cast<unsigned>(version.dwBuildNumber), static_cast<unsigned>(version.dwPlatformId));
  SYSTEM_INFO system = {};
  ::GetSystemInfo(&system);
  out->Format("CPU Number(s) %u , Type %u.\r\n", static_cast<unsigned>(system.dwNumberOfProcessors),
              static_cast<unsigned>(system.dwProcessorType));
  // Zeroed and given its length first, as the version structure was; without the length
  // GlobalMemoryStatusEx fails.
  MEMORYSTATUSEX memory = {};
  memory.dwLength = sizeof(memory);
  ::GlobalMemoryStatusEx(&memory);
  out->Format("Memory in use %u%%.\r\n", static_cast<unsigned>(memory.dwMemoryLoad));
  // In this line and the two below, the first number is what is still available and the second is
  // the total.
  out->Format("Physical memory %u/%u MBytes.\r\n", WholeMiB(memory.ullAvailPhys),
              WholeMiB(memory.ullTotalPhys));
  out->Format("Paging file %u/%u MBytes.\r\n", WholeMiB(memory.ullAvailPageFile),
              WholeMiB(memory.ullTotalPageFile));
  out->Format("User address space %u/%u MBytes.\r\n", WholeMiB(memory.ullAvailVirtual),
              WholeMiB(memory.ullTotalVirtual));
  out->Append("\r\n");
}

#if defined(__x86_64__) || defined(_M_X64)
// Both branches define the same four functions, so the code after the #endif needs no processor
// check. A new processor branch has to supply all four.
uintptr_t StackPointerOf(const CONTEXT& c) { return static_cast<uintptr_t>(c.Rsp); }
uintptr_t InstructionPointerOf(const CONTEXT& c) { return static_cast<uintptr_t>(c.Rip); }

// The casts make each argument exactly as wide as its format expects; in a variable argument list
// a mismatch would shift or garble the values after it.
void AddRegisters(ReportText* out, const CONTEXT& c) {
  using U = unsigned long long;
  out->Format("RAX:  0x%016llx    RBX:  0x%016llx    RCX:  0x%016llx    RDX:  0x%016llx  \r\n", U(c.Rax),
              U(c.Rbx), U(c.Rcx), U(c.Rdx));
  out->Format("RSI:  0x%016llx    RDI:  0x%016llx    RIP:  0x%016llx    RSP:  0x%016llx \r\n", U(c.Rsi),
              U(c.Rdi), U(c.Rip), U(c.Rsp));
  out->Format("RBP:  0x%016llx    EFlags: 0x%08x \r\n", U(c.Rbp), static_cast<unsigned>(c.EFlags));
  out->Format("R8:   0x%016llx    R9:   0x%016llx    R10:  0x%016llx    R11:  0x%016llx  \r\n", U(c.R8),
              U(c.R9), U(c.R10), U(c.R11));
  out->Format("R12:  0x%016llx    R13:  0x%016llx    R14:  0x%016llx    R15:  0x%016llx  \r\n", U(c.R12),
              U(c.R13), U(c.R14), U(c.R15));
  out->Format("SegCs: 0x%08x  SegDs: 0x%08x   SegSs: 0x%08x \r\n", static_cast<unsigned>(c.SegCs),
              static_cast<unsigned>(c.SegDs), static_cast<unsigned>(c.SegSs));
}

uintptr_t ModuleWalkEnd() {
  SYSTEM_INFO system = {};
  ::GetSystemInfo(&system);
  // The highest address a program can use. AddModuleSection stops its walk once it reaches this
  // value.
  return reinterpret_cast<uintptr_t>(system.lpMaximumApplicationAddress);
}
#else
uintptr_t StackPointerOf(const CONTEXT& c) { return static_cast<uintptr_t>(c.Esp); }
uintptr_t InstructionPointerOf(const CONTEXT& c) { return static_cast<uintptr_t>(c.Eip); }

void AddRegisters(ReportText* out, const CONTEXT& c) {
  using U = unsigned;
  out->Format("EAX:  0x%08x    EBX:  0x%08x    ECX:  0x%08x    EDX:  0x%08x  \r\n", U(c.Eax), U(c.Ebx),
              U(c.Ecx), U(c.Edx));
  out->Format("ESI:  0x%08x    EDI:  0x%08x    EIP:  0x%08x    ESP:  0x%08x \r\n", U(c.Esi), U(c.Edi),
              U(c.Eip), U(c.Esp));
  out->Format("EBP:  0x%08x    EFlags: 0x%08x \r\n", U(c.Ebp), U(c.EFlags));
  out->Format("SegCs: 0x%08x  SegDs: 0x%08x   SegSs: 0x%08x \r\n", U(c.SegCs), U(c.SegDs), U(c.SegSs));
}

uintptr_t ModuleWalkEnd() { return 0x80000000u; }  // the user half of a 32-bit address space
#endif

// The context must have been checked for its full size, since AddRegisters reads fields from all
// over it.
void AddContextSection(ReportText* out, const CONTEXT* context) {
  out->Format("Context Information : 0x%0*" PRIxPTR " \r\n", kPointerDigits,
              reinterpret_cast<uintptr_t>(context));
  AddRegisters(out, *context);
  out->Append("\r\n");
}

// 128 bytes around the instruction pointer, from 48 bytes before it.
void AddCodeSection(ReportText* out, uintptr_t ip) {
  // Rounding down to 16 keeps the rows aligned and puts the instruction pointer in the fourth row.
  // For 0x401234 the start is 0x401204 rounded to 0x401200, the end is 0x401280, and the pointer
  // falls in row 0x401230.
  uintptr_t start = (ip - 48) & ~static_cast<uintptr_t>(15);
  uintptr_t length = 128;
  // The window may reach over a page edge into unmapped memory. An unreadable first row moves the
  // whole window up by 16 bytes, and an unreadable last row shortens it to 112, so the heading
  // names the adjusted range.
  if (!IsReadableMemory(start, 16)) start += 16;
  if (!IsReadableMemory(start + length - 16, 16)) length = 112;
  out->Format("Execute Memory Information : 0x%0*" PRIxPTR " - 0x%0*" PRIxPTR " (0x%0*" PRIxPTR ")\r\n",
              kPointerDigits, start, kPointerDigits, start + length, kPointerDigits, ip);
  for (uintptr_t row = start; row < start + length; row += 16) {
    // The two tests above look only at the ends, so each row is tested again before its bytes are
    // read; an unreadable one is left out.
    if (!IsReadableMemory(row, 16)) continue;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(row);
    out->Format("0x%0*" PRIxPTR ": ", kPointerDigits, row);
    for (int i = 0; i < 16; ++i) out->Format("%02x ", bytes[i]);
    out->Append(" \r\n");
  }
  out->Append("\r\n");
}

// "a.b.c.d " padded to 14 characters, or 14 spaces without a version.
void AddVersionColumn(ReportText* out, const VersionFunctions& versions, const char* path) {
  char text[64] = "";
  DWORD handle = 0;
  // The size comes first because the buffer belongs to the caller and is never enlarged: a version
  // block bigger than it leaves the column blank.
  const DWORD size = versions.size(path, &handle);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixed_size = 0;
  // The query returns a pointer into versions.buffer, so nothing has to be freed, but the values
  // must be used before the next module overwrites them. High and low words make the four parts:
  // 0x000A0000 and 0x4A6104D2 give "10.0.19041.1234 ".
  if (size != 0 && size <= versions.buffer_size && versions.info(path, 0, size, versions.buffer) &&
      versions.query(versions.buffer, "\\", reinterpret_cast<void**>(&fixed), &fixed_size) &&
      fixed != nullptr && fixed_size >= sizeof(VS_FIXEDFILEINFO))
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u ", static_cast<unsigned>(HIWORD(fixed->dwFileVersionMS)),
                  static_cast<unsigned>(LOWORD(fixed->dwFileVersionMS)),
                  static_cast<unsigned>(HIWORD(fixed->dwFileVersionLS)),
                  static_cast<unsigned>(LOWORD(fixed->dwFileVersionLS)));
  const size_t length = std::strlen(text);
  out->Append(text, length);
  // The test also keeps the subtraction from wrapping round. A longer version, such as the 16
  // characters of "10.0.19041.1234 ", is printed whole and pushes the path to the right.
  if (length < 14) out->Append(14 - length, ' ');
}

// Every image or mapped region whose base is a module, once per module in a row.
void AddModuleSection(ReportText* out, const VersionFunctions* versions) {
  out->Append("Module Information : \r\n");
  // The widths match the rows below: two more than the pointer digits for the "0x", and 13 plus a
  // space for the 14 characters of AddVersionColumn.
  out->Format("%-12s %-*s %-13s %s\r\n", "ModName", kPointerDigits + 2, "ImageBase", "Version", "PathName");
  // The path printed last. One image consists of several regions with different protection but a
  // common allocation base, so the same path comes up several times running and only the first is
  // printed.
  char last[MAX_PATH] = "";
  char path[MAX_PATH];
  const uintptr_t end = ModuleWalkEnd();
  uintptr_t address = kModuleWalkStart;
  while (address < end) {
    MEMORY_BASIC_INFORMATION info = {};
    if (::VirtualQuery(reinterpret_cast<const void*>(address), &info, sizeof(info)) == 0) break;
    // Counted from the region's own base, because VirtualQuery rounds the address it is given down
    // to a page; adding the size to the queried address could step past the start of the next
    // region.
    const uintptr_t next = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
    if ((info.Type == MEM_IMAGE || info.Type == MEM_MAPPED) && info.AllocationBase != nullptr) {
      // Mapped data files pass the type test as well, but their base is no module handle, so the
      // path comes back empty and they are skipped.
      ModulePath(static_cast<HMODULE>(info.AllocationBase), path);
      if (path[0] != '\0' && ::lstrcmpiA(path, last) != 0) {
        out->Format("%-12s 0x%0*" PRIxPTR " ", FileNameOf(path), kPointerDigits,
                    reinterpret_cast<uintptr_t>(info.AllocationBase));
        if (versions && versions->Available()) AddVersionColumn(out, *versions, path);
        out->Format("%s \r\n", path);
        ::lstrcpynA(last, path, MAX_PATH);
      }
    }
    // Without progress, or when the sum wraps round at the top of the address space, the walk ends
    // here instead of looping for ever.
    if (next <= address) break;
    address = next;
  }
  out->Append("\r\n");
}

}  // namespace

// Defined outside the unnamed namespace because it can be called from other sources. The result is
// a string constant, never null, and needs no freeing: 0xC0000005 gives "an Access Violation", and
// an unlisted code gives the text of row 0.
const char* ExceptionName(DWORD code) {
  for (const ExceptionNameRow& row : kExceptionNames)
    if (row.code == code) return row.text;
  return kExceptionNames[0].text;
}

namespace {

void AddStackSection(ReportText* out, uintptr_t stack_pointer, uintptr_t stack_top) {
  out->Format("Stack Information : 0x%0*" PRIxPTR " - 0x%0*" PRIxPTR " \r\n", kPointerDigits, stack_pointer,
              kPointerDigits, stack_top);
  // A stack top at or below the pointer, zero included, counts as an empty stack: the heading is
  // printed with no rows. Subtracting without this test would wrap to a huge length.
  uintptr_t used = stack_top > stack_pointer ? stack_top - stack_pointer : 0;
  // Rounding the length up moves the start down to a full row counted from the top. With the
  // pointer at 0x12F4C8 and the top at 0x130000, 0xB38 becomes 0xB40, so 180 rows start at
  // 0x12F4C0.
  used = (used + 15) & ~static_cast<uintptr_t>(15);
  const uintptr_t start = stack_top - used;
  // The dump starts at the stack pointer's end, so when the limit cuts it, the most recent calls
  // are kept and the oldest are lost.
  const uintptr_t length = std::min<uintptr_t>(used, kStackDumpLimit);
  for (uintptr_t row = start; row < start + length; row += 16) {
    if (!IsReadableMemory(row, 16)) continue;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(row);
    out->Format("0x%0*" PRIxPTR ": ", kPointerDigits, row);
    for (int i = 0; i < 16; i += 4) out->Format("%08x ", static_cast<unsigned>(WordAt(bytes + i)));
    AddStackText(out, bytes);
  }
  out->Append("\r\n");
}

void AddCustomDataSection(ReportText* out, const CustomDataBlock* blocks, size_t count) {
  // The list ends at the first block with address 0, at count, or at kMaxCustomDataBlocks,
  // whichever comes first. A null list prints nothing.
  for (size_t n = 0; blocks != nullptr && n < count && n < kMaxCustomDataBlocks && blocks[n].address != 0;
       ++n) {
    const CustomDataBlock& block = blocks[n];
    // A block that cannot be read in full is left out without a trace, but it still uses up its
    // number, so the numbers printed match positions in the caller's list.
    if (!IsReadableMemory(block.address, block.size)) continue;
    out->Format("Custom Data Information %u : Address[0x%0*" PRIxPTR "] Size[0x%08x] \r\n",
                static_cast<unsigned>(n + 1), kPointerDigits, block.address,
                static_cast<unsigned>(block.size));
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(block.address);
    for (uintptr_t offset = 0; offset < block.size; offset += 16) {
      out->Format("0x%0*" PRIxPTR ": ", kPointerDigits, block.address + offset);
      char text[] = "................  \r\n";
      for (uintptr_t i = 0; i < 16; i += 4) {
        unsigned char word[4] = {};
        // How many of these four bytes lie inside the block. With a size of 18, the second row has
        // 2 bytes for its first word and 0 for the other three. The comparison comes first so that
        // the unsigned subtraction cannot wrap.
        const uintptr_t present =
            block.size > offset + i ? std::min<uintptr_t>(4, block.size - offset - i) : 0;
        if (present == 0) {
          // Nine spaces are as wide as eight hex digits and their space, which keeps the text
          // column in line on a short last row.
          out->Append(9, ' ');
          continue;
        }
        // Only the bytes present are copied over the zeros, so nothing beyond the block is read. A
        // last pair 11 22 is printed as 00002211.
        std::memcpy(word, bytes + offset + i, present);
        out->Format("%08x ", static_cast<unsigned>(WordAt(word)));
        for (uintptr_t b = 0; b < present; ++b) {
          const unsigned char c = word[b];
          if (c != 0) text[i + b] = c == 0xFF ? ' ' : static_cast<char>(c);
        }
      }
      out->Append(text);
    }
    out->Append("\r\n");
  }
}

}  // namespace

// Sections are added in a fixed order, and those whose data is missing or unreadable are left out.
// The caller owns the buffer behind out.
void FormatCrashReport(const CrashReportInput& input, ReportText* out) {
  out->Append("\t Ostrel Unhandled Exception Collection System \r\n\r\n");
  // The crash may have damaged the structures that describe it, so each pointer is tested before
  // it is followed: first this pair, then the record and the context it names. A null pointer goes
  // in as address 0, which IsReadableMemory has to refuse.
  const EXCEPTION_POINTERS* pointers =
      IsReadableMemory(reinterpret_cast<uintptr_t>(input.pointers), sizeof(EXCEPTION_POINTERS))
          ? input.pointers
          : nullptr;
  const EXCEPTION_RECORD* record = pointers != nullptr ? pointers->ExceptionRecord : nullptr;
  if (IsReadableMemory(reinterpret_cast<uintptr_t>(record), sizeof(EXCEPTION_RECORD)))
    AddExceptionSection(out, record);
  AddSystemSection(out);

  const CONTEXT* context = pointers != nullptr ? pointers->ContextRecord : nullptr;
  if (!IsReadableMemory(reinterpret_cast<uintptr_t>(context), sizeof(CONTEXT))) context = nullptr;
  if (context != nullptr) {
    AddContextSection(out, context);
    // The stack and code sections start from registers saved in the context, so they appear only
    // when the context could be read.
    const uintptr_t sp = StackPointerOf(*context);
    if (sp != 0) AddStackSection(out, sp, input.stack_top);
    const uintptr_t ip = InstructionPointerOf(*context);
    if (ip != 0) AddCodeSection(out, ip);
  }
  // Modules and custom data do not depend on the exception and are listed even when its pointers
  // are unusable.
  AddModuleSection(out, input.versions);
  AddCustomDataSection(out, input.custom, input.custom_count);
}

namespace {

// Formats with `add` into a buffer large enough for any report, as a string.
template <typename Add>
std::string FormatToString(Add add) {
  // The buffer holds 4 MiB and does not grow; ReportText cuts whatever would go past its end. The
  // final resize drops the unused zeros, since only Size() bytes are text.
  std::string buffer(4 << 20, '\0');
  ReportText out(&buffer[0], buffer.size());
  add(&out);
  buffer.resize(out.Size());
  return buffer;
}

}  // namespace

std::string FormatCrashReport(const CrashReportInput& input) {
  // Version functions supplied by the caller are used as they are, and no library is loaded.
  if (input.versions != nullptr)
    return FormatToString([&](ReportText* out) { FormatCrashReport(input, out); });
  VersionFunctions versions;
  // Room for the version block of one module at a time; a block above 65536 bytes leaves that
  // module's version column blank.
  std::string version_buffer(1 << 16, '\0');
  HMODULE library = LoadSystemLibrary("Version.dll");
  if (library != nullptr) {
    versions.size = GetExport<decltype(versions.size)>(library, "GetFileVersionInfoSizeA");
    versions.info = GetExport<decltype(versions.info)>(library, "GetFileVersionInfoA");
    versions.query = GetExport<decltype(versions.query)>(library, "VerQueryValueA");
    versions.buffer = &version_buffer[0];
    versions.buffer_size = version_buffer.size();
  }
  // The input is const, so the functions are put into a copy; the blocks and pointers it names are
  // still the caller's.
  CrashReportInput with_versions = input;
  with_versions.versions = &versions;
  // The report must be complete before FreeLibrary, because the three function pointers lead into
  // that library.
  std::string report = FormatToString([&](ReportText* out) { FormatCrashReport(with_versions, out); });
  if (library != nullptr) ::FreeLibrary(library);
  return report;
}

std::string FormatStackSection(uintptr_t stack_pointer, uintptr_t stack_top) {
  return FormatToString([&](ReportText* out) { AddStackSection(out, stack_pointer, stack_top); });
}

std::string FormatCustomDataSection(const CustomDataBlock* blocks, size_t count) {
  return FormatToString([&](ReportText* out) { AddCustomDataSection(out, blocks, count); });
}

void ReportText::Append(const char* text) { Append(text, std::strlen(text)); }

// Keeps size_ at or below capacity_, which is why the subtraction cannot wrap. With 2 bytes left,
// a text of 5 adds its first 2 and sets cut_. The buffer is then full, so no later text can follow
// a gap. No ending zero is written; readers must go by Size().
void ReportText::Append(const char* text, size_t length) {
  const size_t room = capacity_ - size_;
  if (length > room) {
    length = room;
    cut_ = true;
  }
  std::memcpy(buffer_ + size_, text, length);
  size_ += length;
}

void ReportText::Append(size_t count, char c) {
  const size_t room = capacity_ - size_;
  if (count > room) {
    count = room;
    cut_ = true;
  }
  std::memset(buffer_ + size_, c, count);
  size_ += count;
}

void ReportText::Format(const char* format, ...) {
  char piece[kPieceSize];
  va_list args;
  va_start(args, format);
  // The result is the length the whole text would have needed, not what was stored. A text of 1500
  // characters returns 1500, and the min below brings it down to the 1023 that are in the array.
  const int length = std::vsnprintf(piece, sizeof(piece), format, args);
  va_end(args);
  // A negative length reports a formatting error, and the piece is left out altogether.
  if (length < 0) return;
  Append(piece, std::min(static_cast<size_t>(length), sizeof(piece) - 1));
}

}  // namespace kov
