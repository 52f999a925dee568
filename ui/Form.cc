#include "ui/Form.h"

#include <stdexcept>
#include <string>

namespace kw::ui {
namespace {

TNotifyEvent Handler(TForm& form, const TFormDesc& desc, const char* name) {
  TNotifyEvent handler = form.MethodAddress(name);
  if (!handler)
    throw std::logic_error(std::string(desc.Name) + " has no handler " + name);
  return handler;
}

}  // namespace

void RunHandler(TApplication& app, const TNotifyEvent& handler, TComponent* Sender) {
  if (!handler) return;
  try {
    handler(Sender);
  } catch (...) {
    app.ShowException(std::current_exception());
  }
}

void LoadForm(TForm& form, const TFormDesc& desc, TComponentFactory& factory) {
  for (const TComponentDesc& c : desc.Components) {
    TComponent& component = factory.Create(c);
    if (!form.SetField(c.Name, component))
      throw std::logic_error(std::string(desc.Name) + " has no field " + c.Name);
    if (c.OnClick) {
      auto* button = dynamic_cast<TButton*>(&component);
      if (!button) throw std::logic_error(std::string(c.Name) + " is not a button");
      button->OnClick = Handler(form, desc, c.OnClick);
    }
  }
  if (desc.OnCreate) Handler(form, desc, desc.OnCreate)(&form);
}

}  // namespace kw::ui
