#pragma once
// Numeric rules of the pattern engine: extended reals (long double, 80-bit
// here; CellReal below for the cell formulas), single stores, 16-bit stores
// with halves to even, the exact real remainder, power, the elementary
// functions with their faults. (The random generator is in random.h.)
//
// Faults are detected by testing operands and results, never through the
// floating-point status flags, so no optimisation can move or fold them
// away. The first fault is kept as the pending fault (errors.h); immediate
// errors end the program at once through FaultState::fail.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>

#include "services/double_double.h"
#include "services/errors.h"
#include "services/numeric_extended.h"
#include "services/real.h"

namespace mv {

// The real the cell formulas compute in: the extended real itself, or where
// that is the 128-bit software type (WebAssembly), the software 80-bit real,
// which rounds as the desktop does and is much faster.
using CellReal = std::conditional_t<RealIsQuad, Extended, Real>;

namespace place {
inline constexpr int RealMod = 301;
inline constexpr int SquareRoot = 302;
inline constexpr int Power = 303;
}  // namespace place

// The nearest whole number of x, halves to even, as the processor rounds in
// its default mode; a value beyond the 64-bit range, or NaN, gives the most
// negative number. On x86 the processor's own store does it (what llrint
// does, without the library call). Where the extended real is the 128-bit
// software type (WebAssembly), the library rounds with two software
// additions; the bits of the number give the same result for a fraction of
// that.
inline int64_t roundHalfEven(Real x) noexcept {
#if defined(__x86_64__) || defined(__i386__)
  long long r;
  __asm__("fistpll %0" : "=m"(r) : "t"(x) : "st");
  return static_cast<int64_t>(r);
#else
  if (!(x > -0x1p62L && x < 0x1p62L)) {
    return x > -9.2e18L && x < 9.2e18L ? static_cast<int64_t>(std::llrint(x)) : INT64_MIN;
  }
  if constexpr (RealIsQuad) {
    using U128 = unsigned __int128;
    U128 bits;
    std::memcpy(&bits, &x, sizeof bits);
    const auto top = static_cast<uint64_t>(bits >> 64);
    const int exponent = static_cast<int>((top >> 48) & 0x7FFFu) - 16383;
    if (exponent < -1) return 0;  // |x| < 0.5
    const U128 one = 1;
    const U128 significand = (bits & ((one << 112) - 1)) | (one << 112);
    const int shift = 112 - exponent;  // 51..113
    auto whole = static_cast<uint64_t>(significand >> shift);
    const U128 rest = significand & ((one << shift) - 1);
    const U128 half = one << (shift - 1);
    if (rest > half || (rest == half && (whole & 1u) != 0)) ++whole;
    const auto magnitude = static_cast<int64_t>(whole);
    return (top >> 63) != 0 ? -magnitude : magnitude;
  } else {
    return std::llrint(x);
  }
#endif
}

namespace detail {
// a - m * trunc(a / m), exact, for a finite a and an m other than 0 (an
// infinite m gives a). On the x87 it is the processor's partial remainder
// repeated until complete, as the library's fmodl computes it, without the
// call and the library's wrapper around it, which tests for the cases the
// callers have ruled out already.
inline long double exactRemainder(long double a, long double m) noexcept {
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__) && LDBL_MANT_DIG == 64
  long double r;
  asm("1:\tfprem\n\tfnstsw %%ax\n\ttestb $4, %%ah\n\tjnz 1b" : "=t"(r) : "0"(a), "u"(m) : "ax", "cc");
  return r;
#else
  return std::fmod(a, m);
#endif
}
inline Extended exactRemainder(Extended a, Extended m) noexcept { return fmod(a, m); }
}  // namespace detail

