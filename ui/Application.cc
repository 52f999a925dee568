#include "ui/Application.h"

#include "convert/Messages.h"

namespace kw::ui {

std::string ExceptionMessage(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

void TApplication::ShowException(std::exception_ptr error) {
  if (!error) return;
  ShowMessageBox(ErrorDisplayText(ExceptionMessage(error)), Title, mbIconStop);
}

std::string ExtractFilePath(const std::string& path) {
  const auto end = path.find_last_of("\\/:");
  return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

}  // namespace kw::ui
