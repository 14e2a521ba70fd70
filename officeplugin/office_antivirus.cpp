/*
 * Serves the module's one COM class, from class object to scan. GetClassObject hands out the
 * static factory, CreateInstance makes an object, and the object's Scan passes Office's record on
 * to ScanDocument with the module handle. Objects count themselves in g_objects and LockServer
 * counts in g_locks; DllCanUnloadNow goes by their sum. The IDispatch methods work from type info
 * that is loaded from the module's own file on first need, so g_module must be set before they or
 * Scan run.
 */
#include "office_antivirus.h"

#define AVVENDOR
#include <msoav.h>

#include <new>

#include "document_scan.h"
#include "office_antivirus_ids.h"

namespace kov {

HINSTANCE g_module = nullptr;

namespace {

LONG g_objects = 0;  // KOfficeAntiVirus objects alive
LONG g_locks = 0;    // LockServer(TRUE) not yet matched

class KOfficeAntiVirus final : public IKOfficeAntiVirus, public IOfficeAntiVirus {
 public:
  KOfficeAntiVirus() { InterlockedIncrement(&g_objects); }
  // The object count drops last, after the type info is released, so the module is not reported as
  // free while this object still holds it.
  ~KOfficeAntiVirus() {
    if (type_info_) type_info_->Release();
    InterlockedDecrement(&g_objects);
  }

  // IUnknown (both bases share it).
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Both bases derive from IUnknown, so a plain cast would be ambiguous. COM compares objects by
    // their IUnknown pointer, so that request must get the same base each time.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
        IsEqualIID(iid, kIidIKOfficeAntiVirus))
      *out = static_cast<IKOfficeAntiVirus*>(this);
    else if (IsEqualIID(iid, kCatidOfficeAntiVirus))
      *out = static_cast<IOfficeAntiVirus*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  STDMETHODIMP_(ULONG) Release() override {
    // The new count is kept in a local, because references_ is gone once the object has deleted
    // itself.
    LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // IDispatch, answered from the type library.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    HRESULT loaded = LoadTypeInfo();
    if (FAILED(loaded)) return loaded;
    // The caller gets a reference of its own; the one in type_info_ stays with the object until
    // its destructor.
    type_info_->AddRef();
    *info = type_info_;
    return S_OK;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    HRESULT loaded = LoadTypeInfo();
    return FAILED(loaded) ? loaded : DispGetIDsOfNames(type_info_, names, count, ids);
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT* arg_error) override {
    HRESULT loaded = LoadTypeInfo();
    return FAILED(loaded) ? loaded
                          : DispInvoke(static_cast<IKOfficeAntiVirus*>(this), type_info_, id, flags, params,
                                       result, exception, arg_error);
  }

  // IOfficeAntiVirus. ScanDocument lets no exception out.
  STDMETHODIMP Scan(MSOAVINFO* info) override { return ScanDocument(g_module, info); }

 private:
  // Fills type_info_ once and keeps it for later calls; after a failure the next call tries again.
  // The IDispatch methods call this first, since type_info_ is null until it succeeds.
  HRESULT LoadTypeInfo() {
    if (type_info_) return S_OK;
    wchar_t path[MAX_PATH] = {};
    // A null g_module would name the host's executable instead of this module. A length of
    // MAX_PATH means the path was cut off, so it is refused.
    DWORD length = GetModuleFileNameW(g_module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return E_FAIL;
    ITypeLib* library = nullptr;
    // REGKIND_NONE loads the library without touching the registry; registering it is
    // RegisterServer's work.
    HRESULT loaded = LoadTypeLibEx(path, REGKIND_NONE, &library);
    if (FAILED(loaded)) return loaded;
    loaded = library->GetTypeInfoOfGuid(kIidIKOfficeAntiVirus, &type_info_);
    library->Release();
    return loaded;
  }

  LONG references_ = 1;
  ITypeInfo* type_info_ = nullptr;
};

// The module's one class object. It counts its references for COM's sake;
// the module stays loaded while objects or LockServer locks are alive.
class ClassFactory : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  // A static object: the count never frees it, and never goes below zero.
  STDMETHODIMP_(ULONG) Release() override {
    LONG left = DecrementAboveZero(&references_);
    return static_cast<ULONG>(left < 0 ? 0 : left);
  }

  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* object = new (std::nothrow) KOfficeAntiVirus();
    if (!object) return E_OUTOFMEMORY;
    // The new object starts with one reference. A successful QueryInterface makes it 2 and the
    // Release below leaves 1 for the caller; a refused interface leaves it at 1, and the Release
    // deletes the object.
    HRESULT result = object->QueryInterface(iid, out);
    object->Release();
    return result;
  }
  // An unlock without a lock changes nothing and says so.
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock) {
      InterlockedIncrement(&g_locks);
      return S_OK;
    }
    return DecrementAboveZero(&g_locks) < 0 ? E_UNEXPECTED : S_OK;
  }

  LONG References() const { return references_; }

 private:
  // The new value, or -1 (and no change) when the count is already 0.
  static LONG DecrementAboveZero(LONG* count) {
    // The exchange only succeeds if the count still is what was read; otherwise another thread
    // changed it and the loop reads again. A count of 1 gives 0, while a count of 0 gives -1 and
    // stays 0.
    for (;;) {
      LONG now = *count;
      if (now <= 0) return -1;
      if (InterlockedCompareExchange(count, now - 1, now) == now) return now - 1;
    }
  }

  LONG references_ = 0;
};

ClassFactory g_factory;

}  // namespace

LONG LiveObjectsAndLocks() { return g_objects + g_locks; }

LONG ClassObjectReferences() { return g_factory.References(); }

HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsEqualCLSID(clsid, kClsidKOfficeAntiVirus)) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(iid, out);
}

}  // namespace kov