// The same for the software extended real, for |x| below 2^62.
inline int64_t roundHalfEven(Extended x) noexcept {
  const int unbiased = x.field() - ext::kBias;
  if (x.isZero() || unbiased < -1) return 0;
  const int shift = 63 - unbiased;  // 2..64
  const uint64_t sig = x.significand();
  uint64_t whole = shift == 64 ? 0 : sig >> shift;
  const uint64_t rest = shift == 64 ? sig : sig << (64 - shift);
  if (rest > ext::kTop || (rest == ext::kTop && (whole & 1u) != 0)) ++whole;
  const auto magnitude = static_cast<int64_t>(whole);
  return x.negative() ? -magnitude : magnitude;
}

// Store of a real into a 16-bit integer: nearest, halves to even; nothing
// for a value that does not fit or an invalid one.
template <class R>
std::optional<int16_t> storeInt16Of(R x) noexcept {
  if constexpr (std::is_same_v<R, Extended>) {
    // Below 2^14 in size every value fits.
    if (x.field() < ext::kBias + 14) return static_cast<int16_t>(roundHalfEven(x));
  }
  if (!(x > R(-32768.5) && x < R(32767.5))) {
    // Exact halves at the ends: -32768.5 rounds to -32768 (even).
    if (x == R(-32768.5)) return INT16_MIN;
    return std::nullopt;
  }
  return static_cast<int16_t>(roundHalfEven(x));
}
inline std::optional<int16_t> storeInt16(Real x) noexcept { return storeInt16Of(x); }
inline std::optional<int16_t> storeInt16(Extended x) noexcept { return storeInt16Of(x); }

// The functions of the standard library for both reals, under one name.
namespace real {
using std::atan;
using std::exp;
using std::fabs;
using std::floor;
using std::fmod;
using std::isfinite;
using std::isinf;
using std::isnan;
using std::log;
using std::sqrt;
using std::trunc;
using mv::atan;
using mv::exp;
using mv::fabs;
using mv::floor;
using mv::fmod;
using mv::isfinite;
using mv::isinf;
using mv::isnan;
using mv::log;
using mv::sqrt;
using mv::trunc;
template <class R>
constexpr R quietNaN() noexcept {
  if constexpr (std::is_same_v<R, Extended>) {
    return Extended::quietNaN();
  } else {
    return std::numeric_limits<R>::quiet_NaN();
  }
}
template <class R>
constexpr R infinity() noexcept {
  if constexpr (std::is_same_v<R, Extended>) {
    return Extended::infinity();
  } else {
    return std::numeric_limits<R>::infinity();
  }
}
}  // namespace real

// The numeric rules over the real R: the extended real (Numeric) or the
// real of the cell formulas (CellNumeric; the same type on the desktop).
template <class R>
class BasicNumeric {
 public:
  using Real = R;
  // A real in software (the 128-bit type or the software extended real):
  // some functions then take faster ways to the same results.
  static constexpr bool kSoftware = RealIsQuad || std::is_same_v<R, Extended>;
  explicit BasicNumeric(FaultState& faults) : faults_(faults) {}

  FaultState& faults() noexcept { return faults_; }
  void raise(int number) noexcept { faults_.raise(number); }

  // Store of a real into a 16-bit integer (storeInt16); a value that does
  // not fit, or an invalid one, is fault 6 (result 0).
  int16_t roundToInt16(Real x) noexcept {
    if (const std::optional<int16_t> v = storeInt16Of(x)) return *v;
    faults_.raise(err::Overflow);
    return 0;
  }

  // Store of a real into a single: nearest, halves to even. A value beyond
  // the single range is fault 6; an invalid value is fault 5.
  float toSingle(Real x) noexcept {
    float f = static_cast<float>(x);
    if (real::isnan(x)) {
      faults_.raise(err::BadArgument);
    } else if (std::isinf(f) && !real::isinf(x)) {
      faults_.raise(err::Overflow);
    }
    return f;
  }

