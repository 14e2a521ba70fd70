// The window KovPageW.dll shows while it scans: the calling program, the
// file being scanned, the count of files scanned, every virus found with its
// name and outcome, and a Stop button. It lives on the scan thread, which
// pumps its messages between files.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

namespace kovpagew {

class ScanWindow {
 public:
  // `stop` is set when the user presses Stop or closes the window.
  explicit ScanWindow(std::atomic<bool>* stop) : stop_(stop) {}
  ~ScanWindow();
  ScanWindow(const ScanWindow&) = delete;
  ScanWindow& operator=(const ScanWindow&) = delete;

  // Creates and shows the window; false when it cannot (the scan goes on).
  bool Create(const std::string& caller);
  void SetCurrent(const std::wstring& object, long files_scanned);
  // A new line for a virus found in `object`; UpdateVirus sets its outcome.
  void AddVirus(const std::string& object, const std::string& name);
  void UpdateVirus(const std::string& outcome);
  void SetStatus(const std::wstring& text);
  // Handles the messages waiting for this thread's windows.
  void Pump();
  HWND Handle() const { return window_; }

  static const wchar_t kClassName[];
  static const wchar_t kTitle[];
  static constexpr int kStopButton = 1001;
  static constexpr int kVirusList = 1002;
  static constexpr int kCurrentText = 1003;
  static constexpr int kCountText = 1004;
  static constexpr int kStatusText = 1005;

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM w, LPARAM l);

  std::atomic<bool>* stop_;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  std::string last_virus_;
};

}  // namespace kovpagew
