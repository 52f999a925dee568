// Byte-string helpers with the program's own rules: trimming removes every
// byte from 0 to 32 at both ends; upper-casing changes "a" to "z" only.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kw {

inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

inline std::string_view Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

inline char UpCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

inline void AppendUpperCase(std::string& out, std::string_view s) {
  const std::size_t at = out.size();
  out.append(s);
  for (std::size_t i = at; i < out.size(); ++i) out[i] = UpCase(out[i]);
}

// A finite double in the shortest text that reads back as it: "5000",
// "22.62", "1e+21".  Where the C++ library has no floating-point
// std::to_chars (the WebAssembly build's), the fewest digits of printf's
// correctly rounded ones that read back, whole numbers below 1e15 without
// an exponent.
inline std::string ShortestText(double v) {
  char text[32];
#ifdef __cpp_lib_to_chars
  const auto end = std::to_chars(text, text + sizeof text, v);
  return std::string(text, end.ptr);
#else
  if (v == std::trunc(v) && std::fabs(v) < 1e15) {
    std::snprintf(text, sizeof text, "%.0f", v);
    return text;
  }
  for (int digits = 1; digits < 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    if (std::strtod(text, nullptr) == v) return text;
  }
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
#endif
}

}  // namespace kw