  // Store into a double (the corner distances).
  double toDouble(Real x) noexcept {
    double d = static_cast<double>(x);
    if (real::isnan(x)) {
      faults_.raise(err::BadArgument);
    } else if (std::isinf(d) && !real::isinf(x)) {
      faults_.raise(err::Overflow);
    }
    return d;
  }

  Real floor(Real x) noexcept {
    check(x);
    return real::floor(x);
  }

  Real abs(Real x) noexcept {
    check(x);
    return real::fabs(x);
  }

  Real min(Real a, Real b) noexcept {
    check(a);
    check(b);
    return b < a ? b : a;
  }
  Real max(Real a, Real b) noexcept {
    check(a);
    check(b);
    return b > a ? b : a;
  }

  // a / b with the division faults: b = 0 is fault 11, overflow fault 6.
  Real div(Real a, Real b) noexcept {
    check(a);
    check(b);
    if (b == 0) {
      faults_.raise(err::DivisionByZero);
      return real::quietNaN<Real>();
    }
    Real q = a / b;
    if (real::isinf(q) && !real::isinf(a)) faults_.raise(err::Overflow);
    return q;
  }

  // a - m * trunc(a / m), exact, with the sign of a. m = 0 ends the program
  // at once with error 11.
  Real realMod(Real a, Real m) {
    if (m == 0) faults_.fail(err::DivisionByZero, place::RealMod);
    if (!real::isfinite(a) || real::isnan(m)) {
      faults_.raise(err::BadArgument);
      return real::quietNaN<Real>();
    }
    return detail::exactRemainder(a, m);
  }

  // Square root; a negative argument ends the program at once (error 5).
  Real sqrt(Real x) {
    if (x < 0) faults_.fail(err::BadArgument, place::SquareRoot);
    check(x);
    return real::sqrt(x);
  }

  // The trigonometric functions reduce |x| exactly modulo the 80-bit value
  // of pi/4 and evaluate in the resulting octant, so a multiple of that
  // constant lands exactly on an octant boundary (sin(4 * kQuarterPi) = 0).
  Real sin(Real x) noexcept {
    if (!trigArgumentOk(x)) return invalid();
    Octant o = reduce(x);
    Real s = sineInOctant(o.q, o.r);
    return x < 0 ? -s : s;
  }
  Real cos(Real x) noexcept {
    if (!trigArgumentOk(x)) return invalid();
    Octant o = reduce(x);
    return sineInOctant(o.q + 2, o.r);  // cos t = sin(t + pi/2)
  }
  Real tan(Real x) noexcept {
    if (!trigArgumentOk(x)) return invalid();
    Octant o = reduce(x);
    Real t;
    switch (o.q & 3u) {
      case 0: t = tanSmall(o.r); break;
      case 1: t = 1 / tanSmall(kQuarterPi - o.r); break;
      case 2:
        if (o.r == 0) {  // exactly on the pole
          faults_.raise(err::Overflow);
          t = -real::infinity<Real>();
        } else {
          t = -1 / tanSmall(o.r);
        }
        break;
      default: t = -tanSmall(kQuarterPi - o.r); break;
    }
    return x < 0 ? -t : t;
  }

  Real atan(Real x) noexcept {
    check(x);
    return real::atan(x);
  }

  // toSingle(atan(x)) and toSingle(sqrt(x)), the angle and radius stores of
  // the formulas. Where the extended real is the 128-bit software type, the
  // single comes from the hardware's double function whenever its error
  // leaves no doubt about the rounding, and from the extended function
  // otherwise: the same single either way, at a fraction of the cost.
  float atanToSingle(Real x) noexcept {
    check(x);
    if constexpr (kSoftware) {
      if (const std::optional<float> f = certainSingle(std::atan(static_cast<double>(x)))) return *f;
    }
    return toSingle(real::atan(x));
  }
  float sqrtToSingle(Real x) {
    if (x < 0) faults_.fail(err::BadArgument, place::SquareRoot);
    check(x);
    if constexpr (kSoftware) {
      if (const std::optional<float> f = certainSingle(std::sqrt(static_cast<double>(x)))) return *f;
    }
    return toSingle(real::sqrt(x));
  }

