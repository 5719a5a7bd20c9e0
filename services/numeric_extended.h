#pragma once
// The 80-bit extended real in software: a 64-bit significand with its
// leading bit stored, a 15-bit exponent (bias 16383) and a sign, as the
// desktop's long double has them, with its arithmetic: sums, differences,
// products, quotients and square roots rounded to nearest, halves to even,
// gradual underflow, infinities and NaNs.
//
// WebAssembly has no 80-bit real, and its long double is a 128-bit type in
// software. The cell formulas run on this type there instead (CellReal in
// numeric.h): its operations round exactly as the desktop's do, over the
// same range, so overflows and invalid values arise where they arise on the
// desktop; and with one 64-bit word of significand it is several times
// faster than the 128-bit type. Of the elementary functions, the
// arctangent goes through double-double arithmetic (double_double.h) and
// rounds to the 64-bit significand; the exponential and the logarithm are
// the double functions, so they are exact to double precision only (53
// bits), over the whole range of the extended real.
#include <cmath>
#include <cstdint>

#include "services/double_double.h"

#define MV_EXT_INLINE [[gnu::always_inline]] inline

namespace mv {

class Extended;

namespace ext {

inline constexpr int kBias = 16383;
inline constexpr int kMaxField = 0x7FFF;
inline constexpr uint64_t kTop = uint64_t{1} << 63;

constexpr int leadingZeros(uint64_t x) noexcept { return x == 0 ? 64 : __builtin_clzll(x); }

// a * b as a 128-bit product (hi, lo).
MV_EXT_INLINE constexpr void multiply64(uint64_t a, uint64_t b, uint64_t& hi, uint64_t& lo) noexcept {
  const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
  const uint64_t b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
  const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  lo = (mid << 32) | (p00 & 0xFFFFFFFFu);
  hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
}

// (u1 * 2^64 + u0) / v for u1 < v and v with its top bit set: the quotient,
// and the remainder in r. Two steps of 32-bit digits.
MV_EXT_INLINE constexpr uint64_t divide128(uint64_t u1, uint64_t u0, uint64_t v, uint64_t& r) noexcept {
  constexpr uint64_t b = uint64_t{1} << 32;
  const uint64_t vn1 = v >> 32, vn0 = v & 0xFFFFFFFFu;
  const uint64_t un1 = u0 >> 32, un0 = u0 & 0xFFFFFFFFu;
  uint64_t q1 = u1 / vn1, rhat = u1 - q1 * vn1;
  while (q1 >= b || q1 * vn0 > b * rhat + un1) {
    --q1;
    rhat += vn1;
    if (rhat >= b) break;
  }
  const uint64_t un21 = u1 * b + un1 - q1 * v;
  uint64_t q0 = un21 / vn1;
  rhat = un21 - q0 * vn1;
  while (q0 >= b || q0 * vn0 > b * rhat + un0) {
    --q0;
    rhat += vn1;
    if (rhat >= b) break;
  }
  r = un21 * b + un0 - q0 * v;
  return q1 * b + q0;
}

}  // namespace ext

class Extended {
 public:
  constexpr Extended() noexcept = default;
  constexpr Extended(int n) noexcept
      : Extended(fromWhole(n < 0, n < 0 ? 0 - static_cast<uint64_t>(int64_t{n}) : static_cast<uint64_t>(n))) {}
  constexpr Extended(float f) noexcept : Extended(fromBinary(__builtin_bit_cast(uint32_t, f), 23, 127, 0xFF)) {}
  constexpr Extended(double d) noexcept : Extended(fromBinary(__builtin_bit_cast(uint64_t, d), 52, 1023, 0x7FF)) {}
  // For constants: exact for values with at most 64 significant bits.
  constexpr explicit Extended(long double x) noexcept : Extended(fromConstant(x)) {}

  // The stored parts: sign, exponent field (0 subnormal or zero, 0x7FFF
  // infinity or NaN) and the 64-bit significand with its leading bit.
  static constexpr Extended fromParts(bool negative, int field, uint64_t significand) noexcept {
    Extended x;
    x.sig_ = significand;
    x.se_ = static_cast<uint16_t>((negative ? 0x8000 : 0) | (field & 0x7FFF));
    return x;
  }
  constexpr uint64_t significand() const noexcept { return sig_; }
  constexpr int field() const noexcept { return se_ & 0x7FFF; }
  constexpr bool negative() const noexcept { return (se_ & 0x8000) != 0; }

