// The 128-bit arithmetic on bit patterns against the compiler's own 128-bit
// binary type (__float128): every result bit for bit, NaNs as NaNs.
#include "services/numeric_quad.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using mv::quad::Bits;
using Q = __float128;

// Works only because Bits and __float128 are both 16 bytes wide; bit_cast copies the pattern
// unchanged, so the sign of a zero and the payload of a NaN survive.
Bits bitsOf(Q x) { return std::bit_cast<Bits>(x); }
Q valueOf(Bits b) { return std::bit_cast<Q>(b); }
// Takes the high half first, as the number reads in hex, whereas Bits is initialised low half
// first.
Bits pattern(uint64_t hi, uint64_t lo) { return Bits{lo, hi}; }
std::string hex(Bits b) {
  char text[40];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(b.hi),
                static_cast<unsigned long long>(b.lo));
  return text;
}

// Any NaN satisfies a wanted NaN, whatever its sign or payload. A NaN in place of a wanted number
// still fails, since its bits can't equal a number's.
bool same(Bits got, Bits want) {
  if (mv::quad::detail::isNaN(want)) return mv::quad::detail::isNaN(got);
  return got == want;
}

// Special and boundary patterns: zeros, the smallest and largest subnormals
// and normals, one and its neighbours, infinities, NaNs.
std::vector<Bits> edgePatterns() {
  // The high word holds the sign in bit 63, 15 exponent bits from bit 48 and the upper 48 fraction
  // bits; an exponent of all ones marks infinities and NaNs.
  const uint64_t top = 0x7FFFull << 48;
  // clang-format off
  std::vector<Bits> v = {
      pattern(0, 0),                                  // +0
      pattern(1ull << 63, 0),                         // -0
      pattern(0, 1),                                  // smallest subnormal
      pattern(0xFFFFFFFFFFFFull, ~0ull),              // largest subnormal
      pattern(1ull << 48, 0),                         // smallest normal
      pattern(0x3FFFull << 48, 0),                    // 1
      pattern(0x3FFFull << 48, 1),                    // 1 + ulp
      pattern(0x3FFEull << 48 | 0xFFFFFFFFFFFFull, ~0ull),  // 1 - ulp/2
      pattern(0x7FFEull << 48 | 0xFFFFFFFFFFFFull, ~0ull),  // largest finite
      pattern(top, 0),                                // +inf
      pattern(top | 1ull << 63, 0),                   // -inf
      pattern(top | 1ull << 47, 0),                   // quiet NaN
      pattern(top | 1, 0),                            // signalling NaN
  };
  // clang-format on
  const size_t n = v.size();
  // The count is taken before the loop because push_back lengthens v; testing v.size() here would
  // never end.
  for (size_t k = 0; k < n; ++k) v.push_back(mv::quad::negate(v[k]));
  for (double d : {0.1, 3.0, 1e300, 1e-300, 0.5, 2.0, 7.25, 1e-310}) v.push_back(bitsOf(static_cast<Q>(d)));
  return v;
}

