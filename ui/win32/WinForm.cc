#include "ui/win32/WinForm.h"

#include <algorithm>
#include <stdexcept>

#include "platform/win32/WinText.h"

namespace kw::ui {
namespace {

// A dialog border: caption and close box, no resizing, no minimise or
// maximise box, and no icon in the title bar.
constexpr DWORD kFormStyle = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

SIZE TextExtent(HFONT font, const std::wstring& text) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size = {};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return size;
}

int ScreenPixelsPerInch() {
  HDC dc = GetDC(nullptr);
  const int ppi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return ppi;
}

void RegisterFormClass(HINSTANCE instance, const std::wstring& name, WNDPROC proc) {
  WNDCLASSEXW wc = {};
  if (GetClassInfoExW(instance, name.c_str(), &wc)) return;
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  // No icon of its own: a dialog frame without one shows none in its title
  // bar.  The program's icon is on the application window's taskbar entry.
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = name.c_str();
  if (!RegisterClassExW(&wc)) throw std::runtime_error(SystemMessage(GetLastError()));
}

}  // namespace

WinForm::WinForm(TForm& form, const TFormDesc& desc, HINSTANCE instance, HWND owner)
    : form_(form), desc_(desc), instance_(instance) {
  // The font follows the display's logical resolution; when its text height
  // is not the designed one, the whole layout scales with it.
  const int ppi = ScreenPixelsPerInch();
  font_ = CreateFontW(MulDiv(desc.FontHeight, ppi, 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                      DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_DONTCARE, Widen(desc.FontName).c_str());
  if (!font_) throw std::runtime_error(SystemMessage(GetLastError()));
  textHeight_ = TextExtent(font_, L"0").cy;

  const std::wstring className = L"T" + Widen(desc.Name);
  RegisterFormClass(instance, className, &RoutedWindowProc<WinForm>);

  RECT frame = {0, 0, Scaled(desc.ClientWidth), Scaled(desc.ClientHeight)};
  AdjustWindowRectEx(&frame, kFormStyle, FALSE, kFormExStyle);
  handle_ = CreateWindowExW(kFormExStyle, className.c_str(), Widen(desc.Caption).c_str(),
                            kFormStyle, Scaled(desc.Left), Scaled(desc.Top),
                            frame.right - frame.left, frame.bottom - frame.top, owner, nullptr,
                            instance, this);
  if (!handle_) throw std::runtime_error(SystemMessage(GetLastError()));
  SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);

  form_.Window = this;
  LoadForm(form_, desc_, *this);
  ApplyTabOrder();
}

WinForm::~WinForm() {
  form_.Window = nullptr;
  if (handle_) DestroyWindow(handle_);
  if (font_) DeleteObject(font_);
}

int WinForm::Scaled(int value) const { return ScaleToText(value, textHeight_, desc_.TextHeight); }

HWND WinForm::CreateChild(const wchar_t* cls, DWORD style, DWORD exStyle,
                          const TComponentDesc& desc) {
  const std::wstring text = desc.Text ? Widen(desc.Text) : std::wstring();
  if (desc.TabOrder >= 0) style |= WS_TABSTOP;
  HWND child = CreateWindowExW(exStyle, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style,
                               Scaled(desc.Left), Scaled(desc.Top), Scaled(desc.Width),
                               Scaled(desc.Height), handle_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(nextId_++)), instance_,
                               nullptr);
  if (!child) throw std::runtime_error(SystemMessage(GetLastError()));
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  if (desc.TabOrder >= 0) tabStops_.push_back({desc.TabOrder, child});
  return child;
}

