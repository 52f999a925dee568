// Byte-string helpers with the program's own rules: trimming removes every
// byte from 0 to 32 at both ends; upper-casing changes "a" to "z" only.
#pragma once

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

}  // namespace kw