// Random operands: random exponents over the whole range (subnormals and
// the ends more often than uniform), and pairs close in exponent, where
// additions cancel.
struct Operands {
  // The fixed seed makes a failing operand pair come up again on the next run.
  std::mt19937_64 rng{20240501};
  Bits any() {
    const uint64_t sign = (rng() & 1) << 63;
    uint64_t exponent;
    // Half the draws take the default branch. No branch yields 0x7FFF (the largest is 0x7FFE), so
    // infinities and NaNs come only from edgePatterns.
    switch (rng() % 8) {
      case 0: exponent = 0; break;
      case 1: exponent = rng() % 120; break;
      case 2: exponent = 0x7FFE - rng() % 120; break;
      case 3: exponent = 0x3FFF - 60 + rng() % 120; break;
      default: exponent = rng() % 0x7FFF; break;
    }
    uint64_t hi = rng() & 0xFFFFFFFFFFFFull, lo = rng();
    if (rng() % 4 == 0) lo &= ~0ull << (rng() % 64);  // short significands: exact cases and ties
    if (rng() % 8 == 0) hi &= ~0ull << (rng() % 48);
    return pattern(sign | exponent << 48 | hi, lo);
  }
  // Keeps the random sign of y, so both add and subtract meet cancelling pairs.
  Bits near(Bits x) {
    Bits y = any();
    const uint64_t ex = (x.hi >> 48) & 0x7FFF;
    const uint64_t shift = rng() % 4;
    // Lowers the exponent by at most 3 and never to 0 or below: 4 with shift 3 gives 1, but 3 with
    // shift 3 stays 3. Without the test the unsigned difference could wrap into the sign bit.
    const uint64_t e = ex > shift ? ex - shift : ex;
    y.hi = (y.hi & ~(0x7FFFull << 48)) | e << 48;
    // Sharing the upper 48 fraction bits makes the leading digits cancel when the exponents are
    // equal too, leaving a difference from the low word alone.
    if (rng() % 2 == 0) y.hi = (y.hi & ~0xFFFFFFFFFFFFull) | (x.hi & 0xFFFFFFFFFFFFull);
    return y;
  }
};

// Lambdas without captures convert to plain function pointers, so one loop can drive both sides of
// each operation.
struct Op {
  const char* name;
  Bits (*ours)(Bits, Bits);
  Q (*reference)(Q, Q);
};

const Op kOps[] = {
    {"add", mv::quad::add, [](Q a, Q b) { return a + b; }},
    {"subtract", mv::quad::subtract, [](Q a, Q b) { return a - b; }},
    {"multiply", mv::quad::multiply, [](Q a, Q b) { return a * b; }},
    {"divide", mv::quad::divide, [](Q a, Q b) { return a / b; }},
};

TEST(NumericQuad, ArithmeticOnEdgePatternsMatchesTheCompilersType) {
  const std::vector<Bits> edges = edgePatterns();
  for (const Op& op : kOps) {
    // Takes each pair in both orders, which matters for subtract and divide, and includes 0/0 and
    // infinity minus infinity.
    for (Bits a : edges) {
      for (Bits b : edges) {
        const Bits want = bitsOf(op.reference(valueOf(a), valueOf(b)));
        const Bits got = op.ours(a, b);
        ASSERT_TRUE(same(got, want)) << op.name << " " << hex(a) << " " << hex(b) << ": " << hex(got) << ", want "
                                     << hex(want);
      }
    }
  }
}

TEST(NumericQuad, ArithmeticOnRandomOperandsMatchesTheCompilersType) {
  // Shared by the four operations, so each one continues the sequence and gets different operands.
  Operands gen;
  for (const Op& op : kOps) {
    for (int k = 0; k < 300000; ++k) {
      const Bits a = gen.any();
      const Bits b = k % 3 == 0 ? gen.near(a) : gen.any();
      const Bits want = bitsOf(op.reference(valueOf(a), valueOf(b)));
      const Bits got = op.ours(a, b);
      ASSERT_TRUE(same(got, want)) << op.name << " " << hex(a) << " " << hex(b) << ": " << hex(got) << ", want "
                                   << hex(want);
    }
  }
}

// Operands the formulas meet: small whole numbers, singles and their
// products, where results are often exact or exact halves.
TEST(NumericQuad, ArithmeticOnFormulaLikeOperandsMatchesTheCompilersType) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> single(0.05f, 1.05f);
  for (const Op& op : kOps) {
    for (int k = 0; k < 200000; ++k) {
      // Converted before use, so i - j can go negative instead of wrapping as unsigned.
      const Q i = static_cast<Q>(rng() % 321), j = static_cast<Q>(rng() % 241);
      const Q b = static_cast<Q>(single(rng));
      const Q a = k % 2 ? i * b + j : i - j;
      // j + 1 is never zero, but b * j is when j is 0, so divide also meets zero divisors here.
      const Q c = k % 3 ? j + 1 : b * j;
      const Bits want = bitsOf(op.reference(a, c));
      const Bits got = op.ours(bitsOf(a), bitsOf(c));
      ASSERT_TRUE(same(got, want)) << op.name << " " << hex(bitsOf(a)) << " " << hex(bitsOf(c));
    }
  }
}

