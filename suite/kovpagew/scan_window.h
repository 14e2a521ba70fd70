// The window KovPageW.dll shows while it scans: the calling program, the
// file being scanned, the count of files scanned, every virus found with its
// name and outcome, the files that could not be scanned with the reason, and
// a Stop button, in the user's language. It lives on the scan thread, which
// pumps its messages between files.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "scan_texts.h"

namespace kovpagew {

class ScanWindow {
 public:
  // `stop` is set when the user presses Stop or closes the window.
  ScanWindow(std::atomic<bool>* stop, const ScanTexts* texts) : stop_(stop), texts_(texts) {}
  ~ScanWindow();
  ScanWindow(const ScanWindow&) = delete;
  ScanWindow& operator=(const ScanWindow&) = delete;

  // Creates and shows the window; false when it cannot (the scan goes on).
  bool Create(const std::string& caller);
  void SetCurrent(const std::wstring& object, long files_scanned);
  // A new line for a virus found in `object`; UpdateVirus sets its outcome.
  void AddVirus(const std::string& object, const std::string& name);
  void UpdateVirus(const std::wstring& outcome);
  // A line for an object that could not be scanned, with the reason.
  void AddNotScanned(const std::string& object, const std::wstring& reason);
  void SetStatus(const std::wstring& text);
  // Handles the messages waiting for this thread's windows.
  void Pump();
  HWND Handle() const { return window_; }

  static const wchar_t kClassName[];
  static constexpr int kStopButton = 1001;
  static constexpr int kVirusList = 1002;
  static constexpr int kCurrentText = 1003;
  static constexpr int kCountText = 1004;
  static constexpr int kStatusText = 1005;
  static constexpr int kNotScannedList = 1006;
  static constexpr int kNotScannedLabel = 1007;
  static constexpr int kVirusLabel = 1008;
  static constexpr int kScanningLabel = 1009;

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM w, LPARAM l);

  std::atomic<bool>* stop_;
  const ScanTexts* texts_;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  std::wstring last_virus_;
};

}  // namespace kovpagew