  static constexpr Extended infinity(bool negative = false) noexcept {
    return fromParts(negative, ext::kMaxField, ext::kTop);
  }
  static constexpr Extended quietNaN() noexcept {
    return fromParts(true, ext::kMaxField, ext::kTop | (ext::kTop >> 1));
  }

  constexpr bool isNaN() const noexcept { return field() == ext::kMaxField && (sig_ << 1) != 0; }
  constexpr bool isInf() const noexcept { return field() == ext::kMaxField && (sig_ << 1) == 0; }
  constexpr bool isFinite() const noexcept { return field() != ext::kMaxField; }
  constexpr bool isZero() const noexcept { return field() == 0 && sig_ == 0; }

  // Rounded to nearest, halves to even, as the hardware's conversions do.
  explicit operator double() const noexcept {
    const int target = field() - ext::kBias + 1023;  // the double's exponent field
    if (target > 0 && target < 0x7FE && (sig_ >> 63) != 0) [[likely]] {
      return __builtin_bit_cast(double, normalBits(target, 52));
    }
    return __builtin_bit_cast(double, toBinary(52, 1023, 0x7FF, false));
  }
  explicit operator float() const noexcept {
    const int target = field() - ext::kBias + 127;
    if (target > 0 && target < 0xFE && (sig_ >> 63) != 0) [[likely]] {
      return __builtin_bit_cast(float, static_cast<uint32_t>(normalBits(target, 23)));
    }
    // Rounded to odd at 53 bits first: the double then rounds to the same
    // single as the exact value.
    const double odd = __builtin_bit_cast(double, toBinary(52, 1023, 0x7FF, true));
    return static_cast<float>(odd);
  }
  // The value as hi + lo: hi the nearest double, lo the exact rest. For a
  // normal value whose rest is a normal double too.
  [[gnu::always_inline]] bool splitDouble(double& hi, double& lo) const noexcept {
    const int unbiased = field() - ext::kBias;
    if (!(unbiased > 63 - 1023 && unbiased < 1023 && (sig_ >> 63) != 0)) return false;
    const uint64_t rest = sig_ & 0x7FFu;
    const uint64_t kept = sig_ >> 11;
    const uint64_t up = (rest << 53) > ext::kTop - (kept & 1u) ? 1u : 0u;
    const uint64_t sign = negative() ? ext::kTop : 0;
    // A carry out of the kept bits lands in the exponent field, as it should.
    hi = __builtin_bit_cast(double, sign | ((static_cast<uint64_t>(unbiased + 1022) << 52) + kept + up));
    const auto low = static_cast<int64_t>(rest) - static_cast<int64_t>(up << 11);
    const double unit = __builtin_bit_cast(double, static_cast<uint64_t>(unbiased - 63 + 1023) << 52);
    lo = static_cast<double>(negative() ? -low : low) * unit;
    return true;
  }

  friend constexpr Extended operator-(Extended x) noexcept {
    x.se_ ^= 0x8000;
    return x;
  }
  // Inlined like add itself, so that a call costs no more than the work.
  [[gnu::always_inline]] friend Extended operator+(Extended a, Extended b) noexcept { return add(a, b, false); }
  [[gnu::always_inline]] friend Extended operator-(Extended a, Extended b) noexcept { return add(a, b, true); }
  friend Extended operator*(Extended a, Extended b) noexcept;
  friend Extended operator/(Extended a, Extended b) noexcept;
  Extended& operator+=(Extended b) noexcept { return *this = *this + b; }
  Extended& operator-=(Extended b) noexcept { return *this = *this - b; }
  Extended& operator*=(Extended b) noexcept { return *this = *this * b; }
  Extended& operator/=(Extended b) noexcept { return *this = *this / b; }