TComponent& WinForm::Create(const TComponentDesc& desc) {
  std::unique_ptr<TComponent> component;
  switch (desc.Kind) {
    case TComponentKind::Label: {
      HWND label = CreateChild(L"STATIC", SS_LEFT | SS_NOPREFIX, 0, desc);
      // Its width and height follow its text.
      const SIZE size = TextExtent(font_, desc.Text ? Widen(desc.Text) : std::wstring());
      SetWindowPos(label, nullptr, 0, 0, size.cx, size.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      component = std::make_unique<WinLabel>(label);
      break;
    }
    case TComponentKind::Edit:
      component = std::make_unique<WinEdit>(
          CreateChild(L"EDIT", ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, desc));
      break;
    case TComponentKind::Button: {
      auto button = std::make_unique<WinButton>(CreateChild(L"BUTTON", BS_PUSHBUTTON, 0, desc));
      buttons_.push_back(button.get());
      component = std::move(button);
      break;
    }
    case TComponentKind::OpenDialog: {
      auto dialog = std::make_unique<WinOpenDialog>(handle_);
      if (desc.Text) dialog->Filter = desc.Text;
      dialog->Options = desc.Options;
      component = std::move(dialog);
      break;
    }
    case TComponentKind::XPManifest:
      component = std::make_unique<TXPManifest>();
      break;
  }
  components_.push_back(std::move(component));
  return *components_.back();
}

// Tab follows the order of the child windows: put them in tab order.
void WinForm::ApplyTabOrder() {
  std::stable_sort(tabStops_.begin(), tabStops_.end(),
                   [](const TabStop& a, const TabStop& b) { return a.order < b.order; });
  for (const TabStop& stop : tabStops_)
    SetWindowPos(stop.handle, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void WinForm::Show() {
  RECT frame;
  GetWindowRect(handle_, &frame);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  SetWindowPos(handle_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (!tabStops_.empty()) lastFocus_ = tabStops_.front().handle;
  ShowWindow(handle_, SW_SHOW);
  if (lastFocus_) SetFocus(lastFocus_);
}

void WinForm::Close() {
  if (handle_) SendMessageW(handle_, WM_CLOSE, 0, 0);
}

LRESULT WinForm::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND: return OnCommand(wp, lp);
    case WM_ACTIVATE: return OnActivate(wp, lp);
    case DM_GETDEFID: return OnGetDefId();
    case WM_CLOSE: return OnClose();
    case WM_DESTROY: return OnDestroy();
    default: return DefWindowProcW(handle_, msg, wp, lp);
  }
}

// A click on one of the form's buttons (mouse, Space, or Enter on it).  An
// error that escapes the handler goes to the error display; the program
// carries on.
LRESULT WinForm::OnCommand(WPARAM wp, LPARAM lp) {
  if (HIWORD(wp) != BN_CLICKED || !lp) return 0;
  const HWND from = reinterpret_cast<HWND>(lp);
  for (WinButton* button : buttons_) {
    if (button->Handle() != from) continue;
    RunHandler(form_.Application, button->OnClick, button);
    break;
  }
  return 0;
}

// The control that had the focus gets it back when a message box or the
// open dialog gives the window back its activation.
LRESULT WinForm::OnActivate(WPARAM wp, LPARAM) {
  if (LOWORD(wp) == WA_INACTIVE) {
    const HWND focus = GetFocus();
    if (focus && IsChild(handle_, focus)) lastFocus_ = focus;
  } else if (lastFocus_ && IsWindow(lastFocus_)) {
    SetFocus(lastFocus_);
  }
  return 0;
}

// No default button: Enter presses the button that has the focus, and in
// the edit box it does nothing (the dialog keys then send IDOK, which is no
// control of ours; Escape's IDCANCEL likewise).
LRESULT WinForm::OnGetDefId() {
  const HWND focus = GetFocus();
  for (WinButton* button : buttons_)
    if (button->Handle() == focus) return MAKELRESULT(GetDlgCtrlID(focus), DC_HASDEFID);
  return 0;
}

LRESULT WinForm::OnClose() {
  DestroyWindow(handle_);
  return 0;
}

LRESULT WinForm::OnDestroy() {
  PostQuitMessage(0);
  return 0;
}

}  // namespace kw::ui
