#include "ui/win32/WinApplication.h"

#include <commctrl.h>

#include <stdexcept>

#include "convert/WinText.h"

namespace kw::ui {

WinApplication::~WinApplication() {
  mainWindow_.reset();
  mainForm_.reset();
}

void WinApplication::Initialize() {
  // The manifest asks for version 6 of the common controls; this loads them.
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
}

void WinApplication::Adopt(std::unique_ptr<TForm> form, const TFormDesc& desc) {
  if (mainForm_) throw std::logic_error("the program has one form");
  mainForm_ = std::move(form);
  mainWindow_ = std::make_unique<WinForm>(*mainForm_, desc, instance_);
}

void WinApplication::Run() {
  if (!mainWindow_) return;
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
              MB_OK | Icon | (owner ? 0u : static_cast<UINT>(MB_TASKMODAL)));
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
