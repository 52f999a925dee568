// The window procedure of each of our window classes: it finds the C++
// object behind the window (handed over in CreateWindowEx's last argument
// and kept in GWLP_USERDATA) and passes the message to its HandleMessage.
// Messages that arrive before WM_NCCREATE, or after WM_NCDESTROY, go to
// DefWindowProc.
#pragma once

#include <windows.h>

namespace kw::ui {

// T has a member `HWND handle_` and `LRESULT HandleMessage(UINT, WPARAM,
// LPARAM)`, and names this function a friend.
template <typename T>
LRESULT CALLBACK RoutedWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<T*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    self->handle_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self || !self->handle_) return DefWindowProcW(hwnd, msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->handle_ = nullptr;
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  return self->HandleMessage(msg, wp, lp);
}

}  // namespace kw::ui
