// The suite's plug-in factory exports, as VnCommon.dll and the plug-in
// dialogs offer them.
//
// GetDLLObject(id, reserved) hands out an address one pointer-width past the
// object's interface pointer; callers step back one pointer before use.
// ReleaseDLLObject(id, object) takes the object as stepped back and answers 1
// when it was the library's object and is released, else 0.
//
// Calling conventions on i686: both exports are stdcall, as the plug-in
// convention of the suite has them, and so are the operations of the objects
// they hand out (the object as first argument).
#pragma once

namespace kov {

constexpr char kVnCommonLibrary[] = "VnCommon.dll";

typedef void*(__stdcall* GetDLLObjectFn)(int id, int reserved);
typedef int(__stdcall* ReleaseDLLObjectFn)(int id, void* object);

// The interface pointer of an object handed out by a GetDLLObject export.
inline void* StepBackObject(void* result) {
  return result ? static_cast<void*>(static_cast<char*>(result) - sizeof(void*)) : nullptr;
}

// What a GetDLLObject export returns for `object`.
inline void* HandOutObject(void* object) {
  return object ? static_cast<void*>(static_cast<char*>(object) + sizeof(void*)) : nullptr;
}

}  // namespace kov