  Real exp(Real x) noexcept {
    check(x);
    Real r = real::exp(x);
    if (real::isinf(r)) faults_.raise(err::Overflow);
    return r;
  }

  Real log(Real x) noexcept {
    if (!(x > 0) || real::isinf(x)) return invalid();
    return real::log(x);
  }

  // x raised to y.
  Real power(Real x, Real y) {
    check(x);
    check(y);
    if (y == 0) return 1;
    if (x == 0) {
      if (y > 0) return 0;
      return real::quietNaN<Real>();  // faults at its next use
    }
    bool whole = real::isfinite(y) && real::trunc(y) == y;
    if (x < 0 && !whole) faults_.fail(err::BadArgument, place::Power);
    if (whole && real::fabs(y) < 65536) {
      auto n = wholeOf(real::fabs(y));
      int top = 31;
      while (((n >> top) & 1u) == 0) --top;
      Real result = x;
      for (int bit = top - 1; bit >= 0; --bit) {
        result = result * result;
        if ((n >> bit) & 1u) result = result * x;
      }
      if (real::isinf(result)) faults_.raise(err::Overflow);
      if (y < 0) result = div(1, result);
      return result;
    }
    Real r = exp(y * real::log(real::fabs(x)));
    if (x < 0 && real::fmod(y, Real(2)) != 0) r = -r;
    return r;
  }

 private:
  // Any use of an invalid value is fault 5.
  void check(Real x) noexcept {
    if (real::isnan(x)) faults_.raise(err::BadArgument);
  }
  Real invalid() noexcept {
    faults_.raise(err::BadArgument);
    return real::quietNaN<Real>();
  }
  // pi/4 rounded to the 64-bit mantissa of the extended real.
  static constexpr Real kQuarterPi = Real(0x1.921fb54442d1846ap-1L);
  static constexpr Real kTrigLimit = Real(0x1p63L * 0x1.921fb54442d1846ap-1L);

  static bool trigArgumentOk(Real x) noexcept {
    // The octant count of the reduction must fit in 63 bits: |x| below
    // 2^63 * pi/4, about 7.24e18.
    return real::isfinite(x) && real::fabs(x) < kTrigLimit;
  }

