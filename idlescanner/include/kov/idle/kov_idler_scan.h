// The idle scanner's scan controller: loads the scan page component, reads
// the screen-saver scan settings (node {0x4015, 2}), hands the targets to
// the component, answers its decisions from the settings and waits until it
// reports the end of its scan, or until the suite's hub says stop (message 100).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "kov/cfg_manager.h"
#include "kov/hub_client.h"
#include "kov/idle/target_list.h"
#include "kov/plugin_factory.h"
#include "kov/scan_page.h"
#include "kov/win_handles.h"

namespace kov {

// Settings items of node {0x4015, 2}.
constexpr uint32_t kIdleItemScanType = 53;
constexpr uint32_t kIdleItemExtraTargets = 54;
constexpr uint32_t kIdleItemVirusAction = 10;
constexpr uint32_t kIdleItemCleanFailedAction = 11;
constexpr uint32_t kIdleItemBackupFailedAction = 109;
// Scan type bits of item 53.
constexpr uint32_t kIdleScanBoot = 0x01, kIdleScanMail = 0x02, kIdleScanMemory = 0x04, kIdleScanNone = 0x08,
                   kIdleScanFixedDrives = 0x10, kIdleScanExtra = 0x20;
// The hub message that ends the scan.
constexpr unsigned kIdleStopMessage = 100;

// What a run depends on; the defaults are the program's own.
struct IdleScanOptions {
  DWORD start_wait_ms = 60000;  // for the component to report the start
  DWORD end_wait_ms = 60000;    // for its end after a stop order or a start time-out
  // For the component's Release, which ends its scan thread; a component
  // stuck longer is left loaded and the program goes on to exit.
  DWORD release_wait_ms = 30000;
  // How long the component's first call waits until every list of the scan
  // is handed over (so the lists make one session).
  DWORD lists_wait_ms = 60000;
  // The component's factory; null: "GetDLLObject" of "KovPageW.dll".
  GetDLLObjectFn page_factory = nullptr;
  const char* hub_folder = nullptr;      // CommHub.dll's folder (null: the bare name)
  CVnCfgManager* settings = nullptr;     // null: g_CfgMamanger
  const SystemPlaces* places = nullptr;  // null: the machine's
};

class CKovIdlerScan : public IHubSink {
 public:
  explicit CKovIdlerScan(const IdleScanOptions& options = IdleScanOptions());
  virtual ~CKovIdlerScan();  // releases the engine, the component, the hub object and library
  CKovIdlerScan(const CKovIdlerScan&) = delete;
  CKovIdlerScan& operator=(const CKovIdlerScan&) = delete;

  int Init();
  int Scan();
  // Starts up to three scans by the scan type bits; 1 when one was started.
  int ScanType(uint32_t bits, const char* extra);
  // Restores the component's callback, closes the hub connection (waiting
  // for a running sink), releases the component and unloads it, then closes
  // the events and the settings reader.
  int Uninit();
  // True when the component did not give back its engine in time (left loaded).
  bool ComponentStuck() const { return component_stuck_; }

  int __stdcall OnHubMessage(unsigned message, const void* data, int length) override;
  int IOCNotifyMessage(unsigned message, const char* text, int length);

  // The sink the component calls, and what it installed before.
  IScanPageCallback* Sink() { return &sink_; }
  IScanPageEngine* Engine() const { return engine_; }

 private:
  // Passes every operation to the callback installed before, except the
  // decisions, the start and the end.
  class EngineSink : public IScanPageCallback {
   public:
    explicit EngineSink(CKovIdlerScan* owner) : owner_(owner) {}
    uint32_t OnScanObject(VNScanEvent* event) override;
    uint32_t OnVirusFound(VNScanEvent* event) override;
    uint32_t OnScanResult(VNScanEvent* event) override;
    uint32_t OnReserved4(VNScanEvent*) override { return 0; }
    uint32_t OnBackupFailed(VNScanEvent* event) override;
    uint32_t OnReserved6(VNScanEvent* event) override;
    uint32_t OnReserved7(VNScanEvent* event) override;
    uint32_t OnReserved8(VNScanEvent*) override { return 1; }
    uint32_t OnMessage(const char* text, uint32_t length) override;
    uint32_t OnReserved10(uintptr_t value) override;
    uint32_t OnReserved11(uintptr_t value) override;
    uint32_t OnReserved12(uintptr_t value) override;
    uint32_t OnReserved13(uintptr_t value) override;
    uint32_t OnReserved14(uintptr_t) override { return 0; }
    uint32_t ScanStart() override;
    uint32_t ScanEnd() override;

   private:
    IScanPageCallback* Previous() const { return owner_->previous_; }
    // Holds the component's thread until every list of the scan was given.
    void WaitForLists() const;
    // The answer to a decision from the settings, or the previous callback's.
    uint32_t Decide(VNScanEvent* event, uint32_t (IScanPageCallback::*pass_on)(VNScanEvent*));

    CKovIdlerScan* owner_;
    bool first_call_ = true;
  };

  bool LoadEngine();
  bool StartScan(const TargetList& list);
  // Gives the engine back within release_wait_ms and unloads the component;
  // false (the component left loaded) when its Release did not return.
  bool ReleaseEngine();
  bool StopOrdered() const { return stop_ordered_.load(); }
  static const uint32_t kSettingsPath[];

  IdleScanOptions options_;
  SystemPlaces machine_places_;
  CVnCfgManager* settings_;
  int hub_enabled_ = 1;
  HubClient hub_;
  EngineSink sink_{this};
  IScanPageCallback* previous_ = nullptr;
  bool sink_installed_ = false;
  ScopedLibrary page_library_;
  uintptr_t page_value_ = 0;
  IScanPageEngine* engine_ = nullptr;
  bool component_stuck_ = false;
  ScopedHandle started_;
  ScopedHandle ended_;
  // A stop order (hub message 100) is remembered, also one that comes
  // before the first list.
  std::atomic<bool> stop_ordered_{false};
  ScopedHandle stop_event_;
  // Set while no lists are being handed over; the thread handing them over.
  ScopedHandle lists_given_;
  std::atomic<DWORD> giving_thread_{0};
};

}  // namespace kov
