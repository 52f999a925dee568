// The application object on Win32: owns the main form and its window,
// runs the message loop and shows the message boxes.
//
// Like the classic desktop frameworks it has a window of its own, of no
// size, that owns the main form: it carries the taskbar entry (the title
// and the program icon), so that the form's dialog frame can show no icon.
#pragma once

#include <windows.h>

#include <memory>

#include "ui/Application.h"
#include "ui/Form.h"
#include "ui/win32/WinForm.h"
#include "ui/win32/WindowRouting.h"

namespace kw::ui {

class WinApplication : public TApplication {
 public:
  explicit WinApplication(HINSTANCE instance) : instance_(instance) {}
  ~WinApplication() override;

  void Initialize();

  // Creates the form from its description; the first one becomes the main
  // form, whose closing ends Run.
  template <class TFormClass>
  TFormClass& CreateForm(const TFormDesc& desc) {
    auto form = std::make_unique<TFormClass>(*this);
    TFormClass& ref = *form;
    Adopt(std::move(form), desc);
    return ref;
  }

  // Shows the main form and handles messages until it is closed.
  void Run();

  void ShowMessageBox(const std::string& Text, const std::string& Caption,
                      TMsgIcon Icon) override;
  std::string ExeName() const override;

 private:
  void Adopt(std::unique_ptr<TForm> form, const TFormDesc& desc);
  void CreateHandle();

  template <typename T>
  friend LRESULT CALLBACK RoutedWindowProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);
  LRESULT OnSetFocus();
  LRESULT OnClose();

  HINSTANCE instance_;
  HWND handle_ = nullptr;  // the application window
  std::unique_ptr<TForm> mainForm_;
  std::unique_ptr<WinForm> mainWindow_;
};

}  // namespace kw::ui
