/*
 * Runs a program from the program folder and gathers its exit code and printed text. Standard
 * output and standard error go to one file in the caller's temporary folder, which is read back
 * after the process has ended. A failed start or a timeout returns early, with the output not
 * read.
 */
#include "program_run.h"

#include <windows.h>

#include "kov/program_folder.h"
#include "kov/win_handles.h"

namespace kov_test {

constexpr DWORD kProgramWaitMs = 120000;  // generous: a loaded machine starts programs slowly

ProgramRun RunProgram(const TempDir& temp, const std::string& program, const std::string& arguments) {
  ProgramRun run;
  const std::string out_path = temp.File("program-output.txt");
  // The child can write only through an inheritable handle, hence TRUE here and in CreateProcessA.
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  {
    kov::ScopedFile out(CreateFileA(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return run;
    std::string command = "\"" + kov::ProgramFolder() + "\\" + program + "\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out.Get();
    startup.hStdError = out.Get();
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process))
      return run;
    kov::ScopedHandle process_handle(process.hProcess);
    kov::ScopedHandle thread_handle(process.hThread);
    if (WaitForSingleObject(process.hProcess, kProgramWaitMs) != WAIT_OBJECT_0) {
      TerminateProcess(process.hProcess, 1);
      return run;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    run.exit_code = static_cast<long>(code);
  }
  // The block above has closed the writing handle, which could otherwise keep the file from being
  // opened for reading.
  run.output = ReadFileText(out_path);
  return run;
}

}  // namespace kov_test
