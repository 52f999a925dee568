// The one place that knows how extended-precision arithmetic is done.
//
// Reading numbers, rounding coordinates to thousandths and working out pass
// depths are all done in the x87 80-bit extended format (64-bit significand,
// round to nearest, ties to even) and only then stored as doubles.  The
// results are fixed down to the last bit, so the arithmetic must be exactly
// that format on every build.
//
// On GCC and Clang for x86-64 (Linux and MinGW-w64) `long double` is that
// format and the x87 unit does the work (ExtendedX87.h).  Everywhere else
// (64-bit ARM, MSVC, WebAssembly), and on x86-64 too when the build defines
// KESTROW_SOFT_EXTENDED, the same arithmetic is done in software on integers
// (ExtendedSoft.h).  Both types have the same members; callers use only
// kw::Extended.
#pragma once

#include "number/ExtendedSoft.h"

#if defined(__x86_64__) && defined(__GNUC__) && defined(__LDBL_MANT_DIG__) && __LDBL_MANT_DIG__ == 64
#define KESTROW_HAVE_X87_EXTENDED 1
#include "number/ExtendedX87.h"
#endif

namespace kw {

#if defined(KESTROW_HAVE_X87_EXTENDED) && !defined(KESTROW_SOFT_EXTENDED)
using Extended = ExtendedX87;
#else
using Extended = ExtendedSoft;
#endif

}  // namespace kw
