// The web build's 128-bit software real: the runtime's routines for its
// arithmetic, comparisons and exact widenings, defined here on the word
// arithmetic of numeric_quad.h so that the linker takes these in place of
// the runtime's. Same results bit for bit, in a fraction of the time.
#include <cstdint>
#include <cstring>

#include "services/numeric_quad.h"
#include "services/real.h"

// Built only where long double is that type (services/CMakeLists.txt).
static_assert(mv::RealIsQuad);

namespace {

using mv::quad::Bits;

// The library of this toolchain has no std::bit_cast; these copies compile
// to plain loads and stores.
template <class To, class From>
To as(From x) noexcept {
  static_assert(sizeof(To) == sizeof(From));
  To y;
  std::memcpy(&y, &x, sizeof y);
  return y;
}
Bits in(long double x) noexcept { return as<Bits>(x); }
long double out(Bits b) noexcept { return as<long double>(b); }

}  // namespace

extern "C" {

long double __addtf3(long double a, long double b) { return out(mv::quad::add(in(a), in(b))); }
long double __subtf3(long double a, long double b) { return out(mv::quad::subtract(in(a), in(b))); }
long double __multf3(long double a, long double b) { return out(mv::quad::multiply(in(a), in(b))); }
long double __divtf3(long double a, long double b) { return out(mv::quad::divide(in(a), in(b))); }

// The comparison routines answer as the runtime's do: below 0, 0 or above
// 0, and for an unordered pair 1 from the "less or equal" family and -1
// from the "greater or equal" one, so that every test involving a NaN is
// false.
int __letf2(long double a, long double b) {
  const int c = mv::quad::compare(in(a), in(b));
  return c == 2 ? 1 : c;
}
int __getf2(long double a, long double b) {
  const int c = mv::quad::compare(in(a), in(b));
  return c == 2 ? -1 : c;
}
int __eqtf2(long double a, long double b) { return __letf2(a, b); }
int __netf2(long double a, long double b) { return __letf2(a, b); }
int __lttf2(long double a, long double b) { return __letf2(a, b); }
int __gttf2(long double a, long double b) { return __getf2(a, b); }
int __unordtf2(long double a, long double b) { return mv::quad::compare(in(a), in(b)) == 2 ? 1 : 0; }

long double __floatsitf(int n) { return out(mv::quad::fromInt(n)); }
long double __extendsftf2(float f) { return out(mv::quad::fromFloat(as<uint32_t>(f))); }
long double __extenddftf2(double d) { return out(mv::quad::fromDouble(as<uint64_t>(d))); }

}  // extern "C"
