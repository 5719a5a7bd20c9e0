#pragma once
// The extended real of the system, Real: long double, the processor's
// 80-bit real on the desktop. Where long double is instead the 128-bit
// software type (WebAssembly), RealIsQuad says so, and the numeric rules
// take the ways that give the desktop's results there.
#include <cfloat>

namespace mv {

using Real = long double;

inline constexpr bool RealIsQuad = LDBL_MANT_DIG == 113;

}  // namespace mv
