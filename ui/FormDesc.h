// A stored form description: the window and its components as the designer
// laid them out, in pixels at 96 pixels per inch.
#pragma once

#include <span>

namespace kw::ui {

enum class TComponentKind { Label, Edit, Button, OpenDialog, XPManifest };

struct TComponentDesc {
  TComponentKind Kind;
  const char* Name;
  int Left, Top, Width, Height;  // unused for components not in the window
  const char* Text;              // caption or text; the open dialog's filter
  int TabOrder;                  // -1: not reached by Tab
  const char* OnClick;           // the handler's name, or nullptr
  unsigned Options;              // the open dialog's TOpenOption flags
};

struct TFormDesc {
  const char* Name;
  const char* Caption;
  int Left, Top;  // stored, not used: the form is centred when shown
  int ClientWidth, ClientHeight;
  const char* FontName;
  int FontHeight;  // negative: character height in pixels at 96 ppi
  int TextHeight;  // the font's text height at design time
  const char* OnCreate;
  std::span<const TComponentDesc> Components;  // in creation order
};

// A stored position or size for the text height the font has on this
// display: value * textHeight / storedTextHeight, rounded to nearest.
constexpr int ScaleToText(int value, int textHeight, int storedTextHeight) {
  if (textHeight == storedTextHeight) return value;
  const long long n = static_cast<long long>(value) * textHeight;
  const long long half = storedTextHeight / 2;
  return static_cast<int>(n >= 0 ? (n + half) / storedTextHeight : -((-n + half) / storedTextHeight));
}

}  // namespace kw::ui