  // -1, 0, 1, or 2 when unordered.
  friend constexpr int compare(Extended a, Extended b) noexcept {
    if (a.isNaN() || b.isNaN()) return 2;
    if (a.isZero() && b.isZero()) return 0;
    if (a.negative() != b.negative()) return a.negative() ? -1 : 1;
    if (a.se_ == b.se_ && a.sig_ == b.sig_) return 0;
    const bool below = a.field() < b.field() || (a.field() == b.field() && a.sig_ < b.sig_);
    return below != a.negative() ? -1 : 1;
  }
  friend constexpr bool operator==(Extended a, Extended b) noexcept { return compare(a, b) == 0; }
  friend constexpr bool operator<(Extended a, Extended b) noexcept { return compare(a, b) == -1; }
  friend constexpr bool operator>(Extended a, Extended b) noexcept { return compare(a, b) == 1; }
  friend constexpr bool operator<=(Extended a, Extended b) noexcept {
    const int c = compare(a, b);
    return c == -1 || c == 0;
  }
  friend constexpr bool operator>=(Extended a, Extended b) noexcept {
    const int c = compare(a, b);
    return c == 1 || c == 0;
  }

  // Rounding the result of a computation: sign, biased exponent e of the
  // significand sig (top bit the leading one of a normal number; only at
  // e = 1 may it be clear, a subnormal) and the bits below it (round, its
  // lowest bit standing also for anything further below). e may be below 1
  // (the result is subnormal or 0) or too large (infinity).
  [[gnu::always_inline]] static Extended roundPack(bool negative, int e, uint64_t sig, uint64_t round) noexcept {
    // Most results are normal and stay so: round without branches there.
    if (e > 0 && e < ext::kMaxField - 1) [[likely]] {
      // Up when the rest is above the half, or at the half with sig odd.
      const uint64_t up = round > ext::kTop - (sig & 1u) ? 1u : 0u;
      sig += up;
      const uint64_t carry = sig == 0 ? 1u : 0u;  // carried out of the significand
      sig |= carry << 63;
      e += static_cast<int>(carry);
      return fromParts(negative, (sig >> 63) != 0 ? e : 0, sig);
    }
    return roundPackEdge(negative, e, sig, round);
  }
  // The same where the result is subnormal, 0 or beyond the range.
  [[gnu::noinline]] static Extended roundPackEdge(bool negative, int e, uint64_t sig, uint64_t round) noexcept {
    if (e <= 0) {
      const int s = 1 - e;
      if (s >= 128) {
        round = (sig | round) != 0 ? 1 : 0;
        sig = 0;
      } else if (s >= 64) {
        const bool sticky = round != 0 || (s > 64 && (sig << (128 - s)) != 0);
        round = s == 64 ? sig : sig >> (s - 64);
        if (sticky) round |= 1;
        sig = 0;
      } else {
        const bool sticky = (round << (64 - s)) != 0;
        round = (round >> s) | (sig << (64 - s));
        if (sticky) round |= 1;
        sig >>= s;
      }
      e = 1;
    }
    if (round > ext::kTop || (round == ext::kTop && (sig & 1u) != 0)) {
      if (++sig == 0) {  // carried out of the significand
        sig = ext::kTop;
        ++e;
      }
    }
    if (e >= ext::kMaxField) return infinity(negative);
    return fromParts(negative, (sig >> 63) != 0 ? e : 0, sig);
  }

  // The significand with its leading one at the top, and its exponent
  // (below 1 for a subnormal). Finite, not 0.
  constexpr void normalized(int& e, uint64_t& sig) const noexcept {
    e = field();
    sig = sig_;
    if (e == 0) e = 1;
    const int s = ext::leadingZeros(sig);
    sig <<= s;
    e -= s;
  }

 private:
  static constexpr Extended fromWhole(bool negative, uint64_t m) noexcept {
    if (m == 0) return fromParts(negative, 0, 0);
    const int s = ext::leadingZeros(m);
    return fromParts(negative, ext::kBias + 63 - s, m << s);
  }

  static constexpr Extended fromBinary(uint64_t bits, int fraction, int bias, int maxField) noexcept {
    const int width = fraction + (fraction == 23 ? 9 : 12);
    const bool negative = ((bits >> (width - 1)) & 1u) != 0;
    const int f = static_cast<int>((bits >> fraction) & static_cast<uint64_t>(maxField));
    const uint64_t m = bits & ((uint64_t{1} << fraction) - 1);
    if (f == maxField) {
      return m == 0 ? infinity(negative)
                    : fromParts(negative, ext::kMaxField, ext::kTop | (ext::kTop >> 1) | (m << (63 - fraction)));
    }
    if (f == 0) {
      if (m == 0) return fromParts(negative, 0, 0);
      const int s = ext::leadingZeros(m);
      return fromParts(negative, ext::kBias - bias + 1 - (s - (63 - fraction)), m << s);
    }
    return fromParts(negative, f - bias + ext::kBias, ext::kTop | (m << (63 - fraction)));
  }

