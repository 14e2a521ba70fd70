/*
 * Shows the contents of a hand-off file in a centred topmost window and runs its message loop.
 * Create has to come before Run: CreateWindowExW passes the object to Procedure, which stores it
 * with the window and lets OnCreate add the controls before Create returns. Texts come from the
 * language service through Text, with Chinese ones as the fallback. Closing the window leads to
 * WM_DESTROY, whose quit message ends Run. The object has to outlive its window, which keeps a
 * plain pointer to it.
 */
#include "alert_window.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include "kov/debug_log.h"
#include "kov/wide_text.h"

namespace kov {
namespace {

// Text ids of the program's block.
constexpr unsigned kTextTitle = 240009;
constexpr unsigned kTextContent = 240010;
constexpr unsigned kTextMissing = 1;
constexpr unsigned kTextBytes = 2;
constexpr unsigned kTextReportAddress = 3;
constexpr unsigned kTextFileColumn = 4;
constexpr unsigned kTextSizeColumn = 5;
constexpr unsigned kTextOpenFolder = 6;
constexpr unsigned kTextClose = 7;

// Size of the client area: Create adds the frame, and OnCreate places the controls by it.
const int kWidth = 560;
const int kHeight = 340;

// For a child window the menu argument carries the control id, which WM_COMMAND later hands back.
// The font is lent to the control, so it has to stay alive as long as the window.
HWND AddControl(HWND parent, const wchar_t* kind, const std::wstring& text, DWORD style, int x, int y, int w,
                int h, int id, HFONT font) {
  HWND control =
      ::CreateWindowExW(0, kind, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                        reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
  if (control != nullptr && font != nullptr)
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  return control;
}

}  // namespace

const wchar_t AlertWindow::kClassName[] = L"KovHeraldAlert";

AlertWindow::~AlertWindow() {
  if (font_ != nullptr) ::DeleteObject(font_);
}

std::wstring AlertWindow::Text(unsigned id, const wchar_t* built_in) const {
  std::wstring text(kLanguageTextSize, L'\0');
  const int length =
      language_ ? language_->GetTextW(kHeraldLanguageBlock, id, &text[0], kLanguageTextSize) : 0;
  // A missing service, a length of 0 or one that fills the buffer leads to the built-in text.
  // Otherwise the cut drops the buffer's unused zeros.
  if (length > 0 && length < kLanguageTextSize) return text.substr(0, static_cast<size_t>(length));
  return built_in;
}

std::wstring AlertWindow::TextOf(const std::wstring& id) const {
  if (id == L"240009") return Text(kTextTitle, L"Ostrel Kov 错误报告");
  if (id == L"240010")
    return Text(kTextContent,
                L"程序遇到严重错误，已经关闭。下面的文件记录了出错时的情况，请把它们发送给我们：");
  return id;
}

std::wstring AlertWindow::SizeText(const std::wstring& file) const {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (!::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) return Text(kTextMissing, L"缺失");
  // Widened before the shift: a high part of 1 and a low part of 5 make 4294967301 bytes.
  const unsigned long long size =
      (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  std::wstring text = Text(kTextBytes, L"%s 字节");
  // Replaced by hand, so a translated text is not used as a format string: 1234 gives "1234 字节",
  // and a text without the mark gets the number in front.
  const size_t mark = text.find(L"%s");
  if (mark == std::wstring::npos) return std::to_wstring(size) + L" " + text;
  return text.replace(mark, 2, std::to_wstring(size));
}

bool AlertWindow::Create(HINSTANCE instance, int show) {
  // The list view class has to exist before CreateWindowExW, since OnCreate runs inside that call.
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES};
  ::InitCommonControlsEx(&controls);
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = &AlertWindow::Procedure;
  window_class.hInstance = instance;
  window_class.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.hIcon = ::LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_ERROR));
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kClassName;
  ::RegisterClassExW(&window_class);

  // The call moves left and top below zero, so the differences give the outer size. Edges of -3
  // and 563, for example, make a width of 566.
  RECT frame = {0, 0, kWidth, kHeight};
  ::AdjustWindowRectEx(&frame, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, FALSE, 0);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  const int x = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int y = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  window_ = ::CreateWindowExW(WS_EX_TOPMOST, kClassName, TextOf(handoff_.title).c_str(),
                              WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, x > 0 ? x : 0, y > 0 ? y : 0, width,
                              height, nullptr, nullptr, instance, this);
  if (window_ == nullptr) return false;
  ::ShowWindow(window_, show == SW_HIDE ? SW_SHOWNORMAL : show);
  ::UpdateWindow(window_);
  return true;
}

