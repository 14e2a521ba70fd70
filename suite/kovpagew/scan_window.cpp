/*
 * Shows the progress of a scan in a plain Win32 window and turns its Stop button and close box
 * into a stop flag. Create builds the window and its controls; the scan then reports through the
 * Set, Add and Update methods, which find the controls by their ids. Nothing here runs a message
 * loop of its own, so the owner has to call Pump regularly, on the thread that called Create, or
 * the button does not react. The window procedure only raises the shared flag; the window itself
 * goes away in the destructor.
 */
#include "scan_window.h"

#include "kov/appmgr.h"
#include "kov/wide_text.h"

namespace kovpagew {

const wchar_t ScanWindow::kClassName[] = L"KovScanPage";

namespace {

HINSTANCE ThisModule() {
  // Looks the module up by an address inside it, so the window class belongs to the module holding
  // this code even when that is a DLL. The reference count is left alone, so there is nothing to
  // free afterwards.
  HMODULE module = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

HWND AddControl(HWND parent, const wchar_t* kind, const wchar_t* text, DWORD style, int x, int y, int width,
                int height, int id, HFONT font) {
  // For a child window the menu parameter carries the control's id, which GetDlgItem and
  // SetDlgItemTextW use later.
  HWND control = ::CreateWindowExW(0, kind, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ThisModule(), nullptr);
  if (control) ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

}  // namespace

ScanWindow::~ScanWindow() {
  // Windows lets only the creating thread destroy a window, so the object must be destroyed on the
  // thread that called Create. The messages sent meanwhile still reach WindowProc with this
  // object, whose members are still alive here.
  if (window_) ::DestroyWindow(window_);
  if (font_) ::DeleteObject(font_);
}

bool ScanWindow::Create(const std::string& caller) {
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = ThisModule();
  window_class.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  // A system colour used as a class brush must be given as its number plus one.
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kClassName;
  ::RegisterClassW(&window_class);  // fails harmlessly when registered already

  std::wstring title = texts_->Text(kTextTitle);
  if (!caller.empty()) title += L" - " + kov::ToWide(caller);
  // The last argument hands this object to WindowProc, which picks it up in WM_NCCREATE.
  window_ = ::CreateWindowExW(0, kClassName, title.c_str(), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                              CW_USEDEFAULT, CW_USEDEFAULT, 560, 470, nullptr, nullptr, ThisModule(), this);
  // window_ stays null after a failure, and the reporting methods then leave the screen alone, so
  // the caller need not check before each call.
  if (!window_) return false;
  font_ = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  AddControl(window_, L"STATIC", texts_->Text(kTextScanning).c_str(), 0, 12, 12, 80, 18, kScanningLabel,
             font_);
  AddControl(window_, L"STATIC", L"", SS_PATHELLIPSIS, 96, 12, 436, 18, kCurrentText, font_);
  AddControl(window_, L"STATIC", (texts_->Text(kTextFilesScanned) + L" 0").c_str(), 0, 12, 36, 520, 18,
             kCountText, font_);
  AddControl(window_, L"STATIC", texts_->Text(kTextVirusesFound).c_str(), 0, 12, 60, 520, 18, kVirusLabel,
             font_);
  AddControl(window_, L"LISTBOX", L"", WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT, 12, 80,
             520, 150, kVirusList, font_);
  AddControl(window_, L"STATIC", texts_->Text(kTextNotScanned).c_str(), 0, 12, 238, 520, 18, kNotScannedLabel,
             font_);
  AddControl(window_, L"LISTBOX", L"", WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT, 12, 258,
             520, 110, kNotScannedList, font_);
  AddControl(window_, L"STATIC", L"", 0, 12, 384, 400, 18, kStatusText, font_);
  AddControl(window_, L"BUTTON", texts_->Text(kTextStop).c_str(), BS_PUSHBUTTON, 432, 380, 100, 26,
             kStopButton, font_);
  ::ShowWindow(window_, SW_SHOWNORMAL);
  ::UpdateWindow(window_);
  return true;
}

void ScanWindow::SetCurrent(const std::wstring& object, long files_scanned) {
  if (!window_) return;
  ::SetDlgItemTextW(window_, kCurrentText, object.c_str());
  const std::wstring count = texts_->Text(kTextFilesScanned) + L" " + std::to_wstring(files_scanned);
  ::SetDlgItemTextW(window_, kCountText, count.c_str());
}

void ScanWindow::AddVirus(const std::string& object, const std::string& name) {
  // Kept without the outcome, so that UpdateVirus can build the line again with another one in the
  // brackets.
  last_virus_ = kov::ToWide(name) + L"  " + texts_->Text(kTextIn) + L"  " + kov::ToWide(object);
  if (!window_) return;
  const std::wstring line = last_virus_ + L"  (" + texts_->EventText(kov::kScanEventVirus) + L")";
  ::SendDlgItemMessageW(window_, kVirusList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

void ScanWindow::UpdateVirus(const std::wstring& outcome) {
  if (!window_ || last_virus_.empty()) return;
  // The list is not sorted, so the newest virus is the last line: with three lines the index is 2.
  // An empty list gives -1 and a failed count less than that. A list box cannot change a line's
  // text, so the line is deleted and put back at the same index.
  LRESULT last = ::SendDlgItemMessageW(window_, kVirusList, LB_GETCOUNT, 0, 0) - 1;
  if (last < 0) return;
  const std::wstring line = last_virus_ + L"  (" + outcome + L")";
  ::SendDlgItemMessageW(window_, kVirusList, LB_DELETESTRING, last, 0);
  ::SendDlgItemMessageW(window_, kVirusList, LB_INSERTSTRING, last, reinterpret_cast<LPARAM>(line.c_str()));
}

void ScanWindow::AddNotScanned(const std::string& object, const std::wstring& reason) {
  if (!window_) return;
  const std::wstring line = kov::ToWide(object) + L"  (" + reason + L")";
  ::SendDlgItemMessageW(window_, kNotScannedList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

void ScanWindow::SetStatus(const std::wstring& text) {
  if (window_) ::SetDlgItemTextW(window_, kStatusText, text.c_str());
}

void ScanWindow::Pump() {
  MSG message;
  // PeekMessageW does not wait, so this returns as soon as the queue is empty. The null window
  // takes in the messages of every window of the calling thread.
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

LRESULT CALLBACK ScanWindow::WindowProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  // Null for messages that come before WM_NCCREATE; these go to the default handling below.
  auto* self = reinterpret_cast<ScanWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self) {
    if (message == WM_COMMAND && LOWORD(w) == kStopButton && HIWORD(w) == BN_CLICKED) {
      self->stop_->store(true);
      ::EnableWindow(::GetDlgItem(hwnd, kStopButton), FALSE);
      ::SetDlgItemTextW(hwnd, kStatusText, self->texts_->Text(kTextStopping).c_str());
      return 0;
    }
    // Returning 0 keeps DefWindowProcW from destroying the window, so window_ stays valid for the
    // reports still to come.
    if (message == WM_CLOSE) {  // closing the window stops the scan; the scan thread destroys it
      self->stop_->store(true);
      return 0;
    }
  }
  return ::DefWindowProcW(hwnd, message, w, l);
}

}  // namespace kovpagew
