#include "ui/Application.h"

#include "convert/ConvertFile.h"
#include "convert/Messages.h"

namespace kw::ui {

void TApplication::ShowException(std::exception_ptr error) {
  if (!error) return;
  ShowMessageBox(ErrorDisplayText(ErrorText(error)), Title, mbIconStop);
}

std::string ExtractFilePath(const std::string& path) {
  const auto end = path.find_last_of("\\/:");
  return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

}  // namespace kw::ui
