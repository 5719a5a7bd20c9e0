#pragma once
// Sine and cosine of a small argument in double-double arithmetic (a value
// as the unevaluated sum of two doubles, about 106 significant bits), from
// hardware doubles only. Where the extended real is the 128-bit software
// type (WebAssembly), this is several times faster than the software sine
// and still far more precise than the 80-bit extended real.
#include <array>
#include <cstddef>

namespace mv::dd {

struct Value {
  double hi = 0, lo = 0;
};

namespace detail {
// a + b exactly, for |a| >= |b|.
inline Value quickSum(double a, double b) noexcept {
  const double s = a + b;
  return {s, b - (s - a)};
}
inline Value sum(double a, double b) noexcept {
  const double s = a + b;
  const double v = s - a;
  return {s, (a - (s - v)) + (b - v)};
}
// a * b exactly, by splitting each factor into two halves of 26 bits.
inline Value product(double a, double b) noexcept {
  constexpr double Split = 134217729.0;  // 2^27 + 1
  const double p = a * b;
  const double ca = Split * a, cb = Split * b;
  const double ah = ca - (ca - a), al = a - ah;
  const double bh = cb - (cb - b), bl = b - bh;
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}
}  // namespace detail

inline Value add(Value x, Value y) noexcept {
  Value s = detail::sum(x.hi, y.hi);
  s.lo += x.lo + y.lo;
  return detail::quickSum(s.hi, s.lo);
}
inline Value multiply(Value x, Value y) noexcept {
  Value p = detail::product(x.hi, y.hi);
  p.lo += x.hi * y.lo + x.lo * y.hi;
  return detail::quickSum(p.hi, p.lo);
}
inline Value divide(Value x, double d) noexcept {
  const double q = x.hi / d;
  const Value p = detail::product(q, d);
  const double rest = ((x.hi - p.hi) - p.lo + x.lo) / d;
  return detail::quickSum(q, rest);
}

inline Value negate(Value x) noexcept { return {-x.hi, -x.lo}; }
// x / y to about 104 bits: two quotient digits and the rest between them.
inline Value divide(Value x, Value y) noexcept {
  const double q1 = x.hi / y.hi;
  const Value rest = add(x, negate(multiply(y, {q1, 0})));
  const double q2 = rest.hi / y.hi;
  return detail::quickSum(q1, q2);
}

// (-1)^k / n! for n = 0 .. 29, k = n / 2: the Taylor coefficients of the
// sine (odd n) and cosine (even n).
inline const std::array<Value, 30>& taylor() noexcept {
  static const std::array<Value, 30> table = [] {
    std::array<Value, 30> t{};
    Value f{1, 0};
    for (int n = 0; n < 30; ++n) {
      if (n > 0) f = divide(f, n);
      t[static_cast<std::size_t>(n)] = (n / 2) % 2 == 0 ? f : Value{-f.hi, -f.lo};
    }
    return t;
  }();
  return table;
}

// sin r and cos r for 0 <= r <= pi/4: the series to the term in r^29 (the
// next is below 2^-110 of the result), summed by Horner's rule in r^2.
inline Value sinSmall(Value r) noexcept {
  const auto& c = taylor();
  const Value z = multiply(r, r);
  Value s = c[29];
  for (int n = 27; n >= 1; n -= 2) s = add(multiply(s, z), c[static_cast<std::size_t>(n)]);
  return multiply(s, r);
}
inline Value cosSmall(Value r) noexcept {
  const auto& c = taylor();
  const Value z = multiply(r, r);
  Value s = c[28];
  for (int n = 26; n >= 0; n -= 2) s = add(multiply(s, z), c[static_cast<std::size_t>(n)]);
  return s;
}

// The same to a relative error below 2^-76, for the callers that round the
// result to the 64 bits of the extended real and check that the error
// leaves no doubt about that rounding: the series' small terms are summed
// in doubles, and only the first few in double-double arithmetic.
inline Value sinQuick(Value r) noexcept {
  const auto& c = taylor();
  const Value z = multiply(r, r);
  double t = c[25].hi;
  for (int n = 23; n >= 11; n -= 2) t = t * z.hi + c[static_cast<std::size_t>(n)].hi;
  Value s{c[9].hi, c[9].lo + z.hi * t};
  for (int n = 7; n >= 3; n -= 2) s = add(multiply(s, z), c[static_cast<std::size_t>(n)]);
  return add(r, multiply(multiply(r, z), s));
}
inline Value cosQuick(Value r) noexcept {
  const auto& c = taylor();
  const Value z = multiply(r, r);
  double t = c[24].hi;
  for (int n = 22; n >= 12; n -= 2) t = t * z.hi + c[static_cast<std::size_t>(n)].hi;
  Value s{c[10].hi, c[10].lo + z.hi * t};
  for (int n = 8; n >= 2; n -= 2) s = add(multiply(s, z), c[static_cast<std::size_t>(n)]);
  return add({1, 0}, multiply(z, s));
}

}  // namespace mv::dd
