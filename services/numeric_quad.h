#pragma once
// Arithmetic of the IEEE 128-bit binary real (113-bit significand, 15-bit
// exponent) on its bit pattern, with the default rounding: to nearest,
// halves to even, subnormals and signed zeros as the standard has them.
//
// Where the extended real is this type in software (WebAssembly), the
// runtime's own routines work on 128-bit integers, which the target only
// has as library calls, and they are most of the time of the grid pass.
// These work on 64-bit words and 32-bit digit products, and the web build
// links them in place of the runtime's (numeric_quad.cpp): the same results
// bit for bit, in a fraction of the time. They build anywhere, so the tests
// compare them with the compiler's own 128-bit type on the desktop.
#include <cstdint>

#include "services/numeric_extended.h"

// Everything is inlined into the few routines that use it: on WebAssembly a
// call passes the words through memory.
#define MV_QUAD_INLINE [[gnu::always_inline]] inline

namespace mv::quad {

// The pattern: sign (bit 63 of hi), exponent (bits 48..62 of hi), the
// stored significand (bits 0..47 of hi and all of lo).
struct Bits {
  uint64_t lo = 0, hi = 0;
  bool operator==(const Bits&) const = default;
};

namespace detail {

inline constexpr uint64_t kSign = uint64_t{1} << 63;
inline constexpr uint64_t kImplicit = uint64_t{1} << 48;
inline constexpr uint64_t kFraction = kImplicit - 1;  // stored significand bits of hi
inline constexpr uint64_t kQuiet = uint64_t{1} << 47;
inline constexpr uint64_t kHalf = uint64_t{1} << 63;  // a half unit in the round word
inline constexpr int kMaxExponent = 0x7FFF;
inline constexpr int kBias = 16383;

inline int exponentOf(Bits x) noexcept { return static_cast<int>((x.hi >> 48) & 0x7FFFu); }
inline uint64_t absHi(Bits x) noexcept { return x.hi & ~kSign; }
MV_QUAD_INLINE bool isNaN(Bits x) noexcept {
  const uint64_t h = absHi(x);
  return h > (uint64_t{0x7FFF} << 48) || (h == (uint64_t{0x7FFF} << 48) && x.lo != 0);
}
inline bool isInf(Bits x) noexcept { return absHi(x) == (uint64_t{0x7FFF} << 48) && x.lo == 0; }
inline bool isZero(Bits x) noexcept { return absHi(x) == 0 && x.lo == 0; }
// |a| < |b| on the patterns (neither a NaN).
MV_QUAD_INLINE bool absLess(Bits a, Bits b) noexcept {
  const uint64_t ha = absHi(a), hb = absHi(b);
  return ha < hb || (ha == hb && a.lo < b.lo);
}
inline Bits quieted(Bits x) noexcept { return {x.lo, x.hi | kQuiet}; }
inline Bits defaultNaN() noexcept { return {0, uint64_t{0x7FFF8} << 44}; }
inline Bits infinity(uint64_t sign) noexcept { return {0, sign | (uint64_t{0x7FFF} << 48)}; }

inline int leadingZeros(uint64_t x) noexcept { return x == 0 ? 64 : __builtin_clzll(x); }

// A significand of up to 128 bits (hi, lo) and a round word below it.
struct Wide {
  uint64_t hi = 0, lo = 0, round = 0;
};

MV_QUAD_INLINE int leadingZeros(const Wide& w) noexcept {
  if (w.hi != 0) return leadingZeros(w.hi);
  return w.lo != 0 ? 64 + leadingZeros(w.lo) : 128 + leadingZeros(w.round);
}

// Shifts right by s, the bits shifted out of the round word kept as its
// lowest bit (sticky).
MV_QUAD_INLINE void shiftRightSticky(Wide& w, int s) noexcept {
  bool sticky = false;
  while (s >= 64) {
    sticky |= w.round != 0;
    w.round = w.lo;
    w.lo = w.hi;
    w.hi = 0;
    s -= 64;
  }
  if (s > 0) {
    sticky |= (w.round << (64 - s)) != 0;
    w.round = (w.round >> s) | (w.lo << (64 - s));
    w.lo = (w.lo >> s) | (w.hi << (64 - s));
    w.hi >>= s;
  }
  if (sticky) w.round |= 1;
}

MV_QUAD_INLINE void shiftLeft(Wide& w, int s) noexcept {
  while (s >= 64) {
    w.hi = w.lo;
    w.lo = w.round;
    w.round = 0;
    s -= 64;
  }
  if (s > 0) {
    w.hi = (w.hi << s) | (w.lo >> (64 - s));
    w.lo = (w.lo << s) | (w.round >> (64 - s));
    w.round <<= s;
  }
}

// The real with sign, biased exponent e and significand w (bit 48 of w.hi
// the leading one of a normal number), rounded to nearest, halves to even.
// e may be 0 or below (the result is subnormal or 0) or beyond the range
// (infinity).
// A NaN operand (a before b) gives its quiet NaN as the result.
MV_QUAD_INLINE bool nanOperand(Bits a, Bits b, Bits& result) noexcept {
  if (!isNaN(a) && !isNaN(b)) return false;
  result = quieted(isNaN(a) ? a : b);
  return true;
}

MV_QUAD_INLINE Bits roundPack(uint64_t sign, int e, Wide w) noexcept {
  if (e >= kMaxExponent) return infinity(sign);
  if (e <= 0) {
    shiftRightSticky(w, 1 - e > 200 ? 200 : 1 - e);
    e = 1;
  }
  // The leading one, if there, adds one to the exponent field: a number
  // left without it at e = 1 is subnormal.
  Bits r{w.lo, (static_cast<uint64_t>(e - 1) << 48) + w.hi};
  if (w.round > kHalf || (w.round == kHalf && (r.lo & 1u) != 0)) {
    if (++r.lo == 0) ++r.hi;
  }
  r.hi |= sign;
  return r;
}

// Significand with the leading one at bit 48 of hi, and its exponent
// (below 1 for a subnormal). x is finite and not 0.
MV_QUAD_INLINE void normalized(Bits x, int& e, uint64_t& hi, uint64_t& lo) noexcept {
  e = exponentOf(x);
  hi = x.hi & kFraction;
  lo = x.lo;
  if (e != 0) {
    hi |= kImplicit;
    return;
  }
  Wide w{hi, lo, 0};
  const int s = leadingZeros(w) - 15;  // brings the leading one to bit 112
  shiftLeft(w, s);
  hi = w.hi;
  lo = w.lo;
  e = 1 - s;
}

using ext::multiply64;

MV_QUAD_INLINE void addCarry(uint64_t& sum, uint64_t x, uint64_t& carry) noexcept {
  sum += x;
  carry += sum < x ? 1u : 0u;
}

}  // namespace detail

inline Bits negate(Bits x) noexcept { return {x.lo, x.hi ^ detail::kSign}; }

MV_QUAD_INLINE Bits add(Bits a, Bits b) noexcept {
  using namespace detail;
  if (Bits r; nanOperand(a, b, r)) return r;
  if (isInf(a)) return isInf(b) && ((a.hi ^ b.hi) & kSign) != 0 ? defaultNaN() : a;
  if (isInf(b)) return b;
  if (isZero(a)) return isZero(b) ? Bits{0, a.hi & b.hi} : b;
  if (isZero(b)) return a;
  if (absLess(a, b)) {
    const Bits t = a;
    a = b;
    b = t;
  }
  const uint64_t sign = a.hi & kSign;
  int ea = exponentOf(a), eb = exponentOf(b);
  Wide x{(a.hi & kFraction) | (ea != 0 ? kImplicit : 0), a.lo, 0};
  Wide y{(b.hi & kFraction) | (eb != 0 ? kImplicit : 0), b.lo, 0};
  if (ea == 0) ea = 1;
  if (eb == 0) eb = 1;
  const int d = ea - eb;
  if (d > 0) shiftRightSticky(y, d > 200 ? 200 : d);

  if (((a.hi ^ b.hi) & kSign) == 0) {
    x.round = y.round;
    uint64_t carry = 0;
    addCarry(x.lo, y.lo, carry);
    x.hi += y.hi + carry;
    if ((x.hi & (kImplicit << 1)) != 0) {
      shiftRightSticky(x, 1);
      ++ea;
    }
    return roundPack(sign, ea, x);
  }

  // |a| >= |b|: the difference is not negative. Only when d <= 1 can it
  // lose more than one leading bit, and then nothing went into the sticky.
  const uint64_t borrowRound = y.round != 0 ? 1u : 0u;
  x.round = 0 - y.round;
  const uint64_t borrowLo = (x.lo < y.lo) || (x.lo - y.lo < borrowRound) ? 1u : 0u;
  x.lo = x.lo - y.lo - borrowRound;
  x.hi = x.hi - y.hi - borrowLo;
  if (x.hi == 0 && x.lo == 0 && x.round == 0) return Bits{0, 0};
  if ((x.hi & kImplicit) == 0) {
    int s = leadingZeros(x) - 15;
    if (s > ea - 1) s = ea - 1;  // a subnormal result keeps exponent 1
    shiftLeft(x, s);
    ea -= s;
  }
  return roundPack(sign, ea, x);
}

MV_QUAD_INLINE Bits subtract(Bits a, Bits b) noexcept {
  // The sign of a NaN operand stays as it is.
  return add(a, detail::isNaN(b) ? b : negate(b));
}

MV_QUAD_INLINE Bits multiply(Bits a, Bits b) noexcept {
  using namespace detail;
  const uint64_t sign = (a.hi ^ b.hi) & kSign;
  if (Bits r; nanOperand(a, b, r)) return r;
  if (isInf(a)) return isZero(b) ? defaultNaN() : infinity(sign);
  if (isInf(b)) return isZero(a) ? defaultNaN() : infinity(sign);
  if (isZero(a) || isZero(b)) return Bits{0, sign};
  int ea, eb;
  uint64_t ah, al, bh, bl;
  normalized(a, ea, ah, al);
  normalized(b, eb, bh, bl);

  // The 226-bit product in four words w3..w0.
  uint64_t t1, t0, u1, u0, v1, v0, x1, x0;
  multiply64(al, bl, t1, t0);
  multiply64(ah, bl, u1, u0);
  multiply64(al, bh, v1, v0);
  multiply64(ah, bh, x1, x0);
  uint64_t w1 = t1, c1 = 0;
  addCarry(w1, u0, c1);
  addCarry(w1, v0, c1);
  uint64_t w2 = x0, c2 = 0;
  addCarry(w2, u1, c2);
  addCarry(w2, v1, c2);
  addCarry(w2, c1, c2);
  const uint64_t w3 = x1 + c2;

  int e = ea + eb - kBias;
  Wide r;
  bool sticky;
  if ((w3 >> 33) != 0) {  // product in [2^225, 2^226)
    ++e;
    r.hi = (w3 << 15) | (w2 >> 49);
    r.lo = (w2 << 15) | (w1 >> 49);
    r.round = (w1 << 15) | (t0 >> 49);
    sticky = (t0 << 15) != 0;
  } else {
    r.hi = (w3 << 16) | (w2 >> 48);
    r.lo = (w2 << 16) | (w1 >> 48);
    r.round = (w1 << 16) | (t0 >> 48);
    sticky = (t0 << 16) != 0;
  }
  if (sticky) r.round |= 1;
  return roundPack(sign, e, r);
}

MV_QUAD_INLINE Bits divide(Bits a, Bits b) noexcept {
  using namespace detail;
  const uint64_t sign = (a.hi ^ b.hi) & kSign;
  if (Bits r; nanOperand(a, b, r)) return r;
  if (isInf(a)) return isInf(b) ? defaultNaN() : infinity(sign);
  if (isInf(b)) return Bits{0, sign};
  if (isZero(b)) return isZero(a) ? defaultNaN() : infinity(sign);
  if (isZero(a)) return Bits{0, sign};
  int ea, eb;
  uint64_t ah, al, bh, bl;
  normalized(a, ea, ah, al);
  normalized(b, eb, bh, bl);
  int e = ea - eb + kBias;
  // With the dividend's significand not below the divisor's, the quotient
  // of the significands lies in [1, 2).
  int up = 142;
  if (ah < bh || (ah == bh && al < bl)) {
    ++up;
    --e;
  }
  // Long division in 32-bit digits: the dividend is the significand times
  // 2^up (nine digits, the divisor's shift of 15 included), the divisor the
  // significand times 2^15 (four digits, its top bit set). The quotient
  // then lies in [2^127, 2^128).
  uint32_t u[9] = {};
  {
    const int s = up - 128;  // 14 or 15
    const uint64_t words[4] = {0, 0, al << s, (ah << s) | (al >> (64 - s))};
    for (unsigned k = 0; k < 8; ++k) u[k] = static_cast<uint32_t>(words[k / 2] >> (32 * (k % 2)));
  }
  uint32_t v[4];
  {
    const uint64_t vh = (bh << 15) | (bl >> 49), vl = bl << 15;
    v[0] = static_cast<uint32_t>(vl);
    v[1] = static_cast<uint32_t>(vl >> 32);
    v[2] = static_cast<uint32_t>(vh);
    v[3] = static_cast<uint32_t>(vh >> 32);
  }
  uint32_t q[5] = {};
  for (int jj = 4; jj >= 0; --jj) {
    const auto j = static_cast<unsigned>(jj);
    const uint64_t top = (static_cast<uint64_t>(u[j + 4]) << 32) | u[j + 3];
    uint64_t qhat = top / v[3];
    uint64_t rhat = top % v[3];
    while (qhat > 0xFFFFFFFFu || qhat * v[2] > ((rhat << 32) | u[j + 2])) {
      --qhat;
      rhat += v[3];
      if (rhat > 0xFFFFFFFFu) break;
    }
    int64_t k = 0;
    for (unsigned i = 0; i < 4; ++i) {
      const uint64_t p = qhat * v[i];
      const int64_t t = static_cast<int64_t>(u[i + j]) - k - static_cast<int64_t>(p & 0xFFFFFFFFu);
      u[i + j] = static_cast<uint32_t>(t);
      k = static_cast<int64_t>(p >> 32) - (t >> 32);
    }
    const int64_t t = static_cast<int64_t>(u[j + 4]) - k;
    u[j + 4] = static_cast<uint32_t>(t);
    if (t < 0) {  // qhat was one too large: add the divisor back
      --qhat;
      uint64_t carry = 0;
      for (unsigned i = 0; i < 4; ++i) {
        const uint64_t s = static_cast<uint64_t>(u[i + j]) + v[i] + carry;
        u[i + j] = static_cast<uint32_t>(s);
        carry = s >> 32;
      }
      u[j + 4] = static_cast<uint32_t>(u[j + 4] + carry);
    }
    q[j] = static_cast<uint32_t>(qhat);
  }
  const bool rest = (u[0] | u[1] | u[2] | u[3]) != 0;
  const uint64_t qh = (static_cast<uint64_t>(q[3]) << 32) | q[2];
  const uint64_t ql = (static_cast<uint64_t>(q[1]) << 32) | q[0];
  // 128 quotient bits: the top 113 are the significand, the 15 below it
  // and the remainder the round word.
  Wide r{qh >> 15, (qh << 49) | (ql >> 15), ql << 49};
  if (rest) r.round |= 1;
  return roundPack(sign, e, r);
}

// -1, 0 or 1 as a is below, equal to or above b; unordered (a NaN) is 2.
MV_QUAD_INLINE int compare(Bits a, Bits b) noexcept {
  using namespace detail;
  if (isNaN(a) || isNaN(b)) return 2;
  if (isZero(a) && isZero(b)) return 0;
  const bool na = (a.hi & kSign) != 0, nb = (b.hi & kSign) != 0;
  if (na != nb) return na ? -1 : 1;
  if (a == b) return 0;
  const bool less = absLess(a, b) != na;  // for negatives the larger magnitude is below
  return less ? -1 : 1;
}

MV_QUAD_INLINE Bits fromInt(int32_t n) noexcept {
  using namespace detail;
  if (n == 0) return Bits{};
  const uint64_t sign = n < 0 ? kSign : 0;
  const uint64_t m = n < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(n)) : static_cast<uint64_t>(n);
  const int top = 63 - leadingZeros(m);  // 0..31
  // The leading one goes to bit 112: bit 48 of hi.
  const uint64_t hi = (m << (48 - top)) & kFraction;
  return Bits{0, sign | (static_cast<uint64_t>(kBias + top) << 48) | hi};
}

