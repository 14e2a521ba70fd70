#include "kov/idle/crash_handler.h"

#include <windows.h>
#include <dbghelp.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kov/cfg_manager.h"
#include "kov/idle/crash_folder.h"
#include "kov/idle/unicode_ini.h"
#include "kov/paths.h"
#include "kov/program_folder.h"
#include "kov/wide_text.h"
#include "kov/win_handles.h"

namespace kov {
namespace {

const char kDefaultSupportMail[] = "support@ostrel.com";
const uint32_t kReportAddressPath[] = {0xFFFFFFFF, 2, 3, 0};
const uint32_t kReportAddressItem = 130;

using MiniDumpWriteDumpFn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                          PMINIDUMP_EXCEPTION_INFORMATION, PMINIDUMP_USER_STREAM_INFORMATION,
                                          PMINIDUMP_CALLBACK_INFORMATION);

bool FileExists(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string TempFolder() {
  char folder[MAX_PATH] = {};
  const DWORD length = ::GetTempPathA(sizeof(folder), folder);
  return length == 0 || length >= sizeof(folder) ? std::string() : std::string(folder, length);
}

bool WriteDump(const std::string& path) {
  ScopedLibrary dbghelp(::LoadLibraryA("DbgHelp.dll"));
  if (!dbghelp) return false;
  auto write_dump = reinterpret_cast<MiniDumpWriteDumpFn>(
      reinterpret_cast<void*>(::GetProcAddress(dbghelp.Get(), "MiniDumpWriteDump")));
  if (write_dump == nullptr) return false;
  ScopedFile file(CreateCrashFile(path));
  if (!file) return false;
  return write_dump(::GetCurrentProcess(), ::GetCurrentProcessId(), file.Get(), MiniDumpNormal, nullptr,
                    nullptr, nullptr) != FALSE;
}

// The highest address of the calling thread's stack: the end of the reserved
// region that holds a local variable.
uintptr_t CurrentStackTop() {
  volatile char marker = 0;
  MEMORY_BASIC_INFORMATION info = {};
  if (::VirtualQuery(const_cast<char*>(&marker), &info, sizeof(info)) == 0) return 0;
  const void* reservation = info.AllocationBase;
  uintptr_t top = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
  while (::VirtualQuery(reinterpret_cast<const void*>(top), &info, sizeof(info)) != 0 &&
         info.AllocationBase == reservation && info.RegionSize != 0)
    top = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
  return top;
}

bool WriteReport(const std::string& path, EXCEPTION_POINTERS* pointers, const CustomDataBlock* custom) {
  ScopedFile file(CreateCrashFile(path));
  if (!file) return false;
  if (pointers == nullptr) return true;
  CrashReportInput input;
  input.pointers = pointers;
  input.stack_top = CurrentStackTop();
  input.custom = custom;
  input.custom_count = kMaxCustomDataBlocks;
  const std::string text = FormatCrashReport(input);
  DWORD written = 0;
  ::WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  return true;
}

}  // namespace

const char CrashHandler::kMessageTitle[] = "Error occurred";
CrashHandler* CrashHandler::active_ = nullptr;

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
  if (settings_.install && active_ == nullptr) {
    active_ = this;
    previous_ = ::SetUnhandledExceptionFilter(&CrashHandler::Filter);
    installed_ = true;
  }
}

CrashHandler::~CrashHandler() {
  if (!installed_) return;
  ::SetUnhandledExceptionFilter(previous_);
  active_ = nullptr;
}

LONG WINAPI CrashHandler::Filter(EXCEPTION_POINTERS* pointers) {
  return active_ != nullptr ? active_->Handle(pointers) : EXCEPTION_EXECUTE_HANDLER;
}

std::string CrashHandler::DumpPath() const {
  return settings_.base_path.empty() ? std::string() : settings_.base_path + ".mdmp";
}

std::string CrashHandler::ReportPath() const {
  return settings_.base_path.empty() ? std::string() : settings_.base_path + ".log";
}

std::string CrashHandler::MessageText() const {
  const std::string files =
      settings_.base_path.empty() ? std::string("the crash report") : ReportPath() + " and " + DumpPath();
  return "This program has encountered a fatal error and will close.\r\nPlease send " + files +
         " to us by email (" + settings_.support_mail + ").  \r\nThis will help us to improve our software.";
}

bool CrashHandler::AddCustomData(const void* address, size_t size) {
  if (address == nullptr || size == 0) return false;
  for (size_t n = 0; n < kMaxCustomDataBlocks; ++n) {
    if (custom_[n].address != 0) continue;
    custom_[n] = {reinterpret_cast<uintptr_t>(address), static_cast<uintptr_t>(size)};
    return true;
  }
  return false;
}

LONG CrashHandler::Handle(EXCEPTION_POINTERS* pointers) {
  if (!armed_) return EXCEPTION_EXECUTE_HANDLER;
  armed_ = false;

  const std::string text = MessageText();
  if (::MessageBoxA(nullptr, text.c_str(), kMessageTitle, MB_ICONERROR | MB_OKCANCEL | MB_SETFOREGROUND) ==
      IDOK) {
    try {
      HandOff(WriteFiles(pointers));
    } catch (...) {
      // Reporting must never stop the process from ending.
    }
  }

  if (settings_.pass_on) return EXCEPTION_CONTINUE_SEARCH;
  ::SetErrorMode(::SetErrorMode(0) | SEM_NOGPFAULTERRORBOX);
  return EXCEPTION_EXECUTE_HANDLER;
}

std::vector<std::string> CrashHandler::WriteFiles(EXCEPTION_POINTERS* pointers) const {
  std::vector<std::string> files;
  if (WriteDump(DumpPath())) files.push_back(DumpPath());
  if (WriteReport(ReportPath(), pointers, custom_)) files.push_back(ReportPath());
  const std::string extra = TempFolder() + "Kov.exe.ls";
  if (FileExists(extra)) files.push_back(extra);
  return files;
}

void CrashHandler::HandOff(const std::vector<std::string>& files) const {
  CVnCfgManager reader;
  char address[260] = {};
  if (reader.Initialize(settings_.product.c_str(), 1))
    reader.GetItemString(kReportAddressPath, kReportAddressItem, "", address, sizeof(address));
  reader.Uninitialize();
  if (address[0] == '\0') return;

  UnicodeIniFile ini;
  const std::wstring section = L"Herald";
  ini.Set(section, L"Title", L"240009");
  ini.Set(section, L"Content", L"240010");
  for (size_t n = 0; n < files.size(); ++n) {
    const std::wstring number = std::to_wstring(n + 1);
    ini.Set(section, L"File" + number, ToWide(files[n]));
    ini.SetNumber(section, L"FileType" + number, 1);
  }
  ini.SetNumber(section, L"ReadOnly", 1);
  ini.Set(section, L"Key", L"Kov");
  ini.SetNumber(section, L"Type", 4);
  ini.SetNumber(section, L"FileNum", static_cast<long long>(files.size()));
  ini.Set(section, L"ReportURL", ToWide(address));

  char handoff[MAX_PATH] = {};
  const std::string temp = TempFolder();
  if (temp.empty() || ::GetTempFileNameA(temp.c_str(), "Kov", 0, handoff) == 0) return;
  if (!ini.Save(handoff)) return;

  const std::string program = settings_.program_folder + "\\Herald.Exe";
  std::string command = "\"" + program + "\" " + handoff;
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (::CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process)) {
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
}

}  // namespace kov
