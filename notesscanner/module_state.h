// The scanner's process-wide state: kept between Init, the ScanNote calls
// and Cleanup, and released on process detach.
#pragma once

#include <windows.h>

#include <string>

#include "kov/language_service.h"
#include "kov/scan_session.h"
#include "kov/virus_info.h"
#include "kov/win_handles.h"

namespace kov::notesift {

struct ModuleState {
  HINSTANCE instance = nullptr;
  bool initialised = false;
  std::string temp_folder;  // Windows temporary path + "VnNotes\"
  std::string notice_file;  // "nVninfo.ino" beside the host program
  int method_virus = 0;     // item 10
  int method_kill_failed = 0;  // item 11
  int method_backup_fail = 0;  // item 109
  int prompt_limit = 0;        // item 97
  int hub_logging = -1;        // item 33
  std::string install_folder;  // without trailing "\"
  std::string environment_folder;  // the install folder the kept environment came from
  ScopedLibrary common_library;  // VnCommon.dll
  ILanguageService* language = nullptr;
  IVirusInfo* virus_info = nullptr;
  ScanSession session;  // application manager chain and scan middle layer
};

ModuleState& State();

// Gives back the chain and the common library (end of a call, process detach).
void ReleaseEnvironment();

// The text `id` of the string table, replaced by the language object's text
// when it has one.
std::string Text(unsigned id);

// The folder of the host program with a trailing "\".
std::string HostFolder();

}  // namespace kov::notesift