// An exact widening of a binary real with `fraction` stored significand
// bits and exponent bias `bias`, given as sign, exponent field and stored
// significand (an all-ones exponent field is `maxField`).
MV_QUAD_INLINE Bits widen(uint64_t sign, int field, uint64_t significand, int fraction, int bias,
                          int maxField) noexcept {
  using namespace detail;
  const int shift = 112 - fraction;  // 60 (double) or 89 (single)
  auto placed = [shift](uint64_t m) {
    return shift >= 64 ? Bits{0, m << (shift - 64)} : Bits{m << shift, m >> (64 - shift)};
  };
  if (field == maxField) {
    if (significand == 0) return infinity(sign);
    const Bits payload = placed(significand);
    return Bits{payload.lo, sign | (uint64_t{0x7FFF} << 48) | kQuiet | payload.hi};
  }
  if (field == 0) {
    if (significand == 0) return Bits{0, sign};
    const int top = 63 - leadingZeros(significand);  // leading one of the subnormal
    significand = (significand << (fraction - top)) & ((uint64_t{1} << fraction) - 1);
    field = kBias - bias + 1 - (fraction - top);
  } else {
    field = field - bias + kBias;
  }
  const Bits r = placed(significand);
  return Bits{r.lo, sign | (static_cast<uint64_t>(field) << 48) | r.hi};
}

MV_QUAD_INLINE Bits fromDouble(uint64_t pattern) noexcept {
  return widen(pattern & detail::kSign, static_cast<int>((pattern >> 52) & 0x7FFu), pattern & ((uint64_t{1} << 52) - 1),
               52, 1023, 0x7FF);
}

MV_QUAD_INLINE Bits fromFloat(uint32_t pattern) noexcept {
  return widen(static_cast<uint64_t>(pattern >> 31) << 63, static_cast<int>((pattern >> 23) & 0xFFu),
               pattern & ((uint32_t{1} << 23) - 1), 23, 127, 0xFF);
}

}  // namespace mv::quad
