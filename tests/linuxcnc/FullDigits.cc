// Loaded into rs274 (LD_PRELOAD) by Rs274.cc.  rs274 prints the numbers of
// its canonical calls with "%.4f": four decimals, a ten-thousandth of an
// inch or of a millimetre.  A path put back together from them strays from
// the program's by up to half of that across, and on a steep wall by many
// times that in height: more than the material model's exact judging
// allows.  Every "%.4f" of a format rs274 prints to a stream is printed as
// "%.12f" instead: the program's own numbers come back exactly, and what
// LinuxCNC computes (arc centres from R) to a millionth of its last digit.
// Nothing else is changed; the interpreter reads as it does without it.
#undef _FORTIFY_SOURCE
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <initializer_list>

namespace {

// `format` with each "%.4f" made "%.12f", in `out`; `format` itself where
// it holds none or is too long for `out`.
const char* Widen(const char* format, char (&out)[2048]) {
  std::size_t o = 0;
  bool widened = false;
  for (const char* p = format; *p; ++p) {
    if (o + 8 >= sizeof out) return format;
    if (p[0] == '%' && p[1] == '.' && p[2] == '4' && p[3] == 'f') {
      for (const char c : {'%', '.', '1', '2', 'f'}) out[o++] = c;
      p += 3;
      widened = true;
    } else {
      out[o++] = *p;
    }
  }
  out[o] = 0;
  return widened ? out : format;
}

}  // namespace

// The fortified forms rs274 is built to call.
extern "C" int __fprintf_chk(std::FILE* stream, int, const char* format, ...) {
  char wide[2048];
  va_list args;
  va_start(args, format);
  const int n = std::vfprintf(stream, Widen(format, wide), args);
  va_end(args);
  return n;
}

extern "C" int __printf_chk(int, const char* format, ...) {
  char wide[2048];
  va_list args;
  va_start(args, format);
  const int n = std::vprintf(Widen(format, wide), args);
  va_end(args);
  return n;
}

extern "C" int __vfprintf_chk(std::FILE* stream, int, const char* format, va_list args) {
  char wide[2048];
  return std::vfprintf(stream, Widen(format, wide), args);
}
