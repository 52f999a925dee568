// The base of every form: its components are created from its stored
// description and bound to the form's fields and handlers by name.
#pragma once

#include <string_view>

#include "ui/Application.h"
#include "ui/Components.h"
#include "ui/FormDesc.h"

namespace kw::ui {

// What a form needs of the window that shows it.
class TFormWindow {
 public:
  virtual ~TFormWindow() = default;
  virtual void Close() = 0;
};

// Makes the component a description names, owned by the window system.
class TComponentFactory {
 public:
  virtual ~TComponentFactory() = default;
  virtual TComponent& Create(const TComponentDesc& desc) = 0;
};

class TForm : public TComponent {
 public:
  explicit TForm(TApplication& app) : Application(app) {}

  TApplication& Application;
  TFormWindow* Window = nullptr;  // set by the window system

  // Closes the window; closing the main form ends the program.
  void Close() {
    if (Window) Window->Close();
  }

  // Binding by name, used while the description is loaded.  Each returns
  // false (or an empty handler) for a name the form does not declare.
  virtual bool SetField(std::string_view Name, TComponent& Component) = 0;
  virtual TNotifyEvent MethodAddress(std::string_view Name) = 0;
};

// Runs an event handler; an error that escapes it goes to the application's
// error display, and the program carries on.
void RunHandler(TApplication& app, const TNotifyEvent& handler, TComponent* Sender);

// Creates the described components through `factory`, binds them to the
// form's fields and their click handlers, then runs the creation handler.
// A name the form does not declare is a programming error: std::logic_error.
void LoadForm(TForm& form, const TFormDesc& desc, TComponentFactory& factory);

}  // namespace kw::ui