  struct Octant {
    unsigned q;  // octant number modulo 8
    Real r;      // 0 <= r < kQuarterPi, exact
  };
  // |x| = k * kQuarterPi + r exactly, q = k mod 8. fmod is exact, and each
  // following subtraction is exact because the operand lies within a
  // factor two of what is subtracted.
  static Octant reduce(Real x) noexcept {
    if constexpr (std::is_same_v<Real, Extended>) {
      // The same in one division of the significands.
      uint64_t k;
      const Extended r = remainderWithQuotient(real::fabs(x), kQuarterPi, k);
      return {static_cast<unsigned>(k & 7u), r};
    }
    Real r = real::fabs(x);
    if (r >= 8 * kQuarterPi) r = detail::exactRemainder(r, 8 * kQuarterPi);
    unsigned q = 0;
    if (r >= 4 * kQuarterPi) {
      r -= 4 * kQuarterPi;
      q += 4;
    }
    if (r >= 2 * kQuarterPi) {
      r -= 2 * kQuarterPi;
      q += 2;
    }
    if (r >= kQuarterPi) {
      r -= kQuarterPi;
      q += 1;
    }
    return {q, r};
  }
  // sin(q * pi/4 + r) for 0 <= r < pi/4; odd octants work with the
  // complement pi/4 - r.
  static Real sineInOctant(unsigned q, Real r) noexcept {
    Real s;
    switch (q & 3u) {
      case 0: s = sinSmall(r); break;
      case 1: s = cosSmall(kQuarterPi - r); break;
      case 2: s = cosSmall(r); break;
      default: s = sinSmall(kQuarterPi - r); break;
    }
    return (q & 4u) ? -s : s;
  }
  // sin r and cos r for 0 <= r < pi/4. On the software types they are
  // summed in double-double arithmetic (about 106 bits, far beyond the
  // 64 of the 80-bit extended real) at a fraction of the software sine's
  // cost.
  static dd::Value toDoubleDouble(Real r) noexcept {
    if constexpr (std::is_same_v<Real, Extended>) {
      dd::Value v;
      if (r.splitDouble(v.hi, v.lo)) return v;
    }
    const auto hi = static_cast<double>(r);
    return {hi, static_cast<double>(r - Real(hi))};
  }
  static Real fromDoubleDouble(dd::Value v) noexcept { return Real(v.hi) + Real(v.lo); }
  // On the software extended real, a shorter sum first, which gives the
  // same result whenever its error leaves no doubt about the rounding (all
  // but about one in five hundred).
  static Real sinSmall(Real r) noexcept {
    if constexpr (std::is_same_v<Real, Extended>) {
      const dd::Value v = toDoubleDouble(r);
      Extended y;
      if (roundedClearly(dd::sinQuick(v), y)) return y;
      return fromDoubleDouble(dd::sinSmall(v));
    } else if constexpr (kSoftware) {
      return fromDoubleDouble(dd::sinSmall(toDoubleDouble(r)));
    } else {
      return std::sin(r);
    }
  }
  static Real cosSmall(Real r) noexcept {
    if constexpr (std::is_same_v<Real, Extended>) {
      const dd::Value v = toDoubleDouble(r);
      Extended y;
      if (roundedClearly(dd::cosQuick(v), y)) return y;
      return fromDoubleDouble(dd::cosSmall(v));
    } else if constexpr (kSoftware) {
      return fromDoubleDouble(dd::cosSmall(toDoubleDouble(r)));
    } else {
      return std::cos(r);
    }
  }
  // tan r for 0 <= r <= pi/4. On the software extended real it is the
  // quotient of the double-double sine and cosine.
  static Real tanSmall(Real r) noexcept {
    if constexpr (std::is_same_v<Real, Extended>) {
      const dd::Value v = toDoubleDouble(r);
      Extended y;
      if (roundedClearly(dd::divide(dd::sinQuick(v), dd::cosQuick(v)), y)) return y;
      return fromDoubleDouble(dd::divide(dd::sinSmall(v), dd::cosSmall(v)));
    } else {
      return std::tan(r);
    }
  }
  // A whole number below 65536 as an unsigned count.
  static uint32_t wholeOf(Real v) noexcept {
    if constexpr (std::is_same_v<Real, Extended>) {
      return static_cast<uint32_t>(static_cast<double>(v));
    } else {
      return static_cast<uint32_t>(v);
    }
  }

  // The single nearest to the true value of a function, given its double
  // value y within a relative error of 2^-51 (argument rounded to double,
  // then a function good to one unit in the last place): that of y when y
  // lies farther than that error from the midpoint to either neighbouring
  // single, so the true value rounds the same way. Nothing for a value
  // near a midpoint or outside the normal singles.
  static std::optional<float> certainSingle(double y) noexcept {
    const double size = std::fabs(y);
    if (!(size >= 0x1p-125 && size <= 0x1p127)) return std::nullopt;
    const float f = static_cast<float>(y);
    const double toward = y >= f ? static_cast<double>(std::nextafter(f, HUGE_VALF)) - f
                                 : f - static_cast<double>(std::nextafter(f, -HUGE_VALF));
    const double margin = 0.5 * toward - std::fabs(y - f);
    if (margin > size * 0x1p-48) return f;
    return std::nullopt;
  }

  FaultState& faults_;
};

using Numeric = BasicNumeric<Real>;
using CellNumeric = BasicNumeric<CellReal>;

}  // namespace mv
