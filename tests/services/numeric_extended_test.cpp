// The software extended real against the desktop's 80-bit long double:
// arithmetic, square root, remainder, rounding and conversions bit for bit.
#include "services/numeric_extended.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "services/numeric.h"
#include "services/random.h"

#if LDBL_MANT_DIG == 64

namespace {

using mv::Extended;

// Holds the software extended real to the results of the processor's own long double. Values cross
// between the two as sign, exponent field and significand, are worked on by both sides, and are
// then compared as bit patterns. The inputs are a fixed list of edge values, values like those in
// the formulas, and random ones from fixed seeds, so a failure can be repeated. Later tests run
// the numeric engine on both types, with a fault state for each, and compare faults as well as
// results. All of it needs a long double with a 64-bit significand, since the bytes are copied
// directly.
Extended fromHardware(long double x) {
  uint64_t sig;
  uint16_t se;
  // In memory the 64-bit significand, with its explicit leading bit, comes first, and the sign and
  // the 15-bit exponent field follow in the next two bytes.
  std::memcpy(&sig, &x, sizeof sig);
  std::memcpy(&se, reinterpret_cast<const char*>(&x) + 8, sizeof se);
  return Extended::fromParts((se & 0x8000) != 0, se & 0x7FFF, sig);
}
long double toHardware(Extended x) {
  // Starts from zero because only ten bytes are copied in below.
  long double y = 0;
  const uint64_t sig = x.significand();
  const auto se = static_cast<uint16_t>((x.negative() ? 0x8000 : 0) | x.field());
  std::memcpy(&y, &sig, sizeof sig);
  std::memcpy(reinterpret_cast<char*>(&y) + 8, &se, sizeof se);
  return y;
}
// For failure messages: the sign, exponent field and significand in hexadecimal show the exact
// pattern, and 21 decimal digits are enough to tell any two such values apart.
std::string text(Extended x) {
  char s[64];
  std::snprintf(s, sizeof s, "%c%04x:%016llx (%.21Lg)", x.negative() ? '-' : '+', x.field(),
                static_cast<unsigned long long>(x.significand()), toHardware(x));
  return s;
}
// Equal patterns; any NaN equals any NaN.
bool same(Extended got, long double want) {
  if (std::isnan(want)) return got.isNaN();
  const Extended w = fromHardware(want);
  // The sign is compared for zeros too, so +0 and -0 count as different.
  return got.field() == w.field() && got.significand() == w.significand() && got.negative() == w.negative();
}

// The list goes from zero over the smallest subnormal, the smallest normal and the neighbours of 1
// up to the largest value, infinity and NaN.
std::vector<long double> edgeValues() {
  std::vector<long double> v = {0.0L,
                                1.0L,
                                2.0L,
                                3.0L,
                                0.5L,
                                0.1L,
                                1.0L + LDBL_EPSILON,
                                1.0L - LDBL_EPSILON / 2,
                                LDBL_MIN,
                                LDBL_MIN / 2,
                                LDBL_TRUE_MIN,
                                LDBL_TRUE_MIN * 3,
                                LDBL_MAX,
                                LDBL_MAX / 2,
                                HUGE_VALL,
                                std::numeric_limits<long double>::quiet_NaN(),
                                0x1.921fb54442d1846ap-1L,
                                1e300L,
                                1e-300L,
                                32767.5L,
                                12345.678L};
  // The size is taken before the loop, because the vector grows with each negated value. The 21
  // values become 42, with -0 and minus infinity among them.
  const size_t n = v.size();
  for (size_t k = 0; k < n; ++k) v.push_back(-v[k]);
  return v;
}

// Random values: any exponent, exponents near one another (cancellation),
// short significands (exact results and halves), subnormals.
struct Values {
  std::mt19937_64 rng{19};
  // Gives finite values other than zero: the exponent field stays below 0x7FFF, which stands for
  // infinity and NaN, and the significand keeps at least one bit.
  long double any() {
    uint64_t sig = rng() | (uint64_t{1} << 63);
    // In about a quarter of the cases only the leading 1 to 64 bits are kept. Short significands
    // lead to exact results and to ties, which full random ones would hardly ever meet.
    if (rng() % 4 == 0) sig &= ~uint64_t{0} << (rng() % 64);
    int field;
    switch (rng() % 6) {
      case 0:
        field = 0;
        // The shift by at least 1 clears the leading bit, as a subnormal requires, and by at most
        // 63 leaves a bit standing.
        sig >>= 1 + rng() % 63;
        break;
      case 1: field = static_cast<int>(1 + rng() % 100); break;
      case 2: field = static_cast<int>(0x7FFE - rng() % 100); break;
      // Powers of two from -70 to 69 around 1, close enough for the operands of a sum to overlap.
      case 3: field = static_cast<int>(16383 - 70 + rng() % 140); break;
      default: field = static_cast<int>(1 + rng() % 0x7FFE); break;
    }
    return toHardware(Extended::fromParts(rng() % 2 == 0, field, sig));
  }
  // Takes the significand and sign of a new random value and gives it the exponent of x, or one or
  // two less. Sums and differences with x then lose leading bits, which tests normalisation and
  // rounding. x must be finite, since frexp gives no usable exponent otherwise.
  long double near(long double x) {
    const long double y = any();
    int e;
    std::frexp(x, &e);
    const long double m = std::frexp(y, &e);
    int ex;
    std::frexp(x, &ex);
    return std::ldexp(m, ex - static_cast<int>(rng() % 3));
  }
};

// Pairs an operation on the software type with the same one on the hardware type. The lambdas in
// the table capture nothing and so convert to plain function pointers.
struct Op {
  const char* name;
  Extended (*ours)(Extended, Extended);
  long double (*hardware)(long double, long double);
};
const Op kOps[] = {
    {"+", [](Extended a, Extended b) { return a + b; }, [](long double a, long double b) { return a + b; }},
    {"-", [](Extended a, Extended b) { return a - b; }, [](long double a, long double b) { return a - b; }},
    {"*", [](Extended a, Extended b) { return a * b; }, [](long double a, long double b) { return a * b; }},
    {"/", [](Extended a, Extended b) { return a / b; }, [](long double a, long double b) { return a / b; }},
    {"fmod", [](Extended a, Extended b) { return mv::fmod(a, b); },
     [](long double a, long double b) { return std::fmod(a, b); }},
};

// An ASSERT leaves only the function it stands in. The callers therefore wrap this one in
// ASSERT_NO_FATAL_FAILURE, which stops their loops at the first mismatch.
void checkPair(const Op& op, long double a, long double b) {
  const Extended got = op.ours(fromHardware(a), fromHardware(b));
  const long double want = op.hardware(a, b);
  ASSERT_TRUE(same(got, want)) << text(fromHardware(a)) << " " << op.name << " " << text(fromHardware(b)) << " = "
                               << text(got) << ", want " << text(fromHardware(want));
}

// Pairs all 42 values with one another in both orders, so cases such as 0 / 0, infinity - infinity
// and a remainder by 0 occur.
TEST(Extended, ArithmeticOnEdgeValuesMatchesTheHardware) {
  const std::vector<long double> v = edgeValues();
  for (const Op& op : kOps) {
    for (long double a : v) {
      for (long double b : v) ASSERT_NO_FATAL_FAILURE(checkPair(op, a, b));
    }
  }
}

TEST(Extended, ArithmeticOnRandomValuesMatchesTheHardware) {
  Values gen;
  for (const Op& op : kOps) {
    for (int k = 0; k < 200000; ++k) {
      const long double a = gen.any();
      // Every third pair has close exponents; two independent values are mostly so far apart that
      // one hardly affects a sum.
      const long double b = k % 3 == 0 ? gen.near(a) : gen.any();
      ASSERT_NO_FATAL_FAILURE(checkPair(op, a, b));
    }
  }
}

// What the formulas compute: small whole numbers and singles.
TEST(Extended, ArithmeticOnFormulaValuesMatchesTheHardware) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> single(0.05f, 1.05f);
  for (const Op& op : kOps) {
    for (int k = 0; k < 100000; ++k) {
      const long double i = rng() % 321, j = rng() % 241, b = single(rng);
      // The operands take turns: a sum or a difference on the left, and on the right j + 1, which
      // is never 0, or b * j, which is 0 when j is, so division by zero is met as well.
      ASSERT_NO_FATAL_FAILURE(checkPair(op, k % 2 ? i * b + j : i - j * b, k % 3 ? j + 1 : b * j));
    }
  }
}

