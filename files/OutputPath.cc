#include "files/OutputPath.h"

namespace kw {

std::string OutputPathFor(std::string_view sourcePath, std::string_view separators) {
  const std::size_t sep = sourcePath.find_last_of(separators);
  const std::size_t nameAt = sep == std::string_view::npos ? 0 : sep + 1;
  const std::size_t dot = sourcePath.find_last_of('.');
  const std::size_t baseEnd =
      (dot != std::string_view::npos && dot >= nameAt) ? dot : sourcePath.size();
  std::string out(sourcePath.substr(0, baseEnd));
  out += "_KW.ngc";
  return out;
}

}  // namespace kw
