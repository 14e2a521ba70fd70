/*
 * Turns the process's first unhandled exception into a user prompt, a dump, a text report and a
 * hand-off to another program. The constructor gathers paths, libraries, memory and events, starts
 * the reporter thread and then installs the filter. On a crash, Filter passes the exception to
 * Handle, which stores it in members and signals crash_event_; the reporter wakes, runs Report and
 * signals done_event_, which lets the crashed thread answer. Teardown order matters: filter first,
 * then the thread, then what the thread uses.
 */
#include "kov/idle/crash_handler.h"

#include <windows.h>
#include <dbghelp.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>

#include "kov/cfg_manager.h"
#include "kov/idle/crash_folder.h"
#include "kov/library_export.h"
#include "kov/library_load.h"
#include "kov/paths.h"
#include "kov/program_folder.h"
#include "kov/win_handles.h"

namespace kov {
namespace {

const char kDefaultSupportMail[] = "support@ostrel.com";
const uint32_t kReportAddressPath[] = {0xFFFFFFFF, 2, 3, 0};
const uint32_t kReportAddressItem = 130;

constexpr size_t kReportCapacity = 1 << 20;  // the report text
constexpr size_t kVersionBuffer = 64 << 10;  // one file's version information
constexpr SIZE_T kReporterStack = 256 << 10;
constexpr DWORD kReporterQuitWaitMs = 5000;

using MiniDumpWriteDumpFn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                          PMINIDUMP_EXCEPTION_INFORMATION, PMINIDUMP_USER_STREAM_INFORMATION,
                                          PMINIDUMP_CALLBACK_INFORMATION);

bool IsPlainFile(const char* path) {
  const DWORD attributes = ::GetFileAttributesA(path);
  return path[0] != '\0' && attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The highest address of the calling thread's stack, read from its thread
// block (no call, next to no stack: the thread may have overflowed it).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"  // GCC 12 misreads the segment-relative read
uintptr_t CurrentStackTop() {
  return reinterpret_cast<uintptr_t>(reinterpret_cast<NT_TIB*>(::NtCurrentTeb())->StackBase);
}
#pragma GCC diagnostic pop

// `folder` + `name` into `out` (MAX_PATH bytes); "" when it does not fit.
void JoinPath(char* out, const std::string& folder, const char* name) {
  // snprintf returns the length the whole text needs: 259 characters fit with their zero, while
  // 260 or more leave an empty path, which later steps skip.
  const int length = std::snprintf(out, MAX_PATH, "%s%s", folder.c_str(), name);
  if (length < 0 || length >= MAX_PATH) out[0] = '\0';
}

}  // namespace

const char CrashHandler::kMessageTitle[] = "Error occurred";
CrashHandler* CrashHandler::active_ = nullptr;

// A partial write is continued from where it ended, so 2.5 MiB normally takes writes of 1, 1 and
// 0.5 MiB. Success with zero bytes written counts as failure, or the loop might never end.
bool WriteCrashText(HANDLE file, const char* text, size_t size) {
  while (size > 0) {
    const DWORD chunk = size > (1u << 20) ? (1u << 20) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!::WriteFile(file, text, chunk, &written, nullptr) || written == 0) return false;
    text += written;
    size -= written;
  }
  return true;
}

CrashHandlerSettings ReadCrashHandlerSettings() {
  CrashHandlerSettings settings;
  settings.install = ReadProductIniInt("Kov.ini", "Debug", "Notry", 0, "Kov") == 0;
  settings.base_path = CrashBasePath("Kov");
  char mail[260] = {};
  ReadProductIniString("Kov.ini", "Crash", "SupportMail", kDefaultSupportMail, mail, sizeof(mail), "Kov");
  settings.support_mail = mail[0] != '\0' ? mail : kDefaultSupportMail;
  settings.program_folder = ProgramFolder();
  return settings;
}

CrashHandler::CrashHandler() : CrashHandler(ReadCrashHandlerSettings()) {}

