#include "ui/Main.h"

#include <clocale>

#include "convert/Messages.h"
#include "number/NumberSyntax.h"
#include "number/Text.h"

namespace kw::ui {
namespace {

template <class T>
bool Bind(T*& field, TComponent& component) {
  field = dynamic_cast<T*>(&component);
  return field != nullptr;
}

}  // namespace

void TMainForm::ButtonClick(TComponent*) {
  // The box's own reading: "." is the decimal point whatever the regional
  // settings, and a text that is not a number counts as 0.
  const double MaxStep = ReadNumberOr0(Trim(Edit->Text()));
  if (!(MaxStep > 0 && MaxStep < 10)) {
    Application.ShowMessageBox(kIncorrectMaxStep, "Error", mbIconStop);
    return;
  }

  OpenDialog->InitialDir = ExtractFilePath(Application.ExeName());
  if (!OpenDialog->Execute()) return;
  const std::string SourcePath(Trim(OpenDialog->FileName));

  Edit->SetEnabled(false);
  const ConversionResult result = Convert(SourcePath, MaxStep);
  if (result.EmptyFile) Application.ShowMessageBox(kFileIsEmpty, "Error", mbIconStop);
  Edit->SetEnabled(true);
  if (result.Failed)
    Application.ShowMessageBox(kIncorrectFormat, "Error", mbIconStop);
  else
    Application.ShowMessageBox(kDone, "Info", mbIconInformation);
  if (result.Error) Application.ShowException(result.Error);
}

void TMainForm::ExitButtonClick(TComponent*) { Close(); }

void TMainForm::FormCreate(TComponent*) {
  // The number syntax and the number text always use "." and never ask the
  // regional settings, so there is nothing of ours to set here.  Pinning the
  // C runtime's numeric locale keeps anything else in the process the same.
  std::setlocale(LC_NUMERIC, "C");
}

bool TMainForm::SetField(std::string_view Name, TComponent& Component) {
  if (Name == "XPManifest1") return Bind(XPManifest1, Component);
  if (Name == "OpenDialog") return Bind(OpenDialog, Component);
  if (Name == "Edit") return Bind(Edit, Component);
  if (Name == "Button") return Bind(Button, Component);
  if (Name == "Label1") return Bind(Label1, Component);
  if (Name == "ExitButton") return Bind(ExitButton, Component);
  return false;
}

TNotifyEvent TMainForm::MethodAddress(std::string_view Name) {
  if (Name == "ButtonClick") return [this](TComponent* s) { ButtonClick(s); };
  if (Name == "ExitButtonClick") return [this](TComponent* s) { ExitButtonClick(s); };
  if (Name == "FormCreate") return [this](TComponent* s) { FormCreate(s); };
  return {};
}

}  // namespace kw::ui