// Negative arguments are included: their root must be NaN on both sides, while -0 keeps its sign.
TEST(Extended, SquareRootTruncationAndFloorMatchTheHardware) {
  Values gen;
  std::vector<long double> v = edgeValues();
  for (int k = 0; k < 200000; ++k) v.push_back(gen.any());
  // Even and odd powers of two need different handling in a square root. The smallest subnormal,
  // 0x1p-16445, and the largest power of two, 0x1p16383, are both odd ones.
  for (long double x : {4.0L, 2.0L, 0x1p-16445L, 0x1p16383L, 1e-4940L, 99.0L, 25.0L, 0x1p-958L, 0x1p1022L})
    v.push_back(x);
  // What the formulas take roots of: sums of weighted squares, perfect
  // squares among them.
  std::mt19937 rng(29);
  std::uniform_real_distribution<float> single(0.05f, 1.05f);
  for (int k = 0; k < 100000; ++k) {
    const long double i = rng() % 321, j = rng() % 241;
    // The whole-number sums are exact and include perfect squares, such as 3 * 3 + 4 * 4 = 25,
    // whose root must come out exact.
    v.push_back(k % 2 ? i * i + j * j : single(rng) * (i * i) + single(rng) * (j * j));
  }
  for (long double x : v) {
    const Extended e = fromHardware(x);
    ASSERT_TRUE(same(mv::sqrt(e), std::sqrt(x))) << "sqrt " << text(e) << " = " << text(mv::sqrt(e));
    ASSERT_TRUE(same(mv::trunc(e), std::trunc(x))) << "trunc " << text(e);
    ASSERT_TRUE(same(mv::floor(e), std::floor(x))) << "floor " << text(e);
  }
}

