// KovTrust.dll's catalogue object as the suite's programs see it. A caller
// loads the library, resolves "GetDLLObject" and calls it with
// kActDefListObject; the result points one pointer-width past the object's
// interface pointer, so the caller steps back one pointer (ActDefListFrom).
//
// The operations are called through the virtual table in the order declared
// here; never reorder them. Each returns 0 (S_OK) or 0x80004005 (E_FAIL).
#pragma once

#include <windows.h>

namespace kov {

class IActDefList {
 public:
  // Loads the catalogue, detects the installed software and reads the stored
  // protect list. 0 when at least one software element was loaded, else
  // E_FAIL. dwParam: 0 load and record the catalogue version, 1 load only,
  // USERLIB_UPDATE load only when the automatic protection is on and the
  // catalogue is newer than the version last recorded (then record it).
  virtual int __stdcall Init(int dwParam) = 0;
  // *out := 0 nothing protected, 1 partly, 2 everything (or nothing installed).
  virtual int __stdcall CheckProtected(int* out) = 0;
  // Writes the protect rules of every installed supported software whose
  // rules are missing or outdated (not those the user owns or changed) and
  // tells the monitor service.
  virtual int __stdcall Update() = 0;
  // Empties the software list and releases the rule store.
  virtual int __stdcall Uninit() = 0;
  // Releases everything and destroys the object.
  virtual int __stdcall Release() = 0;
};

constexpr int kActDefListObject = 4864;
constexpr int kActDefDialogObject = 4865;
// Init's dwParam after an update of the rule library.
constexpr int USERLIB_UPDATE = 2;

// The export: GetDLLObject(id, reserved), stdcall.
typedef void*(__stdcall* TrustGetDLLObjectFn)(int id, int reserved);

// The interface behind a GetDLLObject result.
inline IActDefList* ActDefListFrom(void* result) {
  return result ? reinterpret_cast<IActDefList*>(static_cast<char*>(result) - sizeof(void*)) : nullptr;
}

}  // namespace kov
