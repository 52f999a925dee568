#include "ui/win32/WinApplication.h"

#include <commctrl.h>

#include <stdexcept>

#include "platform/win32/WinText.h"

namespace kw::ui {
namespace {

UINT SystemIcon(TMsgIcon icon) {
  switch (icon) {
    case mbIconStop: return MB_ICONSTOP;
    case mbIconInformation: return MB_ICONINFORMATION;
  }
  return 0;
}

}  // namespace

WinApplication::~WinApplication() {
  mainWindow_.reset();
  mainForm_.reset();
  if (handle_) DestroyWindow(handle_);
}

void WinApplication::Initialize() {
  // The manifest asks for version 6 of the common controls; this loads them.
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
}

// The application window: captioned with the title, so that it names the
// taskbar entry, and carrying the program icon there.
void WinApplication::CreateHandle() {
  const wchar_t* className = L"TApplication";
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &RoutedWindowProc<WinApplication>;
  wc.hInstance = instance_;
  wc.hIcon = LoadIconW(instance_, L"MAINICON");
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = className;
  if (!RegisterClassExW(&wc)) throw std::runtime_error(SystemMessage(GetLastError()));
  handle_ = CreateWindowExW(0, className, Widen(Title).c_str(),
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                            GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2,
                            0, 0, nullptr, nullptr, instance_, this);
  if (!handle_) throw std::runtime_error(SystemMessage(GetLastError()));
}

void WinApplication::Adopt(std::unique_ptr<TForm> form, const TFormDesc& desc) {
  if (mainForm_) throw std::logic_error("the program has one form");
  if (!handle_) CreateHandle();
  mainForm_ = std::move(form);
  mainWindow_ = std::make_unique<WinForm>(*mainForm_, desc, instance_, handle_);
}

LRESULT WinApplication::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SETFOCUS: return OnSetFocus();
    case WM_CLOSE: return OnClose();
    default: return DefWindowProcW(handle_, msg, wp, lp);
  }
}

// Activated from the taskbar: hand the activation on to the window in front,
// the main form or the box or dialog it is showing.
LRESULT WinApplication::OnSetFocus() {
  const HWND front = GetLastActivePopup(handle_);
  if (front && front != handle_ && IsWindowVisible(front) && IsWindowEnabled(front)) SetFocus(front);
  return 0;
}

// Close from the taskbar closes the main form, which ends the program.
LRESULT WinApplication::OnClose() {
  if (mainForm_) mainForm_->Close();
  return 0;
}

void WinApplication::Run() {
  if (!mainWindow_) return;
  ShowWindow(handle_, SW_SHOWNORMAL);
  mainWindow_->Show();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // The dialog keys (Tab, Shift+Tab, Enter, Space) on a plain window.
    const HWND main = mainWindow_->Handle();
    if (main && IsDialogMessageW(main, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void WinApplication::ShowMessageBox(const std::string& Text, const std::string& Caption,
                                    TMsgIcon Icon) {
  // Owned by the main window, so the whole program waits for it.
  const HWND owner = mainWindow_ ? mainWindow_->Handle() : nullptr;
  MessageBoxW(owner, Widen(Text).c_str(), Widen(Caption).c_str(),
              MB_OK | SystemIcon(Icon) | (owner ? 0u : static_cast<UINT>(MB_TASKMODAL)));
}

std::string WinApplication::ExeName() const {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return Narrow(path);
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace kw::ui