// NaN makes all five comparisons false, even against itself, and -0 equals +0, so the operators
// cannot simply compare bit patterns.
TEST(Extended, ComparisonsMatchTheHardware) {
  Values gen;
  std::vector<long double> v = edgeValues();
  for (int k = 0; k < 300; ++k) v.push_back(gen.any());
  for (long double a : v) {
    for (long double b : v) {
      const Extended x = fromHardware(a), y = fromHardware(b);
      ASSERT_EQ(x < y, a < b) << text(x) << " < " << text(y);
      ASSERT_EQ(x <= y, a <= b) << text(x) << " <= " << text(y);
      ASSERT_EQ(x == y, a == b) << text(x) << " == " << text(y);
      ASSERT_EQ(x > y, a > b) << text(x) << " > " << text(y);
      ASSERT_EQ(x >= y, a >= b) << text(x) << " >= " << text(y);
    }
  }
}

TEST(Extended, ConversionsMatchTheHardware) {
  Values gen;
  std::vector<long double> v = edgeValues();
  for (int k = 0; k < 300000; ++k) v.push_back(gen.any());
  // Halves between neighbouring singles and doubles, and the ends of
  // their ranges.
  for (long double x :
       {1.0L + 0x1p-24L, 1.0L + 0x3p-24L, 1.0L + 0x1p-53L, 1.0L + 0x3p-53L, 0x1p-149L, 0x1p-150L, 0x3p-151L, 0x1p-1074L,
        0x1p-1075L, 0x3p-1076L, 0x1.fffffep127L, 0x1.ffffffp127L, 0x1.fffffffffffff8p1023L, 0x1.fffffffffffffp1023L})
    v.push_back(x);
  for (long double x : v) {
    const Extended e = fromHardware(x);
    const auto d = static_cast<double>(x);
    // Ties go to the even neighbour: 1 + 0x1p-24 lies half way between two singles and becomes 1,
    // while 1 + 0x3p-24 becomes 1 + 0x1p-22.
    const auto f = static_cast<float>(x);
    const auto ed = static_cast<double>(e);
    const auto ef = static_cast<float>(e);
    // NaN patterns may differ between the two sides, so it is enough that both results are NaN.
    if (std::isnan(x)) {
      ASSERT_TRUE(std::isnan(ed) && std::isnan(ef));
      continue;
    }
    // Comparing bytes also tells -0 from +0, which == would not.
    ASSERT_EQ(std::memcmp(&ed, &d, sizeof d), 0) << "double of " << text(e) << ": " << ed << ", want " << d;
    ASSERT_EQ(std::memcmp(&ef, &f, sizeof f), 0) << "single of " << text(e) << ": " << ef << ", want " << f;
    // Widening back is exact.
    ASSERT_TRUE(same(Extended(d), static_cast<long double>(d))) << d;
    ASSERT_TRUE(same(Extended(f), static_cast<long double>(f))) << f;
  }
  // INT32_MIN is the delicate one: its magnitude, 2147483648, does not fit an int, so it cannot be
  // negated as one.
  for (int n : {0, 1, -1, 7, -32768, 32767, INT32_MAX, INT32_MIN}) {
    EXPECT_TRUE(same(Extended(n), static_cast<long double>(n))) << n;
  }
  // Being constexpr, this also requires the constructor to work at compile time.
  constexpr Extended quarterPi(0x1.921fb54442d1846ap-1L);
  EXPECT_TRUE(same(quarterPi, 0x1.921fb54442d1846ap-1L));
}