CrashHandler::CrashHandler(const CrashHandlerSettings& settings) : settings_(settings) {
  if (!settings_.base_path.empty()) {
    JoinPath(dump_path_, settings_.base_path, ".mdmp");
    JoinPath(report_path_, settings_.base_path, ".log");
  }
  const std::string files = dump_path_[0] != '\0' && report_path_[0] != '\0'
                                ? std::string(report_path_) + " and " + dump_path_
                                : std::string("the crash report");
  std::snprintf(message_, sizeof(message_),
                "This program has encountered a fatal error and will close.\r\nPlease send %s to us by email "
                "(%s).  \r\nThis will help us to improve our software.",
                files.c_str(), settings_.support_mail.c_str());
  // An object that does not install keeps only its paths and message, and its destructor has
  // nothing to undo.
  if (!settings_.install || active_ != nullptr) return;

  // Everything the report needs is made ready now, while the process is sound.
  char temp[MAX_PATH] = {};
  // A result not below the buffer size means the path did not fit. The path ends in a backslash,
  // so the joined name starts without one.
  const DWORD temp_length = ::GetTempPathA(sizeof(temp), temp);
  if (temp_length != 0 && temp_length < sizeof(temp)) {
    ::lstrcpynA(temp_folder_, temp, MAX_PATH);
    JoinPath(extra_path_, temp, "Kov.exe.ls");
  }
  JoinPath(herald_path_, settings_.program_folder, "\\Herald.Exe");
  CVnCfgManager reader;
  if (reader.Initialize(settings_.product.c_str(), 1))
    reader.GetItemString(kReportAddressPath, kReportAddressItem, "", report_address_,
                         sizeof(report_address_));
  reader.Uninitialize();
  report_address_[sizeof(report_address_) - 1] = '\0';
  dbghelp_ = LoadSystemLibrary("DbgHelp.dll");
  write_dump_ = dbghelp_ ? reinterpret_cast<void*>(::GetProcAddress(dbghelp_, "MiniDumpWriteDump")) : nullptr;
  // Taken from the system directly, apart from the heap a crash may have damaged: 1,048,576 bytes
  // for the text, then 65,536 for version data. Without it the report file is created but stays
  // empty.
  memory_ = static_cast<char*>(
      ::VirtualAlloc(nullptr, kReportCapacity + kVersionBuffer, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (memory_ != nullptr) {
    report_capacity_ = kReportCapacity;
    version_ = LoadSystemLibrary("Version.dll");
    versions_.size = GetExport<decltype(versions_.size)>(version_, "GetFileVersionInfoSizeA");
    versions_.info = GetExport<decltype(versions_.info)>(version_, "GetFileVersionInfoA");
    versions_.query = GetExport<decltype(versions_.query)>(version_, "VerQueryValueA");
    versions_.buffer = memory_ + kReportCapacity;
    versions_.buffer_size = kVersionBuffer;
  }
  // Manual-reset events stay signalled, so done_event_ releases every thread waiting for the
  // report, including one that arrives after it is finished.
  crash_event_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  done_event_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  quit_event_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  StartReporter();

  // Filter reads active_, so it is set before the filter goes in. A reporter that failed to start
  // does not prevent installation, because Handle tries again.
  active_ = this;
  previous_ = ::SetUnhandledExceptionFilter(&CrashHandler::Filter);
  installed_ = true;
}

CrashHandler::~CrashHandler() {
  if (!installed_) return;
  ::SetUnhandledExceptionFilter(previous_);
  active_ = nullptr;
  StopReporter();
  for (HANDLE* event : {&crash_event_, &done_event_, &quit_event_}) {
    if (*event != nullptr) ::CloseHandle(*event);
    *event = nullptr;
  }
  if (version_ != nullptr) ::FreeLibrary(version_);
  if (dbghelp_ != nullptr) ::FreeLibrary(dbghelp_);
  if (memory_ != nullptr) ::VirtualFree(memory_, 0, MEM_RELEASE);
}

bool CrashHandler::StartReporter() {
  if (crash_event_ == nullptr || done_event_ == nullptr || quit_event_ == nullptr) return false;
  reporter_ = ::CreateThread(nullptr, kReporterStack, ReporterMain, this, STACK_SIZE_PARAM_IS_A_RESERVATION,
                             &reporter_id_);
  return reporter_ != nullptr;
}

void CrashHandler::StopReporter() {
  if (reporter_ == nullptr) return;
  ::SetEvent(quit_event_);
  ::WaitForSingleObject(reporter_, kReporterQuitWaitMs);
  ::CloseHandle(reporter_);
  reporter_ = nullptr;
}

DWORD WINAPI CrashHandler::ReporterMain(void* self) {
  auto* handler = static_cast<CrashHandler*>(self);
  const HANDLE crash_or_quit[] = {handler->crash_event_, handler->quit_event_};
  // When both events are set the lower index wins, so a crash is still reported if a stop is
  // requested at the same moment.
  if (::WaitForMultipleObjects(2, crash_or_quit, FALSE, INFINITE) == WAIT_OBJECT_0) {
    handler->Report();
    ::SetEvent(handler->done_event_);
  }
  return 0;
}

LONG WINAPI CrashHandler::Filter(EXCEPTION_POINTERS* pointers) {
  return active_ != nullptr ? active_->Handle(pointers) : EXCEPTION_EXECUTE_HANDLER;
}

// Address 0 marks a free slot. custom_ has one entry beyond the 50 searched here, which stays zero
// and ends a full table; a 51st block is refused.
bool CrashHandler::AddCustomData(const void* address, size_t size) {
  if (address == nullptr || size == 0) return false;
  for (size_t n = 0; n < kMaxCustomDataBlocks; ++n) {
    if (custom_[n].address != 0) continue;
    custom_[n] = {reinterpret_cast<uintptr_t>(address), static_cast<uintptr_t>(size)};
    return true;
  }
  return false;
}

// SetErrorMode(0) returns the mode in force, which is then set again with the flag added, so other
// flags survive and Windows shows no fault box of its own.
LONG CrashHandler::Answer() const {
  if (settings_.pass_on) return EXCEPTION_CONTINUE_SEARCH;
  ::SetErrorMode(::SetErrorMode(0) | SEM_NOGPFAULTERRORBOX);
  return EXCEPTION_EXECUTE_HANDLER;
}

// Runs on the faulting thread, which may have next to no stack left: it
// only hands the crash over and waits.
LONG CrashHandler::Handle(EXCEPTION_POINTERS* pointers) {
  // The exchange returns the former value: the first caller sees 1 and goes on, later ones see 0.
  // Nothing sets armed_ back, so one object reports one crash.
  if (::InterlockedCompareExchange(&armed_, 0, 1) != 1) {
    // Reported already or being reported. The reporter's own crash ends the
    // process; another thread waits for the report so that it is not cut off.
    if (::GetCurrentThreadId() != reporter_id_ && done_event_ != nullptr)
      ::WaitForSingleObject(done_event_, settings_.report_wait_ms);
    return Answer();
  }
  // Written before crash_event_ is set, since the reporter reads these members once it wakes. The
  // stack top must be taken here; the reporter would read its own.
  crash_pointers_ = pointers;
  crash_thread_ = ::GetCurrentThreadId();
  crash_stack_top_ = CurrentStackTop();
  // A second try if the thread could not start at installation; failing again, the crash goes
  // unreported.
  if (reporter_ == nullptr) StartReporter();
  if (reporter_ != nullptr && ::SetEvent(crash_event_))
    ::WaitForSingleObject(done_event_, settings_.report_wait_ms);
  return Answer();
}

// Any answer but OK leaves without writing files. A file that could not be written is left out of
// the list without a gap: if the dump fails, the text report becomes the first entry.
void CrashHandler::Report() {
  if (::MessageBoxA(nullptr, message_, kMessageTitle, MB_ICONERROR | MB_OKCANCEL | MB_SETFOREGROUND) != IDOK)
    return;
  const char* files[3];
  size_t count = 0;
  if (WriteDump()) files[count++] = dump_path_;
  if (WriteReport()) files[count++] = report_path_;
  if (IsPlainFile(extra_path_)) files[count++] = extra_path_;
  HandOff(files, count);
}

// CreateCrashFile refuses an empty path, so none is checked here. Without exception pointers a
// dump is still made; FALSE marks the pointers as addresses in this process.
bool CrashHandler::WriteDump() const {
  if (write_dump_ == nullptr) return false;
  ScopedFile file(CreateCrashFile(dump_path_));
  if (!file) return false;
  // Written from the reporter thread, with the faulting thread's exception.
  MINIDUMP_EXCEPTION_INFORMATION exception = {crash_thread_, crash_pointers_, FALSE};
  const auto write_dump = reinterpret_cast<MiniDumpWriteDumpFn>(write_dump_);
  return write_dump(::GetCurrentProcess(), ::GetCurrentProcessId(), file.Get(), MiniDumpNormal,
                    crash_pointers_ != nullptr ? &exception : nullptr, nullptr, nullptr) != FALSE;
}

bool CrashHandler::WriteReport() {
  ScopedFile file(CreateCrashFile(report_path_));
  if (!file) return false;
  if (crash_pointers_ == nullptr || memory_ == nullptr) return true;
  ReportText text(memory_, report_capacity_);
  CrashReportInput input;
  input.pointers = crash_pointers_;
  input.stack_top = crash_stack_top_;
  input.custom = custom_;
  input.custom_count = kMaxCustomDataBlocks;
  input.versions = &versions_;
  FormatCrashReport(input, &text);
  return WriteCrashText(file.Get(), text.Data(), text.Size());
}

// Without report address, temporary folder or program path the crash files just stay on disk. Two
// files give File1, File2 and a FileNum of 2; three make 13 entries, within the 24 handoff_ can
// hold.
void CrashHandler::HandOff(const char* const* files, size_t count) {
  if (report_address_[0] == '\0' || temp_folder_[0] == '\0' || herald_path_[0] == '\0') return;
  const wchar_t section[] = L"Herald";
  wchar_t key[32], value[UnicodeIniFile::kMaxValue];
  handoff_.Clear();
  handoff_.Set(section, L"Title", L"240009");
  handoff_.Set(section, L"Content", L"240010");
  for (size_t n = 0; n < count; ++n) {
    std::swprintf(key, 32, L"File%u", static_cast<unsigned>(n + 1));
    if (::MultiByteToWideChar(CP_ACP, 0, files[n], -1, value, UnicodeIniFile::kMaxValue) == 0) value[0] = 0;
    handoff_.Set(section, key, value);
    std::swprintf(key, 32, L"FileType%u", static_cast<unsigned>(n + 1));
    handoff_.SetNumber(section, key, 1);
  }
  handoff_.SetNumber(section, L"ReadOnly", 1);
  handoff_.Set(section, L"Key", L"Kov");
  handoff_.SetNumber(section, L"Type", 4);
  handoff_.SetNumber(section, L"FileNum", static_cast<long long>(count));
  if (::MultiByteToWideChar(CP_ACP, 0, report_address_, -1, value, UnicodeIniFile::kMaxValue) == 0)
    value[0] = 0;
  handoff_.Set(section, L"ReportURL", value);

  char handoff[MAX_PATH] = {};
  // With 0 as its number GetTempFileNameA picks an unused name and creates the file, which Save
  // then rewrites.
  if (::GetTempFileNameA(temp_folder_, "Kov", 0, handoff) == 0) return;
  if (!handoff_.Save(handoff)) return;
  // Two paths of up to 259 characters, two quotes, a space and the ending zero need 522 of the 528
  // bytes.
  char command[2 * MAX_PATH + 8];
  const int length = std::snprintf(command, sizeof(command), "\"%s\" %s", herald_path_, handoff);
  if (length < 0 || length >= static_cast<int>(sizeof(command))) return;
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (::CreateProcessA(herald_path_, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process)) {
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
}

}  // namespace kov