  static constexpr Extended fromConstant(long double x) noexcept {
    if (x == 0) return Extended{};
    const bool negative = x < 0;
    if (negative) x = -x;
    int e = 0;
    while (x >= 2) {
      x /= 2;
      ++e;
    }
    while (x < 1) {
      x *= 2;
      --e;
    }
    uint64_t sig = 0;
    for (int k = 0; k < 64; ++k) {
      const bool bit = x >= 1;
      sig = (sig << 1) | (bit ? 1u : 0u);
      if (bit) x -= 1;
      x *= 2;
    }
    return fromParts(negative, e + ext::kBias, sig);
  }

  // The pattern (without the sign's bit) of a normal value of the binary
  // format with `fraction` stored bits and the exponent field target, one
  // below that format's largest, rounded to nearest, halves to even. The
  // significand has its leading bit.
  [[gnu::always_inline]] constexpr uint64_t normalBits(int target, int fraction) const noexcept {
    const int drop = 63 - fraction;
    const uint64_t kept = sig_ >> drop;  // with the leading one, which adds one to the field
    const uint64_t rest = sig_ << (64 - drop);
    const uint64_t up = rest > ext::kTop - (kept & 1u) ? 1u : 0u;
    const uint64_t sign = static_cast<uint64_t>(negative() ? 1 : 0) << (fraction + (fraction == 23 ? 8 : 11));
    return sign | ((static_cast<uint64_t>(target - 1) << fraction) + kept + up);
  }

  // The pattern of the binary format with `fraction` stored bits, rounded
  // to nearest (halves to even) or to odd.
  constexpr uint64_t toBinary(int fraction, int bias, int maxField, bool toOdd) const noexcept {
    const uint64_t sign = static_cast<uint64_t>(negative() ? 1 : 0) << (fraction == 23 ? 31 : 63);
    const uint64_t inf = static_cast<uint64_t>(maxField) << fraction;
    if (isNaN()) return sign | inf | (uint64_t{1} << (fraction - 1)) | ((sig_ << 2) >> (66 - fraction));
    if (isInf()) return sign | inf;
    if (isZero()) return sign;
    int e;
    uint64_t sig;
    normalized(e, sig);
    int target = e - ext::kBias + bias;                                    // biased exponent in the narrower format
    if (target >= maxField) return toOdd ? sign | (inf - 1) : sign | inf;  // beyond the range
    int drop = 63 - fraction;                                              // bits below the narrower significand
    if (target <= 0) {                                                     // subnormal there
      drop += 1 - target;
      target = 0;
    }
    uint64_t kept, rest;
    bool half, above;
    if (drop >= 64) {
      kept = 0;
      rest = sig;
      half = drop == 64 && rest == ext::kTop;
      above = drop == 64 ? rest > ext::kTop : false;
      if (drop > 64) half = false;
    } else {
      kept = sig >> drop;
      rest = sig << (64 - drop);
      half = rest == ext::kTop;
      above = rest > ext::kTop;
    }
    const bool inexact = drop >= 64 ? sig != 0 : rest != 0;
    if (toOdd) {
      if (inexact) kept |= 1;
    } else if (above || (half && (kept & 1u) != 0)) {
      ++kept;
    }
    // kept holds the leading one for a normal result: it adds one to the
    // exponent field, and a carry out of the significand moves it on.
    const uint64_t body = target == 0 ? kept : (static_cast<uint64_t>(target - 1) << fraction) + kept;
    if ((body >> fraction) >= static_cast<uint64_t>(maxField)) {
      return toOdd ? sign | (inf - 1) : sign | inf;  // beyond the range
    }
    return sign | body;
  }

  static Extended add(Extended a, Extended b, bool subtract) noexcept;

