// A form's window on Win32, built from the form's stored description: a
// plain top-level window with a dialog border whose child controls follow
// the description, scaled to the text height of the font on this display.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "ui/Form.h"
#include "ui/win32/WinControls.h"
#include "ui/win32/WindowRouting.h"

namespace kw::ui {

class WinForm : public TFormWindow, private TComponentFactory {
 public:
  // Creates the window hidden, owned by `owner`, and loads the form into
  // it; the form's creation handler has run when this returns.
  WinForm(TForm& form, const TFormDesc& desc, HINSTANCE instance, HWND owner);
  ~WinForm() override;
  WinForm(const WinForm&) = delete;
  WinForm& operator=(const WinForm&) = delete;

  HWND Handle() const { return handle_; }

  // Shows the window centred on the screen, the focus on the first control
  // in the tab order.
  void Show();

  void Close() override;

 private:
  TComponent& Create(const TComponentDesc& desc) override;
  HWND CreateChild(const wchar_t* cls, DWORD style, DWORD exStyle, const TComponentDesc& desc);
  int Scaled(int value) const;
  void ApplyTabOrder();

  template <typename T>
  friend LRESULT CALLBACK RoutedWindowProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);
  LRESULT OnCommand(WPARAM wp, LPARAM lp);
  LRESULT OnActivate(WPARAM wp, LPARAM lp);
  LRESULT OnGetDefId();
  LRESULT OnClose();
  LRESULT OnDestroy();

  TForm& form_;
  const TFormDesc& desc_;
  HINSTANCE instance_;
  HWND handle_ = nullptr;
  HFONT font_ = nullptr;
  int textHeight_ = 0;
  int nextId_ = 100;     // clear of IDOK and IDCANCEL, which the dialog keys send
  HWND lastFocus_ = nullptr;  // given back when the window is activated again

  struct TabStop {
    int order;
    HWND handle;
  };
  std::vector<TabStop> tabStops_;
  std::vector<WinButton*> buttons_;
  std::vector<std::unique_ptr<TComponent>> components_;
};

}  // namespace kw::ui