TEST(NumericQuad, CompareOrdersAsTheCompilersType) {
  const std::vector<Bits> edges = edgePatterns();
  Operands gen;
  std::vector<Bits> values = edges;
  for (int k = 0; k < 2000; ++k) values.push_back(gen.any());
  for (size_t x = 0; x < values.size(); ++x) {
    // Edge values are compared with every value, random ones only with every 97th, which keeps the
    // number of pairs down.
    for (size_t y = 0; y < values.size(); y += x < edges.size() ? 1u : 97u) {
      const Q a = valueOf(values[x]), b = valueOf(values[y]);
      // With a NaN on either side all three tests are false, giving 2 for unordered. Zeros of
      // opposite sign give 0 although their bits differ.
      const int want = a < b ? -1 : a == b ? 0 : a > b ? 1 : 2;
      ASSERT_EQ(mv::quad::compare(values[x], values[y]), want) << hex(values[x]) << " " << hex(values[y]);
    }
  }
}

TEST(NumericQuad, WideningConversionsAreExact) {
  for (int32_t n : {0, 1, -1, 2, 7, -32768, 32767, 65535, INT32_MAX, INT32_MIN, 123456789}) {
    EXPECT_EQ(mv::quad::fromInt(n), bitsOf(static_cast<Q>(n))) << n;
  }
  std::mt19937_64 rng(3);
  auto floatBits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
  };
  auto doubleBits = [](double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
  };
  // Subnormal singles become normal in the wider format: 1e-45f is 2^-149, so its exponent field
  // is 16383 - 149 = 16234 with a zero fraction.
  for (float f : {0.0f, -0.0f, 1.0f, 0.1f, 1e-45f, -1e-40f, 1.17549435e-38f, 3.4028235e38f, HUGE_VALF, -HUGE_VALF}) {
    EXPECT_EQ(mv::quad::fromFloat(floatBits(f)), bitsOf(static_cast<Q>(f))) << f;
  }
  for (double d : {0.0, -0.0, 1.0, 0.1, 5e-324, -1e-310, 2.2250738585072014e-308, 1.7976931348623157e308, HUGE_VAL}) {
    EXPECT_EQ(mv::quad::fromDouble(doubleBits(d)), bitsOf(static_cast<Q>(d))) << d;
  }
  // NaNs are checked apart because only being a NaN is required, not a particular payload.
  EXPECT_TRUE(mv::quad::detail::isNaN(mv::quad::fromFloat(floatBits(NAN))));
  EXPECT_TRUE(mv::quad::detail::isNaN(mv::quad::fromDouble(doubleBits(NAN))));
  for (int k = 0; k < 100000; ++k) {
    const auto n = static_cast<int32_t>(rng());
    ASSERT_EQ(mv::quad::fromInt(n), bitsOf(static_cast<Q>(n))) << n;
    const auto fu = static_cast<uint32_t>(rng());
    float f;
    std::memcpy(&f, &fu, sizeof f);
    // Random patterns include NaNs, which the bit for bit comparison below can't judge; infinities
    // do go through it.
    if (!std::isnan(f)) {
      ASSERT_EQ(mv::quad::fromFloat(fu), bitsOf(static_cast<Q>(f))) << f;
    }
    const uint64_t du = rng();
    double d;
    std::memcpy(&d, &du, sizeof d);
    if (!std::isnan(d)) {
      ASSERT_EQ(mv::quad::fromDouble(du), bitsOf(static_cast<Q>(d))) << d;
    }
  }
}

}  // namespace
