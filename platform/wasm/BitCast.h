// std::bit_cast for the WebAssembly build, whose C++ library (emscripten
// 3.1.6's libc++ 13) predates it.  The build hands this header to every
// compile (-include); the compiler's builtin does the work, as the newer
// libraries' own std::bit_cast does.
#pragma once

#include <version>

#ifndef __cpp_lib_bit_cast
#include <type_traits>

namespace std {

template <class To, class From>
  requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
           is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}

}  // namespace std
#endif