int AlertWindow::Run() {
  MSG message;
  // GetMessageW gives 0 for the quit message and -1 for an error; both end the loop.
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Provides Tab, Enter and Escape. Escape arrives as IDCANCEL, the id of the close button.
    if (::IsDialogMessageW(window_, &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return 0;
}

void AlertWindow::OnCreate() {
  font_ = ::CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"SimSun");
  AddControl(window_, L"STATIC", TextOf(handoff_.content), 0, 12, 12, kWidth - 24, 36, -1, font_);
  // Language texts lose their trailing blanks: a label that ends in an ASCII
  // colon gets a space before the address, a full-width colon needs none.
  std::wstring address_label = Text(kTextReportAddress, L"报告地址：");
  if (!address_label.empty() && address_label.back() == L':') address_label += L' ';
  // Without SS_NOPREFIX an ampersand in the address would be taken as a shortcut mark and not
  // shown.
  AddControl(window_, L"STATIC", address_label + handoff_.report_url, SS_NOPREFIX, 12, 52, kWidth - 24, 18, -1,
             font_);
  HWND list = AddControl(window_, WC_LISTVIEWW, L"", WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL, 12,
                         76, kWidth - 24, kHeight - 128, kFileListId, font_);
  ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
  LVCOLUMNW column = {};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  // The columns take 406 and 120 of the list's 536 pixels, which leaves 10 for its border.
  column.cx = kWidth - 24 - 130;
  const std::wstring file_column = Text(kTextFileColumn, L"文件");
  const std::wstring size_column = Text(kTextSizeColumn, L"大小");
  column.pszText = const_cast<wchar_t*>(file_column.c_str());
  ::SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  column.cx = 120;
  column.pszText = const_cast<wchar_t*>(size_column.c_str());
  ::SendMessageW(list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
  for (size_t n = 0; n < handoff_.files.size(); ++n) {
    LVITEMW item = {};
    item.mask = LVIF_TEXT;
    item.iItem = static_cast<int>(n);
    item.pszText = const_cast<wchar_t*>(handoff_.files[n].c_str());
    const int row =
        static_cast<int>(::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    const std::wstring size = SizeText(handoff_.files[n]);
    item.iItem = row;
    item.iSubItem = 1;
    item.pszText = const_cast<wchar_t*>(size.c_str());
    ::SendMessageW(list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
  }
  AddControl(window_, L"BUTTON", Text(kTextOpenFolder, L"打开文件夹"), WS_TABSTOP | BS_PUSHBUTTON, 12,
             kHeight - 42, 110, 28, kOpenFolderId, font_);
  AddControl(window_, L"BUTTON", Text(kTextClose, L"关闭"), WS_TABSTOP | BS_DEFPUSHBUTTON, kWidth - 122,
             kHeight - 42, 110, 28, IDCANCEL, font_);
}

void AlertWindow::OpenFolder() const {
  // The folder is that of the first file; with no files or no backslash in the name the button
  // does nothing.
  if (handoff_.files.empty()) return;
  const std::wstring& file = handoff_.files.front();
  const size_t slash = file.find_last_of(L'\\');
  if (slash == std::wstring::npos) return;
  const std::wstring folder = file.substr(0, slash);
  // Above 32 means success; the returned handle is really a status number.
  const INT_PTR result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(window_, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  LogPrint("Herald.exe open folder %s: %s", FromWide(folder).c_str(), result > 32 ? "done" : "failed");
}

LRESULT CALLBACK AlertWindow::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<AlertWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    // Set here because OnCreate uses window_ before CreateWindowExW has returned it.
    self->window_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  // Null for messages that come before WM_NCCREATE; those go to the default branch, which does not
  // use it.
  auto* self = reinterpret_cast<AlertWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_CREATE:
      self->OnCreate();
      return 0;
    case WM_COMMAND:
      if (LOWORD(wparam) == kOpenFolderId) self->OpenFolder();
      if (LOWORD(wparam) == IDCANCEL) ::DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace kov
