// The suite's scan page component (KovPageW.dll): scans a list of targets on
// a thread of its own, shows a scan window while it scans and asks a callback
// for every decision.
//
// A client loads the library, calls the export "GetDLLObject" (stdcall) with
// (kScanPageEngineObject, 0) and steps back one pointer (kov/plugin_factory.h)
// to reach the engine object. The engine's and the callback's operations are
// member functions with the compiler's default convention (thiscall on i686)
// and keep the order below.
#pragma once

#include <cstdint>

#include "kov/appmgr.h"

namespace kov {

constexpr char kScanPageLibrary[] = "KovPageW.dll";
constexpr char kScanPageFactoryExport[] = "GetDLLObject";
constexpr int kScanPageEngineObject = 0x1104;

// QueryValue ids and values.
constexpr uint32_t kScanPageValueUi = 0;  // kScanPageShowsWindow when scans show a window
constexpr uintptr_t kScanPageShowsWindow = 1;

// Answers to the decision operations (OnVirusFound, OnBackupFailed).
constexpr uint32_t kPageAnswerIgnore = 5;
constexpr uint32_t kPageAnswerClean = 6;
constexpr uint32_t kPageAnswerDelete = 7;
constexpr uint32_t kPageAnswerDefault = 0xFFFFFFFF;  // the component decides

// The message that ends a scan session (OnMessage).
constexpr char kScanPageEndMessage[] = "ScanEnd";

// The client's callback. Operations 1 to 8 get the scan middle layer's event
// record (kov/appmgr.h): the object, and the virus record with the event type
// at offset 6.
class IScanPageCallback {
 public:
  // An object is about to be scanned; once at the start of every scan with
  // an empty object name.
  virtual uint32_t OnScanObject(VNScanEvent* event) = 0;
  // A decision: a virus was found (type 1) or cleaning failed (type 4).
  virtual uint32_t OnVirusFound(VNScanEvent* event) = 0;
  // The outcome for an object (types of kov/appmgr.h).
  virtual uint32_t OnScanResult(VNScanEvent* event) = 0;
  virtual uint32_t OnReserved4(VNScanEvent* event) = 0;
  // A decision: no copy could be kept before changing the object (type 19);
  // no_question set when the answer is not used.
  virtual uint32_t OnBackupFailed(VNScanEvent* event) = 0;
  virtual uint32_t OnReserved6(VNScanEvent* event) = 0;
  virtual uint32_t OnReserved7(VNScanEvent* event) = 0;
  virtual uint32_t OnReserved8(VNScanEvent* event) = 0;
  // A message of the component; kScanPageEndMessage when it has nothing
  // left to scan.
  virtual uint32_t OnMessage(const char* text, uint32_t length) = 0;
  virtual uint32_t OnReserved10(uintptr_t value) = 0;
  virtual uint32_t OnReserved11(uintptr_t value) = 0;
  virtual uint32_t OnReserved12(uintptr_t value) = 0;
  virtual uint32_t OnReserved13(uintptr_t value) = 0;
  virtual uint32_t OnReserved14(uintptr_t value) = 0;
  // The client's own start and end notifications.
  virtual uint32_t ScanStart() = 0;
  virtual uint32_t ScanEnd() = 0;

 protected:
  ~IScanPageCallback() = default;
};

// The engine object. Results are 1 on success, 0 on failure.
class IScanPageEngine {
 public:
  // The calling program's name, shown in the scan window.
  virtual int SetCallerName(const char* name) = 0;
  virtual int AddRef() = 0;
  // *value for `id` (kScanPageValueUi).
  virtual int QueryValue(uint32_t id, uintptr_t* value) = 0;
  // Gives back one reference; the last one stops any scan and waits for it.
  virtual int Release() = 0;
  // Scans a target list: UTF-16 strings each ended by 0, the list ended by
  // an empty string (read up to kScanPageListChars characters), for
  // `application`; the list is copied. A list given while a scan runs is
  // scanned after it in the same session.
  virtual int ScanList(const wchar_t* targets, uint32_t application, const char* caller) = 0;
  // Stops the running scan and drops the lists still waiting; the session
  // then ends with kScanPageEndMessage.
  virtual int Stop() = 0;
  // Installs `callback` (null: none).
  virtual int SetCallback(IScanPageCallback* callback) = 0;
  // The callback installed now (null when none).
  virtual int GetCallback(IScanPageCallback** callback) = 0;

 protected:
  ~IScanPageEngine() = default;
};

// A target list is at most 1560 bytes.
constexpr uint32_t kScanPageListBytes = 1560;
constexpr uint32_t kScanPageListChars = kScanPageListBytes / sizeof(wchar_t);

}  // namespace kov
