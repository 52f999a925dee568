// Unit Main: the program's one window, a Max step box with Convert and Exit.
#pragma once

#include <string>
#include <string_view>

#include "convert/ConvertFile.h"
#include "ui/Form.h"

namespace kw::ui {

class TMainForm : public TForm {
 public:
  explicit TMainForm(TApplication& app) : TForm(app) {}

  TXPManifest* XPManifest1 = nullptr;
  TOpenDialog* OpenDialog = nullptr;
  TEdit* Edit = nullptr;
  TButton* Button = nullptr;
  TLabel* Label1 = nullptr;
  TButton* ExitButton = nullptr;

  void ButtonClick(TComponent* Sender);
  void ExitButtonClick(TComponent* Sender);
  void FormCreate(TComponent* Sender);

  // The conversion a click runs; the tests put a scripted one here.
  using TConvertFile = ConversionResult (*)(const std::string& SourcePath, double MaxStep);
  TConvertFile Convert = &kw::ConvertFile;

  bool SetField(std::string_view Name, TComponent& Component) override;
  TNotifyEvent MethodAddress(std::string_view Name) override;
};

// The stored description of TMainForm.
extern const TFormDesc MainFormDesc;

}  // namespace kw::ui
