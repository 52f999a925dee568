// The components a form is made of, as the window logic sees them.  The
// window system behind them (Win32 in the program, a scripted stand-in in
// the tests) implements the abstract ones; texts are UTF-8.
#pragma once

#include <functional>
#include <string>

namespace kw::ui {

class TComponent {
 public:
  virtual ~TComponent() = default;
};

// An event handler; it receives the component that raised the event.
using TNotifyEvent = std::function<void(TComponent* Sender)>;

class TControl : public TComponent {
 public:
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
};

class TLabel : public TControl {};
class TEdit : public TControl {};

class TButton : public TControl {
 public:
  TNotifyEvent OnClick;
};

// Options of the open dialog; the Win32 layer maps them to OFN_* flags
// (and always asks for the Explorer-style dialog).
enum TOpenOption : unsigned {
  ofFileMustExist = 1u << 0,
  ofEnableSizing = 1u << 1,
  ofForceShowHidden = 1u << 2,
  ofHideReadOnly = 1u << 3,
};

// The system's open-file dialog.  It keeps FileName, FilterIndex and the
// read-only box from one showing to the next; the program never clears them.
class TOpenDialog : public TComponent {
 public:
  // "Name|pattern|Name|pattern...", as stored with the form.
  std::string Filter;
  unsigned Options = 0;
  std::string InitialDir;
  std::string FileName;  // the full path chosen last
  int FilterIndex = 1;   // 1-based, the entry chosen last
  bool ReadOnlyChecked = false;

  // Shows the dialog modally.  True when the user chose a file; false when
  // the dialog was cancelled or failed.
  virtual bool Execute() = 0;
};

// Marks a program that asks for the current visual style; the request
// itself is the application manifest in the executable's resources.
class TXPManifest : public TComponent {};

}  // namespace kw::ui
