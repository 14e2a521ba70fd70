// The export of KovTrust.dll for the suite's programs: GetDLLObject.
#include <windows.h>

#include <new>

#include "act_def_list.h"
#include "kov/act_def_list_api.h"

// A new object per call: kActDefListObject gives a CActDefList over the
// running program's folders. The result points one pointer-width past the
// object's interface pointer. The dialog object (kActDefDialogObject) is not
// part of this library yet, so that id, like any other, gives null.
extern "C" void* __stdcall GetDLLObject(int id, int /*reserved*/) {
  if (id != kov::kActDefListObject) return nullptr;
  auto* list = new (std::nothrow) kov::trust::CActDefList(kov::trust::TrustFolders::ForHostProgram());
  if (!list) return nullptr;
  return reinterpret_cast<char*>(static_cast<kov::IActDefList*>(list)) + sizeof(void*);
}