// A value split into the nearest double and the exact rest, wherever both
// are normal doubles.
TEST(Extended, SplitIntoDoublesIsExact) {
  Values gen;
  std::vector<long double> v = edgeValues();
  for (int k = 0; k < 200000; ++k) v.push_back(gen.any());
  // These values stand at the limits of the range and at ties. For 2 - 0x1p-63, the largest value
  // below 2, the nearest double is 2 itself and the rest is negative.
  for (long double x : {0x1p-959L, 0x1p-960L, 0x1.fffffffffffffffep1022L, 0x1p1023L, 1.0L + 0x1p-53L, 1.0L + 0x3p-53L,
                        -1.0L - 0x1p-53L, 2.0L - 0x1p-63L})
    v.push_back(x);
  for (long double x : v) {
    const Extended e = fromHardware(x);
    double hi = 0, lo = 0;
    const int power = e.field() - mv::ext::kBias;
    // At power -959 the last bit of the significand is worth 2 to the power -1022, the smallest
    // normal double, so any rest is still normal; one power lower it might not be. At power 1023
    // rounding up could go past the largest double.
    const bool inRange = e.isFinite() && !e.isZero() && power > -960 && power < 1023;
    ASSERT_EQ(e.splitDouble(hi, lo), inRange) << text(e);
    if (!inRange) continue;
    ASSERT_EQ(hi, static_cast<double>(x)) << text(e);
    // The sum is formed in long double, where it must give x back with nothing lost.
    ASSERT_EQ(static_cast<long double>(hi) + static_cast<long double>(lo), x) << text(e);
    ASSERT_TRUE(lo == 0 || std::fabs(lo) >= DBL_MIN) << text(e);
  }
}

