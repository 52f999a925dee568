// The components of a form on Win32: child windows of the form, and the
// common open-file dialog.
#pragma once

#include <windows.h>

#include <string>

#include "platform/win32/WinText.h"
#include "ui/Components.h"

namespace kw::ui {

// A label, edit box or button: a child window, its text through the W API.
template <class Base>
class WinControl : public Base {
 public:
  explicit WinControl(HWND handle) : handle_(handle) {}
  HWND Handle() const { return handle_; }

  std::string Text() const override {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(handle_)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(handle_, text.data(), static_cast<int>(text.size()))));
    return Narrow(text);
  }
  void SetText(const std::string& text) override { SetWindowTextW(handle_, Widen(text).c_str()); }
  bool Enabled() const override { return IsWindowEnabled(handle_) != FALSE; }
  void SetEnabled(bool enabled) override { EnableWindow(handle_, enabled ? TRUE : FALSE); }

 private:
  HWND handle_;
};

using WinLabel = WinControl<TLabel>;
using WinEdit = WinControl<TEdit>;
using WinButton = WinControl<TButton>;

// GetOpenFileNameW, owned by the form's window so that it is modal to the
// whole program.
class WinOpenDialog : public TOpenDialog {
 public:
  explicit WinOpenDialog(HWND owner) : owner_(owner) {}
  bool Execute() override;

  static constexpr DWORD kFileBufferSize = 260;  // characters, the final zero included

 private:
  HWND owner_;
};

}  // namespace kw::ui
