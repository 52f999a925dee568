// Where the converted program goes: beside the source, named after its
// base name with "_KW.ngc" in place of the extension.
#pragma once

#include <string>
#include <string_view>

namespace kw {

// The characters that end a directory part: "/" on Linux; "\", "/" and ":"
// on Windows, which takes either slash.
#ifdef _WIN32
inline constexpr std::string_view kPathSeparators = "\\/:";
#else
inline constexpr std::string_view kPathSeparators = "/";
#endif

// Directory part (up to the last separator), then the file name without
// its extension (from its last "."), then "_KW.ngc".
std::string OutputPathFor(std::string_view sourcePath,
                          std::string_view separators = kPathSeparators);

}  // namespace kw