// A double-double rounds to the nearest extended real, or not at all when
// it lies too near the midpoint between two for its error bound.
TEST(Extended, RoundedClearlyGivesTheNearestOrNothing) {
  constexpr double unit = 0x1p-63;  // the last place of the extended real at 1
  // Just below 1 the extended reals lie half as far apart as above it, at unit / 2. The midpoint
  // there is at unit / 4 below 1: unit / 8 below rounds back to 1, and 0.375 units below rounds to
  // 1 - unit / 2.
  struct Case {
    const char* what;
    double hi, lo;
    bool clear;
  };
  // clang-format off
  const Case cases[] = {
      {"exact", 1.5, 0, true},
      {"a quarter unit above", 1.0, unit / 4, true},
      {"the midpoint", 1.0, unit / 2, false},
      {"just above the midpoint", 1.0, unit / 2 + 0x1p-80, false},
      {"clearly above the midpoint", 1.0, unit * 0.505, true},
      {"three halves of a unit: halves are never clear", 1.25, unit * 1.5, false},
      {"below a power of two, rounding to it", 1.0, -unit / 8, true},
      {"below a power of two, a finer unit", 1.0, -unit * 0.375, true},
      {"below a power of two, at its midpoint", 1.0, -unit / 4, false},
      {"below a power of two, many units", 1.0, -unit * 300.2, true},
      {"the last double below 2, carrying", 2.0 - 0x1p-52, unit * 511.7, true},
      {"many units below", 1.75, -unit * 1000.3, true},
      {"a small value", 0x1p-900, 0x1p-960, true},
      {"a subnormal double", 0x1p-1030, 0, false},
      {"a huge value", 0x1p1000, 0, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    Extended y;
    // An excess of 0x1p-80 over the midpoint is only 1/131072 of a unit and must be refused, while
    // 0.005 of a unit must be accepted. The error bound in use has to lie between the two.
    const bool clear = mv::roundedClearly({c.hi, c.lo}, y);
    EXPECT_EQ(clear, c.clear) << c.what;
    // When the rounding is not clear there is no result to compare.
    if (clear && c.clear) {
      // Both parts are exact in long double, so their sum is rounded just once and is the nearest
      // extended real.
      const long double want = static_cast<long double>(c.hi) + static_cast<long double>(c.lo);
      EXPECT_TRUE(same(y, want)) << c.what << ": " << text(y) << ", want " << text(fromHardware(want));
    }
  }
}

// The octant's sine, cosine and tangent from the short sums, where those
// round clearly, are the roundings of the full sums: the quick way changes
// no result.
TEST(Extended, QuickSineAndCosineRoundAsTheFullSums) {
  // If a quick sum passes the rounding check, its result must be the one the longer sum gives. An
  // error bound set too small in that check would show up here as a mismatch.
  std::mt19937_64 rng(23);
  constexpr long double quarterPi = 0x1.921fb54442d1846ap-1L;
  std::vector<long double> args = {0x1p-40L, 1e-6L, 0.5L, quarterPi / 2, quarterPi - 0x1p-63L, quarterPi};
  for (int k = 0; k < 300000; ++k) {
    // A 63-bit random whole number scaled into 0 to 1 and then to the octant. Every fourth
    // argument is made smaller by up to 59 powers of two, to reach small angles as well.
    const long double r = static_cast<long double>(rng() >> 1) * 0x1p-63L * quarterPi;
    args.push_back(k % 4 == 0 ? std::ldexp(r, -static_cast<int>(rng() % 60)) : r);
  }
  // Counts the results for which the quick sums cannot decide. The bound at the end is one in a
  // hundred: there are three results for each argument, and size * 3 / 100 is 1% of them.
  int unclear = 0;
  for (long double r : args) {
    const mv::dd::Value v = mv::toDoubleDouble(fromHardware(r));
    const mv::dd::Value quick[] = {mv::dd::sinQuick(v), mv::dd::cosQuick(v),
                                   mv::dd::divide(mv::dd::sinQuick(v), mv::dd::cosQuick(v))};
    const mv::dd::Value full[] = {mv::dd::sinSmall(v), mv::dd::cosSmall(v),
                                  mv::dd::divide(mv::dd::sinSmall(v), mv::dd::cosSmall(v))};
    for (int f = 0; f < 3; ++f) {
      Extended y;
      if (!mv::roundedClearly(quick[f], y)) {
        ++unclear;
        continue;
      }
      const Extended want = mv::fromDoubleDouble(full[f]);
      // The sign is left out of the comparison.
      ASSERT_TRUE(y.field() == want.field() && y.significand() == want.significand())
          << "function " << f << " of " << text(fromHardware(r)) << ": " << text(y) << ", want " << text(want);
    }
  }
  // The quick way serves nearly every argument.
  EXPECT_LT(unclear, static_cast<int>(args.size() * 3 / 100));
}

// The reduction of the trigonometric functions' argument in one division:
// the remainder and the octant of the hardware's remainder by 2 pi and its
// three halvings, bit for bit.
TEST(Extended, RemainderWithQuotientMatchesTheHardwaresReduction) {
  // pi / 4 rounded to an extended real. Both sides reduce by this rounded value and not by the
  // true one, which is why their remainders can agree bit for bit.
  constexpr long double quarterPi = 0x1.921fb54442d1846ap-1L;
  std::mt19937_64 rng(31);
  std::vector<long double> args = {0.0L,
                                   0x1p-16000L,
                                   1e-300L,
                                   0.5L,
                                   quarterPi,
                                   quarterPi * 8,
                                   quarterPi * 8 - 0x1p-60L,
                                   quarterPi * 3,
                                   0x1p62L,
                                   7e18L,
                                   0x1p63L * quarterPi - 1024};
  for (int k = 0; k < 200000; ++k) {
    // The four kinds are multiples of the octant, where the quotient is about to change; values
    // spread evenly over the powers of two up to 0x1p63; products like those in the formulas; and
    // random whole numbers scaled down.
    switch (k % 4) {
      case 0: args.push_back(static_cast<long double>(rng() % 100000) * quarterPi); break;
      case 1:
        args.push_back(
            std::ldexp(static_cast<long double>(rng() | (uint64_t{1} << 63)), -63 + static_cast<int>(rng() % 63)));
        break;
      case 2: args.push_back(static_cast<long double>(rng() % 321) * static_cast<float>(rng() % 1000) / 997.0f); break;
      default: args.push_back(std::ldexp(static_cast<long double>(rng()), -static_cast<int>(rng() % 120))); break;
    }
  }
  for (long double x : args) {
    // Below this limit the quotient stays under 0x1p63 and fits the 64-bit counter.
    if (x >= 0x1p63L * quarterPi) continue;  // beyond the reduction's range
    long double r = x;
    if (r >= 8 * quarterPi) r = std::fmod(r, 8 * quarterPi);
    unsigned q = 0;
    // Takes off 4, 2 and 1 octants in turn, where they fit. For r = 5.5 octants, 4 is taken and
    // leaves 1.5, 2 does not fit, and 1 leaves 0.5, so q is 5. Each subtraction is exact, because
    // r is always less than twice what is taken off.
    for (unsigned part = 4; part >= 1; part /= 2) {
      if (r >= part * quarterPi) {
        r -= part * quarterPi;
        q += part;
      }
    }
    uint64_t k = 0;
    const Extended got = mv::remainderWithQuotient(fromHardware(x), Extended(quarterPi), k);
    ASSERT_TRUE(same(got, r)) << text(fromHardware(x)) << ": " << text(got) << ", want " << text(fromHardware(r));
    // k counts all octants in x, while q has lost the full turns, so only the lowest three bits
    // are compared.
    ASSERT_EQ(k % 8, q) << text(fromHardware(x));
  }
}

// The engine's functions on the software real against the same functions
// on the hardware's: within two units in the last place (the hardware's own
// functions are not correctly rounded either), the same faults.
TEST(Extended, NumericFunctionsAgreeWithTheHardwaresWithinTwoUnits) {
  // Each engine reports into its own fault state, so that the two can be compared after a call.
  mv::FaultState hardwareFaults, softwareFaults;
  mv::Numeric hardware(hardwareFaults);
  mv::BasicNumeric<Extended> software(softwareFaults);
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> wide(-400, 400), unit(0, 1);
  // Besides ordinary values these include 0 and negative numbers, which are faults for some
  // functions, 11000, whose exponential goes beyond a double but not beyond a long double, and
  // 1e2000, which is itself too large for a double.
  std::vector<long double> args = {
      0.0L,    1.0L,     -1.0L,     0.5L,   1e-20L,  3.0L,   100.0L, 1e6L, 0x1.921fb54442d1846ap-1L * 4,
      5000.0L, 11000.0L, -11000.0L, 1e300L, 1e-300L, 1e2000L};
  for (int k = 0; k < 20000; ++k) {
    args.push_back(wide(rng));
    args.push_back(unit(rng));
    args.push_back(static_cast<long double>(rng() % 321) * static_cast<float>(unit(rng)) +
                   static_cast<long double>(rng() % 241));
  }
  // One row of the table holds the same engine function for both number types, behind plain
  // function pointers.
  struct Function {
    const char* name;
    long double (*hardware)(mv::Numeric&, long double);
    Extended (*software)(mv::BasicNumeric<Extended>&, Extended);
    bool doublePrecision;  // exp and log (and so power) are computed in double precision
  };
  const Function functions[] = {
      {"sin", [](mv::Numeric& n, long double x) { return n.sin(x); },
       [](mv::BasicNumeric<Extended>& n, Extended x) { return n.sin(x); }, false},
      {"cos", [](mv::Numeric& n, long double x) { return n.cos(x); },
       [](mv::BasicNumeric<Extended>& n, Extended x) { return n.cos(x); }, false},
      {"tan", [](mv::Numeric& n, long double x) { return n.tan(x); },
       [](mv::BasicNumeric<Extended>& n, Extended x) { return n.tan(x); }, false},
      {"atan", [](mv::Numeric& n, long double x) { return n.atan(x); },
       [](mv::BasicNumeric<Extended>& n, Extended x) { return n.atan(x); }, false},
      {"exp", [](mv::Numeric& n, long double x) { return n.exp(x); },
       [](mv::BasicNumeric<Extended>& n, Extended x) { return n.exp(x); }, true},
      {"log", [](mv::Numeric& n, long double x) { return n.log(x); },
       [](mv::BasicNumeric<Extended>& n, Extended x) { return n.log(x); }, true},
      {"power", [](mv::Numeric& n, long double x) { return n.power(x, 0.75L); },
       [](mv::BasicNumeric<Extended>& n, Extended x) { return n.power(x, Extended(0.75)); }, true},
  };
  for (const Function& f : functions) {
    for (long double x : args) {
      if (std::string(f.name) == "power" && x < 0) continue;  // an immediate error
      // Cleared before each call, since a fault left from an earlier argument could hide a
      // difference in this one.
      hardwareFaults.clear();
      softwareFaults.clear();
      const long double want = f.hardware(hardware, x);
      const long double got = toHardware(f.software(software, fromHardware(x)));
      ASSERT_EQ(hardwareFaults.pending(), softwareFaults.pending()) << f.name << "(" << x << ")";
      // Infinity and NaN have no useful distance: their difference would be NaN and fail any
      // tolerance. They are compared directly instead.
      if (std::isnan(want) || std::isinf(want)) {
        ASSERT_TRUE(std::isnan(want) ? std::isnan(got) : got == want) << f.name << "(" << x << ") = " << got;
        continue;
      }
      // In double precision, an error in the argument of the exponential
      // grows with the logarithm of the result.
      const long double size = std::fabs(want);
      // For a result of 1, size * 0x1p-62 is two units in the last place. The double-precision
      // functions get 0x1p-50, multiplied for a result of e to the power 100 by 1 + 100. The test
      // for size > 0 avoids the logarithm of 0, which would turn the tolerance into NaN, and
      // LDBL_TRUE_MIN leaves one smallest step for results near 0.
      const long double tolerance =
          (f.doublePrecision ? size * 0x1p-50L * (1 + (size > 0 ? std::fabs(std::log(size)) : 0)) : size * 0x1p-62L) +
          LDBL_TRUE_MIN;
      ASSERT_LE(std::fabs(got - want), tolerance) << f.name << "(" << x << ") = " << got << ", want " << want;
    }
  }
}

// The stores and the exact rules give the hardware's results bit for bit,
// with the same faults: 16-bit stores (halves to even, the ends), singles,
// doubles, quotients and remainders (by 0 as well), square roots.
TEST(Extended, StoresAndExactRulesMatchTheHardware) {
  mv::FaultState hardwareFaults, softwareFaults;
  mv::Numeric hardware(hardwareFaults);
  mv::BasicNumeric<Extended> software(softwareFaults);
  Values gen;
  std::vector<long double> args = edgeValues();
  // Halves go to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2. By the same rule
  // -32768.5 gives -32768 and just fits 16 bits, but 32767.5 would give 32768 and does not.
  for (long double x : {0.5L, 1.5L, 2.5L, -0.5L, -2.5L, 32767.4L, 32767.5L, -32768.5L, -32768.6L, 32766.5L, 1e10L})
    args.push_back(x);
  for (int k = 0; k < 20000; ++k) {
    args.push_back(gen.any());
    // Quarters between -10000 and 9999.75, of which about one in four is a tie for the 16-bit
    // store.
    args.push_back(static_cast<long double>(static_cast<int>(gen.rng() % 80000) - 40000) / 4);
  }
  // Clears both fault states itself and compares them along with the values, so a result that
  // agrees but reports a different fault still fails.
  auto same16 = [&](long double x) {
    hardwareFaults.clear();
    softwareFaults.clear();
    const int16_t want = hardware.roundToInt16(x);
    const int16_t got = software.roundToInt16(fromHardware(x));
    return want == got && hardwareFaults.pending() == softwareFaults.pending();
  };
  for (size_t k = 0; k < args.size(); ++k) {
    // Gives x a partner from elsewhere in the list without using more random numbers. The size,
    // 40053, is not a multiple of 7, so every value also serves once as y.
    const long double x = args[k], y = args[(k * 7 + 3) % args.size()];
    const Extended ex = fromHardware(x), ey = fromHardware(y);
    ASSERT_TRUE(same16(x)) << "16-bit store of " << text(ex);
    // From here the faults of the conversions, the quotient, floor and max add up, and they are
    // compared together after the last of these.
    hardwareFaults.clear();
    softwareFaults.clear();
    const float fw = hardware.toSingle(x), fg = software.toSingle(ex);
    const double dw = hardware.toDouble(x), dg = software.toDouble(ex);
    // The bytes must agree, which includes the sign of zero; for NaN it is enough that both are
    // NaN.
    ASSERT_TRUE(std::memcmp(&fw, &fg, sizeof fw) == 0 || (std::isnan(fw) && std::isnan(fg))) << text(ex);
    ASSERT_TRUE(std::memcmp(&dw, &dg, sizeof dw) == 0 || (std::isnan(dw) && std::isnan(dg))) << text(ex);
    ASSERT_TRUE(same(software.div(ex, ey), hardware.div(x, y))) << text(ex) << " / " << text(ey);
    ASSERT_TRUE(same(software.floor(ex), hardware.floor(x))) << text(ex);
    ASSERT_TRUE(same(software.max(ex, ey), hardware.max(x, y))) << text(ex);
    ASSERT_EQ(hardwareFaults.pending(), softwareFaults.pending()) << text(ex) << ", " << text(ey);
    if (y != 0) {  // a remainder by 0 ends the program: below
      ASSERT_TRUE(same(software.realMod(ex, ey), hardware.realMod(x, y))) << text(ex) << " mod " << text(ey);
      ASSERT_EQ(hardwareFaults.pending(), softwareFaults.pending()) << text(ex) << " mod " << text(ey);
    }
    // Skips negative numbers, whose root raises an error, and also NaN, for which the comparison
    // is false. -0 passes.
    if (x >= 0) {
      ASSERT_TRUE(same(software.sqrt(ex), hardware.sqrt(x))) << text(ex);
    }
  }
  // These errors leave the function as exceptions and are not just recorded as pending faults, so
  // they stay out of the loop above.
  EXPECT_THROW(software.realMod(Extended(1), Extended(0)), mv::ErrorReport);
  EXPECT_THROW(software.sqrt(Extended(-1)), mv::ErrorReport);
  EXPECT_THROW((void)software.sqrtToSingle(Extended(-0.5)), mv::ErrorReport);
}

}  // namespace

#endif