  uint64_t sig_ = 0;
  uint16_t se_ = 0;
};

// The extended real nearest to a positive double-double v whose relative
// error is below 2^-74, in y, when that error cannot change the rounding:
// v lies farther than 2^-10 units of the extended real's last place from
// the midpoint between two neighbours. False otherwise (and for values near
// the ends of the double range).
MV_EXT_INLINE bool roundedClearly(dd::Value v, Extended& y) noexcept {
  const auto bits = __builtin_bit_cast(uint64_t, v.hi);
  const auto field = static_cast<int>(bits >> 52);  // the sign is 0 when positive
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  if (field < 100 || field > 2000) return false;
  // Just below a power of two hi, the value lies in the binade below, where
  // the last place is half as large.
  const bool below = fraction == 0 && v.lo < 0;
  // lo in units of the extended real's last place (exact: a power of two),
  // and the whole number of units nearest to it.
  const double t = v.lo * __builtin_bit_cast(double, static_cast<uint64_t>(2109 - field + (below ? 1 : 0)) << 52);
  const double n = __builtin_rint(t);
  if (!(__builtin_fabs(t - n) < 0.5 - 0x1p-10)) return false;
  const auto units = static_cast<uint64_t>(static_cast<int64_t>(n));
  if (below && n != 0) {  // 2^64 - |n| units of the binade below
    y = Extended::fromParts(false, field - 1024 + ext::kBias, units);
  } else {
    y = Extended::fromParts(false, field - 1023 + ext::kBias, ((fraction | (uint64_t{1} << 52)) << 11) + units);
  }
  return true;
}

MV_EXT_INLINE Extended Extended::add(Extended a, Extended b, bool subtract) noexcept {
  // On the parts as plain integers, never on the objects, so that nothing
  // of them has to live in memory.
  uint64_t x = a.sig_, y = b.sig_;
  unsigned sa = a.se_, sb = b.se_ ^ (subtract ? 0x8000u : 0u);
  int ea = static_cast<int>(sa & 0x7FFFu), eb = static_cast<int>(sb & 0x7FFFu);
  if (ea == ext::kMaxField || eb == ext::kMaxField) {
    b.se_ = static_cast<uint16_t>(sb);
    if (a.isNaN() || b.isNaN()) return quietNaN();
    if (a.isInf() && b.isInf()) return a.negative() == b.negative() ? a : quietNaN();
    return a.isInf() ? a : b;
  }
  if (ea == 0 && x == 0) {
    if (eb == 0 && y == 0) return fromParts((sa & sb & 0x8000u) != 0, 0, 0);
    return fromParts((sb & 0x8000u) != 0, eb, y);
  }
  if (eb == 0 && y == 0) return a;
  // |a| >= |b|
  if (ea < eb || (ea == eb && x < y)) {
    const uint64_t t = x;
    x = y;
    y = t;
    const unsigned ts = sa;
    sa = sb;
    sb = ts;
    const int te = ea;
    ea = eb;
    eb = te;
  }
  if (ea == 0) ea = 1;
  if (eb == 0) eb = 1;
  const int d = ea - eb;
  uint64_t yr = 0;
  if (d > 0) {
    if (d >= 128) {
      yr = 1;
      y = 0;
    } else if (d >= 64) {
      const bool sticky = d > 64 && (y << (128 - d)) != 0;
      yr = d == 64 ? y : y >> (d - 64);
      if (sticky) yr |= 1;
      y = 0;
    } else {
      yr = y << (64 - d);
      y >>= d;
    }
  }
  const bool negative = (sa & 0x8000u) != 0;
  if (((sa ^ sb) & 0x8000u) == 0) {
    uint64_t s = x + y;
    if (s < x) {  // carry: one more bit above
      const bool sticky = (yr & 1u) != 0;
      yr = (yr >> 1) | (s << 63);
      if (sticky) yr |= 1;
      s = (s >> 1) | ext::kTop;
      ++ea;
    }
    return roundPack(negative, ea, s, yr);
  }
  // The difference is not negative. Only when d <= 1 can it lose more than
  // one leading bit, and then nothing went into the sticky bit.
  const uint64_t r = 0 - yr;
  uint64_t s = x - y - (yr != 0 ? 1u : 0u);
  if (s == 0 && r == 0) return Extended{};
  uint64_t low = r;
  int shift = s != 0 ? ext::leadingZeros(s) : 64 + ext::leadingZeros(low);
  if (shift > ea - 1) shift = ea - 1;  // a subnormal result keeps exponent 1
  if (shift >= 64) {
    s = low << (shift - 64);
    low = 0;
  } else if (shift > 0) {
    s = (s << shift) | (low >> (64 - shift));
    low <<= shift;
  }
  return roundPack(negative, ea - shift, s, low);
}

MV_EXT_INLINE Extended operator*(Extended a, Extended b) noexcept {
  const bool negative = a.negative() != b.negative();
  if (a.isNaN() || b.isNaN()) return Extended::quietNaN();
  if (a.isInf() || b.isInf()) return a.isZero() || b.isZero() ? Extended::quietNaN() : Extended::infinity(negative);
  if (a.isZero() || b.isZero()) return Extended::fromParts(negative, 0, 0);
  int ea, eb;
  uint64_t sa, sb, hi, lo;
  a.normalized(ea, sa);
  b.normalized(eb, sb);
  ext::multiply64(sa, sb, hi, lo);
  int e = ea + eb - ext::kBias + 1;
  if ((hi >> 63) == 0) {
    hi = (hi << 1) | (lo >> 63);
    lo <<= 1;
    --e;
  }
  return Extended::roundPack(negative, e, hi, lo);
}

inline Extended operator/(Extended a, Extended b) noexcept {
  const bool negative = a.negative() != b.negative();
  if (a.isNaN() || b.isNaN()) return Extended::quietNaN();
  if (a.isInf()) return b.isInf() ? Extended::quietNaN() : Extended::infinity(negative);
  if (b.isInf()) return Extended::fromParts(negative, 0, 0);
  if (b.isZero()) return a.isZero() ? Extended::quietNaN() : Extended::infinity(negative);
  if (a.isZero()) return Extended::fromParts(negative, 0, 0);
  int ea, eb;
  uint64_t sa, sb, r;
  a.normalized(ea, sa);
  b.normalized(eb, sb);
  int e = ea - eb + ext::kBias;
  uint64_t q;
  if (sa >= sb) {
    q = ext::divide128(sa >> 1, sa << 63, sb, r);
  } else {
    q = ext::divide128(sa, 0, sb, r);
    --e;
  }
  // The rounding needs only where the remainder lies against half the
  // divisor: a round word just below, at or just above the half.
  uint64_t round = 0;
  if (r != 0) {
    const uint64_t other = sb - r;  // r + other = sb
    round = r < other ? 1u : (r == other ? ext::kTop : ext::kTop | 1u);
  }
  return Extended::roundPack(negative, e, q, round);
}

// The elementary operations, under the names of the standard library's.
constexpr bool isnan(Extended x) noexcept { return x.isNaN(); }
constexpr bool isinf(Extended x) noexcept { return x.isInf(); }
constexpr bool isfinite(Extended x) noexcept { return x.isFinite(); }
constexpr Extended fabs(Extended x) noexcept { return x.negative() ? -x : x; }

inline Extended trunc(Extended x) noexcept {
  if (!x.isFinite() || x.isZero()) return x;
  const int unbiased = x.field() - ext::kBias;
  if (unbiased >= 63) return x;
  if (unbiased < 0) return Extended::fromParts(x.negative(), 0, 0);
  return Extended::fromParts(x.negative(), x.field(), x.significand() & (~uint64_t{0} << (63 - unbiased)));
}

inline Extended floor(Extended x) noexcept {
  const Extended t = trunc(x);
  return x.negative() && !(t == x) ? t - Extended(1) : t;
}

// a - m * trunc(a / m), exact, with the sign of a.
inline Extended fmod(Extended a, Extended m) noexcept {
  if (a.isNaN() || m.isNaN() || a.isInf() || m.isZero()) return Extended::quietNaN();
  if (m.isInf() || a.isZero()) return a;
  int ea, em;
  uint64_t sa, sm;
  a.normalized(ea, sa);
  m.normalized(em, sm);
  if (ea < em || (ea == em && sa < sm)) return a;
  uint64_t r = sa >= sm ? sa - sm : sa;
  for (int d = ea - em; d > 0;) {
    const int k = d < 64 ? d : 64;
    const uint64_t hi = k == 64 ? r : r >> (64 - k);
    const uint64_t lo = k == 64 ? 0 : r << k;
    ext::divide128(hi, lo, sm, r);
    d -= k;
  }
  if (r == 0) return Extended::fromParts(a.negative(), 0, 0);
  const int s = ext::leadingZeros(r);
  return Extended::roundPack(a.negative(), em - s, r << s, 0);
}

// a = k * m + r exactly, for a finite a >= 0 and a normal m > 0 with
// a < 2^63 * m: the remainder r (0 <= r < m), and k in quotient. One
// division of the significands, as the remainder's first step is.
inline Extended remainderWithQuotient(Extended a, Extended m, uint64_t& quotient) noexcept {
  quotient = 0;
  if (a.isZero()) return Extended{};
  int ea, em;
  uint64_t sa, sm, r;
  a.normalized(ea, sa);
  m.normalized(em, sm);
  const int d = ea - em;
  if (d < 0 || (d == 0 && sa < sm)) return a;
  if (d == 0) {
    quotient = 1;
    r = sa - sm;
  } else {
    quotient = ext::divide128(sa >> (64 - d), sa << d, sm, r);
  }
  if (r == 0) return Extended{};
  const int s = ext::leadingZeros(r);
  return Extended::roundPack(false, em - s, r << s, 0);
}

inline Extended sqrt(Extended x) noexcept {
  if (x.isNaN()) return x;
  if (x.isZero()) return x;
  if (x.negative()) return Extended::quietNaN();
  if (x.isInf()) return x;
  {
    // One Newton step from the double root s0, with the rest x - s0^2
    // exact but for the last rounding: good to about 2^-100, rounded
    // directly where that is clear.
    double hi, lo;
    if (x.splitDouble(hi, lo)) {
      const double s0 = std::sqrt(hi);
      const dd::Value square = dd::detail::product(s0, s0);
      const double rest = ((hi - square.hi) - square.lo) + lo;
      Extended root;
      if (roundedClearly(dd::detail::quickSum(s0, rest / (2 * s0)), root)) return root;
    }
  }
  int e;
  uint64_t s;
  x.normalized(e, s);
  // x = s * 2^(e - bias - 63); the radicand n = s * 2^k with an even
  // exponent left, in [2^126, 2^128), has a root in [2^63, 2^64).
  const int lsb = e - ext::kBias - 63;
  const int k = ((lsb - 63) % 2 == 0) ? 63 : 64;
  const uint64_t nh = k == 64 ? s : s >> 1, nl = k == 64 ? 0 : s << 63;
  const double approx = std::sqrt(static_cast<double>(nh) * 0x1p64 + static_cast<double>(nl));
  uint64_t root = approx >= 0x1p64 ? ~uint64_t{0} : static_cast<uint64_t>(approx);
  auto squareAbove = [nh, nl](uint64_t r) {  // r * r > n
    uint64_t h, l;
    ext::multiply64(r, r, h, l);
    return h > nh || (h == nh && l > nl);
  };
  {
    // The double root is good to about 2^11: one correction step by
    // (n - root^2) / (2 root) leaves it within one or two.
    uint64_t h, l;
    ext::multiply64(root, root, h, l);
    uint64_t dl = nl - l;
    uint64_t dh = nh - h - (nl < l ? 1u : 0u);
    const bool below = (dh >> 63) != 0;  // root^2 > n
    if (below) {
      dl = ~dl + 1;
      dh = ~dh + (dl == 0 ? 1u : 0u);
    }
    const double step =
        (static_cast<double>(dh) * 0x1p64 + static_cast<double>(dl)) / (2.0 * static_cast<double>(root));
    const auto change = static_cast<uint64_t>(step);
    if (below) {
      root -= change;
    } else if (root <= ~uint64_t{0} - change) {
      root += change;
    }
  }
  while (squareAbove(root)) --root;
  while (root != ~uint64_t{0} && !squareAbove(root + 1)) ++root;
  uint64_t h, l;
  ext::multiply64(root, root, h, l);
  const uint64_t restLo = nl - l;
  const uint64_t restHi = nh - h - (nl < l ? 1u : 0u);
  // Round up when the rest exceeds the root (a half never occurs).
  const bool up = restHi != 0 || restLo > root;
  const uint64_t round = up ? ext::kTop | 1u : (restLo != 0 ? 1u : 0u);
  return Extended::roundPack(false, (lsb - k) / 2 + ext::kBias + 63, root, round);
}

// The value as a double-double (exact within the double range) and back,
// rounded once.
inline dd::Value toDoubleDouble(Extended x) noexcept {
  dd::Value v;
  if (x.splitDouble(v.hi, v.lo)) return v;
  const auto hi = static_cast<double>(x);
  if (!std::isfinite(hi)) return {hi, 0};
  return {hi, static_cast<double>(x - Extended(hi))};
}
inline Extended fromDoubleDouble(dd::Value v) noexcept { return Extended(v.hi) + Extended(v.lo); }

// x * 2^n, exact unless the result leaves the range.
inline Extended scaled(Extended x, int n) noexcept {
  if (!x.isFinite() || x.isZero()) return x;
  int e;
  uint64_t sig;
  x.normalized(e, sig);
  const long target = static_cast<long>(e) + n;
  if (target >= ext::kMaxField) return Extended::infinity(x.negative());
  return Extended::roundPack(x.negative(), target < -200 ? -200 : static_cast<int>(target), sig, 0);
}

namespace ext {
// atan z for 0 <= z <= 1 as a double-double: the double arctangent y0,
// corrected by atan(z) = y0 + atan((z - tan y0) / (1 + z tan y0)), where
// the second term is so small that it is its own arctangent. With the full
// sums of the sine and cosine it is good to about 104 bits; with the quick
// ones to about 2^-76 of the result.
inline dd::Value atanSum(dd::Value z, bool quick) noexcept {
  const double y0 = std::atan(z.hi);
  const dd::Value s = quick ? dd::sinQuick({y0, 0}) : dd::sinSmall({y0, 0});
  const dd::Value c = quick ? dd::cosQuick({y0, 0}) : dd::cosSmall({y0, 0});
  const dd::Value t = dd::divide(s, c);
  const dd::Value num = dd::add(z, dd::negate(t));
  const dd::Value den = dd::add({1, 0}, dd::multiply(z, t));
  return dd::add({y0, 0}, dd::divide(num, den));
}
}  // namespace ext

// The arctangent, rounded to the 64-bit significand: that of the argument
// or, beyond 1, pi/2 less that of its reciprocal. The quick sum decides
// wherever its rounding is clear, the full one otherwise.
inline Extended atan(Extended x) noexcept {
  if (x.isNaN()) return x;
  const Extended size = fabs(x);
  if (size < Extended(0x1p-34)) return x;  // atan x rounds to x
  const dd::Value halfPi{0x1.921fb54442d18p0, 0x1.1a62633145c07p-54};
  const dd::Value v = toDoubleDouble(size);
  Extended r;
  if (!std::isfinite(v.hi)) {  // beyond the doubles: pi/2 to all its bits
    r = fromDoubleDouble(halfPi);
  } else {
    const bool beyond = size > Extended(1);
    const dd::Value z = beyond ? dd::divide({1, 0}, v) : v;
    auto sum = [&](bool quick) {
      const dd::Value y = ext::atanSum(z, quick);
      return beyond ? dd::add(halfPi, dd::negate(y)) : y;
    };
    if (!roundedClearly(sum(true), r)) r = fromDoubleDouble(sum(false));
  }
  return x.negative() ? -r : r;
}

// The exponential and the natural logarithm in double precision, over the
// whole range of the extended real: the argument or result is split into
// a power of two and a part the double functions take.
inline Extended exp(Extended x) noexcept {
  if (x.isNaN()) return x;
  const auto d = static_cast<double>(x);
  if (d > -700 && d < 700) return Extended(std::exp(d));
  if (d > 11400) return Extended::infinity();
  if (d < -11500) return Extended{};
  // ln 2 in two parts, the first with its low bits 0 so that k times it
  // is exact.
  constexpr double ln2Hi = 0x1.62e42feep-1, ln2Lo = 0x1.a39ef35793c76p-33;
  const double k = std::nearbyint(d / ln2Hi);
  const double r = (d - k * ln2Hi) - k * ln2Lo;
  return scaled(Extended(std::exp(r)), static_cast<int>(k));
}

inline Extended log(Extended x) noexcept {
  if (x.isNaN() || x.negative() || x.isInf()) return x.negative() && !x.isZero() ? Extended::quietNaN() : x;
  if (x.isZero()) return Extended::infinity(true);
  int e;
  uint64_t sig;
  x.normalized(e, sig);
  const int power = e - ext::kBias;
  if (power > -1000 && power < 1000) return Extended(std::log(static_cast<double>(x)));
  // x = m * 2^power with m in [1, 2)
  const double m = static_cast<double>(Extended::fromParts(false, ext::kBias, sig));
  return Extended(std::log(m) + power * 0x1.62e42fefa39efp-1);
}

}  // namespace mv
