#include "services/numeric.h"
#include "services/random.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace mv {
namespace {

constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();
constexpr long double kInf = std::numeric_limits<long double>::infinity();
// pi/4 as the extended real holds it.
constexpr long double kQuarterPi = 3.141592653589793238462643383279502884L / 4;

std::string show(long double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.21Lg", v);
  return buf;
}

// exp(y * log|x|) evaluated at run time by the C library, as power does it
// (the compiler would fold constant arguments with a different rounding).
long double viaLogExp(long double x, long double y) {
  volatile long double vx = x;
  volatile long double vy = y;
  return std::exp(vy * std::log(std::fabs(vx)));
}

// Runs f and returns the number of the ErrorReport it throws, if any.
template <typename F>
std::optional<int> thrownNumber(F&& f) {
  try {
    f();
  } catch (const ErrorReport& r) {
    return r.number;
  }
  return std::nullopt;
}

struct RoundCase {
  long double in;
  int16_t out;
  int fault;
};

TEST(RoundToInt16, HalvesGoToEvenAndRangeIsChecked) {
  // clang-format off
  const RoundCase cases[] = {
      {0.5L, 0, 0},      {1.5L, 2, 0},          {2.5L, 2, 0},     {3.5L, 4, 0},
      {-2.5L, -2, 0},    {-0.5L, 0, 0},         {32767.4L, 32767, 0},
      {-32768.4L, -32768, 0}, {32767.5L, 0, err::Overflow}, {40000, 0, err::Overflow},
      {-1.5L, -2, 0},    {4.5L, 4, 0},          {2.5000000001L, 3, 0},
      {-32768.5L, -32768, 0}, {-32768.6L, 0, err::Overflow},
      {kNaN, 0, err::Overflow}, {kInf, 0, err::Overflow}, {-kInf, 0, err::Overflow},
  };
  // clang-format on
  for (const auto& c : cases) {
    FaultState f;
    Numeric n(f);
    EXPECT_EQ(n.roundToInt16(c.in), c.out) << show(c.in);
    EXPECT_EQ(f.pending(), c.fault) << show(c.in);
  }
}

TEST(ToSingle, RoundsToNearestEvenAndFaultsBeyondRange) {
  struct Case {
    long double in;
    float out;  // ignored when a fault is expected
    int fault;
  };
  // clang-format off
  const Case cases[] = {
      {1.05L, 1.05f, 0},
      {0.05L, 0.05f, 0},
      {1.0L + 0x1p-24L, 1.0f, 0},                 // tie: down to the even mantissa
      {1.0L + 3 * 0x1p-24L, 1.0f + 0x1p-22f, 0},  // tie: up to the even mantissa
      {1.0L + 0x1p-24L + 0x1p-60L, 1.0f + 0x1p-23f, 0},  // just above the tie
      {static_cast<long double>(FLT_MAX) + 0x1p100L, FLT_MAX, 0},  // still rounds to FLT_MAX
      {1e-50L, 0.0f, 0},
      {3.5e38L, 0, err::Overflow},
      {-3.5e38L, 0, err::Overflow},
      {kNaN, 0, err::BadArgument},
  };
  // clang-format on
  for (const auto& c : cases) {
    FaultState f;
    Numeric n(f);
    float got = n.toSingle(c.in);
    EXPECT_EQ(f.pending(), c.fault) << show(c.in);
    if (c.fault == 0) {
      EXPECT_EQ(got, c.out) << show(c.in);
    }
  }
  // The single constants of the engine hold these exact values.
  EXPECT_EQ(static_cast<long double>(1.05f), 1.0499999523162841796875L);
  EXPECT_EQ(static_cast<long double>(0.05f), 0.0500000007450580596923828125L);
}

TEST(Floor, GoesTowardMinusInfinity) {
  const std::pair<long double, long double> cases[] = {
      {-0.0001L, -1}, {3, 3}, {-0.5L, -1}, {2.9999L, 2}, {-3, -3}, {1e20L, 1e20L},
  };
  for (const auto& [in, out] : cases) {
    FaultState f;
    Numeric n(f);
    EXPECT_EQ(n.floor(in), out) << show(in);
    EXPECT_EQ(f.pending(), 0);
  }
  FaultState f;
  Numeric n(f);
  n.floor(kNaN);
  EXPECT_EQ(f.pending(), err::BadArgument);
}

TEST(RealMod, ExactRemainderWithTheSignOfTheDividend) {
  const float tenth = 0.1f;
  struct Case {
    long double a, m, out;
  };
  const Case cases[] = {
      {7.5L, 2, 1.5L},
      {-7.5L, 2, -1.5L},
      {7.5L, -2, 1.5L},
      {-7.5L, -2, -1.5L},
      {46, 23, 0},
      {45, 23, 22},
      {1.5L, 7, 1.5L},
      // The quotient 3.3e19 does not fit the mantissa; the remainder is still exact.
      {1e20L, 3, 1},
      // Operands are not rounded: 1 = 9 * 0.1f + r with the single's exact value.
      {1, tenth, 1.0L - 9.0L * static_cast<long double>(tenth)},
  };
  for (const auto& c : cases) {
    FaultState f;
    Numeric n(f);
    EXPECT_EQ(n.realMod(c.a, c.m), c.out) << show(c.a) << " mod " << show(c.m);
    EXPECT_EQ(f.pending(), 0);
  }
}

TEST(RealMod, DivisorZeroEndsAtOnceAndInvalidValuesFault) {
  {
    FaultState f;
    Numeric n(f);
    EXPECT_EQ(thrownNumber([&] { n.realMod(5, 0); }), err::DivisionByZero);
  }
  {
    FaultState f;
    Numeric n(f);
    f.raise(err::Overflow);
    EXPECT_EQ(thrownNumber([&] { n.realMod(5, 0); }), err::Overflow);
  }
  {
    FaultState f;
    Numeric n(f);
    EXPECT_TRUE(std::isnan(n.realMod(kNaN, 2)));
    EXPECT_EQ(f.pending(), err::BadArgument);
  }
}

TEST(Power, TheFiveRules) {
  // Square-and-multiply over the digits of 13 = 1101b, step by step.
  const long double x = 1.1L;
  long double x13 = x;
  x13 = x13 * x13 * x;  // 11b
  x13 = x13 * x13;      // 110b
  x13 = x13 * x13 * x;  // 1101b
  const long double x3 = x * x * x;

  struct Case {
    long double x, y, out;
  };
  const Case cases[] = {
      {2, 10, 1024},
      {-2, 3, -8},
      {0, 0, 1},
      {kInf, 0, 1},
      {0, 2, 0},
      {0, 0.5L, 0},
      {2, -1, 0.5L},
      {-3, 2, 9},
      {x, 13, x13},
      {x, -3, 1 / x3},
      {2, 16383, std::ldexp(1.0L, 16383)},
      {3, 0.5L, viaLogExp(3, 0.5L)},
      {2.5L, -1.5L, viaLogExp(2.5L, -1.5L)},
      // Whole exponents from 65536 on go through log and exp; odd ones keep the sign.
      {1.0000001L, 65536, viaLogExp(1.0000001L, 65536)},
      {-1.0000001L, 65537, -viaLogExp(-1.0000001L, 65537)},
      {-1.0000001L, 65538, viaLogExp(-1.0000001L, 65538)},
  };
  for (const auto& c : cases) {
    FaultState f;
    Numeric n(f);
    EXPECT_EQ(n.power(c.x, c.y), c.out) << show(c.x) << " ^ " << show(c.y);
    EXPECT_EQ(f.pending(), 0) << show(c.x) << " ^ " << show(c.y);
  }
}

TEST(Power, ErrorsAndFaults) {
  // A negative base with a fractional exponent ends the program at once.
  for (long double y : {0.5L, -0.5L, 1.0L / 3, kInf}) {
    FaultState f;
    Numeric n(f);
    EXPECT_EQ(thrownNumber([&] { n.power(-2, y); }), err::BadArgument) << show(y);
  }
  {
    // 0 to a negative power: no fault yet, the invalid result faults at its use.
    FaultState f;
    Numeric n(f);
    long double r = n.power(0, -1);
    EXPECT_EQ(f.pending(), 0);
    n.roundToInt16(n.floor(r));
    EXPECT_NE(f.pending(), 0);
  }
  for (auto [x, y] : {std::pair{2.0L, 65535.0L}, std::pair{1.5L, 70000.0L}, std::pair{-1e3000L, 3.0L}}) {
    FaultState f;
    Numeric n(f);
    n.power(x, y);
    EXPECT_EQ(f.pending(), err::Overflow) << show(x) << " ^ " << show(y);
  }
  {
    FaultState f;
    Numeric n(f);
    EXPECT_EQ(n.power(0.5L, 70000.5L), viaLogExp(0.5L, 70000.5L));
    EXPECT_EQ(f.pending(), 0);
  }
}

TEST(Sqrt, NegativeEndsAtOnce) {
  {
    FaultState f;
    Numeric n(f);
    EXPECT_EQ(n.sqrt(4), 2);
    EXPECT_EQ(n.sqrt(2), std::sqrt(2.0L));
    EXPECT_EQ(n.sqrt(0), 0);
    EXPECT_EQ(f.pending(), 0);
  }
  {
    FaultState f;
    Numeric n(f);
    try {
      n.sqrt(-1);
      ADD_FAILURE() << "sqrt(-1) returned";
    } catch (const ErrorReport& r) {
      EXPECT_EQ(r.number, err::BadArgument);
      EXPECT_EQ(r.place, place::SquareRoot);
    }
  }
  {
    // A pending fault is reported in place of the immediate error.
    FaultState f;
    Numeric n(f);
    n.div(1, 0);
    EXPECT_EQ(thrownNumber([&] { n.sqrt(-1); }), err::DivisionByZero);
  }
}

TEST(Functions, FaultsOfTrigExpAndLog) {
  // Above 2^63 * pi/4 the octant count of the reduction no longer fits.
  const long double limit = 0x1p63L * kQuarterPi;
  const long double belowLimit = std::nextafter(limit, 0.0L);
  struct Case {
    const char* name;
    long double (*f)(Numeric&, long double);
    long double x;
    int fault;
  };
  auto sinF = [](Numeric& n, long double x) { return n.sin(x); };
  auto cosF = [](Numeric& n, long double x) { return n.cos(x); };
  auto tanF = [](Numeric& n, long double x) { return n.tan(x); };
  auto atanF = [](Numeric& n, long double x) { return n.atan(x); };
  auto expF = [](Numeric& n, long double x) { return n.exp(x); };
  auto logF = [](Numeric& n, long double x) { return n.log(x); };
  // clang-format off
  const Case cases[] = {
      {"sin", sinF, kInf, err::BadArgument},   {"sin", sinF, -kInf, err::BadArgument},
      {"cos", cosF, kNaN, err::BadArgument},   {"tan", tanF, 1e19L, err::BadArgument},
      {"sin", sinF, limit, err::BadArgument},  {"cos", cosF, -limit, err::BadArgument},
      {"sin", sinF, belowLimit, 0},            {"cos", cosF, 7.1e18L, 0},
      {"tan", tanF, -7.2e18L, 0},
      {"atan", atanF, kNaN, err::BadArgument}, {"atan", atanF, kInf, 0},
      {"exp", expF, 11356, 0},                 {"exp", expF, 11357, err::Overflow},
      {"exp", expF, -20000, 0},                {"exp", expF, -11400, 0},
      {"exp", expF, kNaN, err::BadArgument},
      {"log", logF, 0, err::BadArgument},      {"log", logF, -1, err::BadArgument},
      {"log", logF, kInf, err::BadArgument},   {"log", logF, kNaN, err::BadArgument},
      {"log", logF, 1, 0},                     {"log", logF, 1e-4940L, 0},
  };
  // clang-format on
  for (const auto& c : cases) {
    FaultState f;
    Numeric n(f);
    c.f(n, c.x);
    EXPECT_EQ(f.pending(), c.fault) << c.name << "(" << show(c.x) << ")";
  }
  FaultState f;
  Numeric n(f);
  EXPECT_EQ(n.atan(kInf), std::atan(kInf));
  EXPECT_EQ(n.exp(-20000), 0);
  EXPECT_EQ(n.log(1), 0);
}

TEST(Trig, ReductionByTheExtendedQuarterPi) {
  FaultState f;
  Numeric n(f);
  EXPECT_EQ(n.sin(0), 0);
  EXPECT_EQ(n.cos(0), 1);
  EXPECT_EQ(n.tan(0), 0);
  // Multiples of the 80-bit pi/4 fall exactly on octant boundaries.
  EXPECT_EQ(n.sin(2 * kQuarterPi), 1);
  EXPECT_EQ(n.sin(4 * kQuarterPi), 0);
  EXPECT_EQ(n.cos(4 * kQuarterPi), -1);
  EXPECT_EQ(n.cos(2 * kQuarterPi), 0);
  EXPECT_EQ(n.sin(-6 * kQuarterPi), 1);
  EXPECT_EQ(n.sin(0x1p40L * kQuarterPi), 0);
  EXPECT_EQ(n.cos(0x1p40L * kQuarterPi), 1);
  EXPECT_EQ(f.pending(), 0);
  // Below pi/4 nothing is reduced.
  for (volatile long double x : {1e-30L, 0.1L, 0.5L, 0.78L}) {
    EXPECT_EQ(n.sin(x), std::sin(x)) << show(x);
    EXPECT_EQ(n.cos(x), std::cos(x)) << show(x);
    EXPECT_EQ(n.tan(x), std::tan(x)) << show(x);
    EXPECT_EQ(n.sin(-x), -std::sin(x)) << show(x);
  }
  // Every octant, both signs: within a few units of the last place of the
  // true functions, odd and even as they should be.
  for (long double x = -40; x <= 40; x += 0.37L) {
    const long double s = n.sin(x), c = n.cos(x), t = n.tan(x);
    EXPECT_LT(std::fabs(s - std::sin(x)), 1e-17L) << show(x);
    EXPECT_LT(std::fabs(c - std::cos(x)), 1e-17L) << show(x);
    EXPECT_LT(std::fabs(t / (s / c) - 1), 1e-17L) << show(x);
    EXPECT_EQ(n.sin(-x), -s) << show(x);
    EXPECT_EQ(n.cos(-x), c) << show(x);
    EXPECT_EQ(n.tan(-x), -t) << show(x);
  }
  EXPECT_EQ(f.pending(), 0);
}

TEST(Div, DivisionFaults) {
  struct Case {
    long double a, b;
    int fault;
  };
  // clang-format off
  const Case cases[] = {
      {1, 2, 0}, {1, 0, err::DivisionByZero}, {0, 0, err::DivisionByZero},
      {LDBL_MAX, 0.5L, err::Overflow}, {kNaN, 1, err::BadArgument},
  };
  // clang-format on
  for (const auto& c : cases) {
    FaultState f;
    Numeric n(f);
    n.div(c.a, c.b);
    EXPECT_EQ(f.pending(), c.fault) << show(c.a) << " / " << show(c.b);
  }
}

TEST(PendingFault, FirstFaultWinsAndIsReportedAtTheCheck) {
  FaultState f;
  Numeric n(f);
  f.faultCheck(601);  // nothing pending: nothing happens
  n.div(1, 0);        // 11
  n.log(0);           // 5, ignored
  n.roundToInt16(1e6L);
  EXPECT_EQ(f.pending(), err::DivisionByZero);
  try {
    f.faultCheck(601);
    ADD_FAILURE() << "faultCheck returned with a fault pending";
  } catch (const ErrorReport& r) {
    EXPECT_EQ(r.number, err::DivisionByZero);
    EXPECT_EQ(r.place, 601);
  }
  // An immediate error while the fault is pending reports the pending number.
  EXPECT_EQ(thrownNumber([&] { n.power(-2, 0.5L); }), err::DivisionByZero);
  EXPECT_EQ(thrownNumber([&] { f.fail(err::FileNotFound, 202); }), err::DivisionByZero);
}

TEST(Random, StateZeroGivesOneAndResultZero) {
  Random r;
  r.setState(0);
  EXPECT_EQ(r.nextRandom(), 0.0L);
  EXPECT_EQ(r.state(), 1u);
}

uint32_t singleBits(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

TEST(Random, SeedIsTheBitPatternOfTheSingle) {
  const std::pair<long double, uint32_t> cases[] = {
      {0, 0u},
      {1.5L, 0x3FC00000u},
      {0.1L, 0x3DCCCCCDu},
      {-2, 0xC0000000u},
      // A time of day (clock ticks x 0.05492549321979919): rounded to a single first.
      {655360 * 0.05492549321979919L, singleBits(static_cast<float>(655360 * 0.05492549321979919L))},
      {1.0L + 0x1p-24L, 0x3F800000u},  // tie to even
  };
  for (const auto& [seed, state] : cases) {
    Random r;
    r.seedRandom(seed);
    EXPECT_EQ(r.state(), state) << show(seed);
  }
}

TEST(Random, SequenceIsBitExact) {
  Random r;
  r.seedRandom(1234.5678L);
  uint64_t s = singleBits(1234.5678f);
  for (int k = 0; k < 1000; ++k) {
    s = (s * 134775813ull + 1ull) % 4294967296ull;
    const long double expected = static_cast<long double>(s >> 1) / 2147483648.0L;
    ASSERT_EQ(r.nextRandom(), expected) << "draw " << k;
    ASSERT_EQ(r.state(), s);
  }
  // The same seed gives the same sequence again.
  Random a, b;
  a.seedRandom(4711.25L);
  b.seedRandom(4711.25L);
  for (int k = 0; k < 100; ++k) ASSERT_EQ(a.nextRandom(), b.nextRandom());
}

TEST(Random, LargestResultIsBelowOne) {
  // The state before 0xFFFFFFFF: solve s * a + 1 = 0xFFFFFFFF (mod 2^32).
  const uint32_t a = 134775813u;
  uint32_t inverse = a;  // Newton iteration for the inverse of an odd number mod 2^32
  for (int i = 0; i < 5; ++i) inverse *= 2u - a * inverse;
  ASSERT_EQ(a * inverse, 1u);
  Random r;
  r.setState(0xFFFFFFFEu * inverse);
  const long double v = r.nextRandom();
  EXPECT_EQ(r.state(), 0xFFFFFFFFu);
  EXPECT_EQ(v, 2147483647.0L / 2147483648.0L);
  EXPECT_LT(v, 1.0L);
}

}  // namespace
}  // namespace mv
