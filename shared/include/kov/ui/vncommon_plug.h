// The library-wide loader of the common plug-in library "VNCOMMON.DLL"
// (language service, virus-information service). The library is looked for
// beside the host program, then in the suite's install folder, never in the
// current directory (a planted DLL there would run inside the host); once
// loaded it stays loaded until the process ends.
#pragma once

#include <windows.h>

#include <string>

namespace kov::ui {

class VnCommonPlug {
 public:
  // Looks in the host program's folder, then in the install folder of "Kov".
  VnCommonPlug();
  // Looks in the two folders given (each with or without trailing backslash;
  // an empty one is skipped).
  VnCommonPlug(std::string first_folder, std::string second_folder);

  // The raw result of the library's GetDLLObject(type, argument): one
  // pointer past the interface (see StepBackObject), or null.
  void* GetObject(int type, int argument);
  // The library's ReleaseDLLObject(type, object), 0 without library,
  // export or object.
  int ReleaseObject(int type, void* object);
  bool Loaded() const { return library_ != nullptr; }

 private:
  bool Load();

  std::string folders_[2];
  HMODULE library_ = nullptr;  // kept for the life of the process
};

// The one loader of this library (DLL or program).
VnCommonPlug& CommonPlug();

}  // namespace kov::ui
