// The COM class KOfficeAntiVirus (apartment-threaded, no aggregation): its
// dual interface IKOfficeAntiVirus, described by the module's type library,
// and IOfficeAntiVirus, whose Scan Office calls before it opens a document.
// The class factory and the module's object and lock counts live here too.
#pragma once

#include <windows.h>
#include <ole2.h>

namespace kov {

// The module's instance handle, set by DllMain.
extern HINSTANCE g_module;

// Objects alive plus LockServer locks: DllCanUnloadNow answers S_OK at 0.
LONG LiveObjectsAndLocks();

// References held on the class object (not counted as a lock).
LONG ClassObjectReferences();

// DllGetClassObject's work for the one class of the module.
HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out);

}  // namespace kov
