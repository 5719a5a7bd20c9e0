// The double-double sine and cosine of the web build agree with the 80-bit
// library functions to within their last place, and the double-double
// operations are exact where they must be.
#include "services/double_double.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace mv {
namespace {

constexpr long double QuarterPi = 0x1.921fb54442d1846ap-1L;

long double real(dd::Value v) { return static_cast<long double>(v.hi) + v.lo; }

dd::Value fromReal(long double r) {
  const auto hi = static_cast<double>(r);
  return {hi, static_cast<double>(r - hi)};
}

TEST(DoubleDouble, SineAndCosineMatchTheExtendedFunctions) {
  struct Case {
    const char* what;
    long double r;
  };
  // clang-format off
  const Case cases[] = {
      {"zero", 0.0L},          {"tiny", 0x1p-40L},           {"small", 1e-6L},
      {"an eighth of pi", QuarterPi / 2}, {"one half", 0.5L}, {"just below pi/4", QuarterPi - 0x1p-60L},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const long double s = real(dd::sinSmall(fromReal(c.r)));
    const long double co = real(dd::cosSmall(fromReal(c.r)));
    EXPECT_LE(std::fabs(s - std::sin(c.r)), 0x1p-63L * std::fabs(std::sin(c.r)));
    EXPECT_LE(std::fabs(co - std::cos(c.r)), 0x1p-63L * std::cos(c.r));
  }
  EXPECT_EQ(real(dd::sinSmall({0, 0})), 0.0L);
  EXPECT_EQ(real(dd::cosSmall({0, 0})), 1.0L);

  // Across the whole octant.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(0, 1);
  long double worst = 0;
  for (int k = 0; k < 20000; ++k) {
    const long double r = static_cast<long double>(unit(random)) * QuarterPi;
    worst = std::max(worst, std::fabs(real(dd::sinSmall(fromReal(r))) - std::sin(r)) / std::sin(r));
    worst = std::max(worst, std::fabs(real(dd::cosSmall(fromReal(r))) - std::cos(r)) / std::cos(r));
  }
  EXPECT_LE(worst, 0x1p-63L);
}

// The short sums stay within 2^-76 of the full ones over the octant, at the
// ends of it and for small arguments.
TEST(DoubleDouble, QuickSineAndCosineStayCloseToTheFullSums) {
  std::vector<long double> args = {0x1p-900L, 0x1p-40L, 1e-6L, 0.25L, 0.5L, QuarterPi / 2, QuarterPi - 0x1p-60L,
                                   QuarterPi};
  std::mt19937_64 random(17);
  for (int k = 0; k < 100000; ++k) {
    const long double r = static_cast<long double>(random() >> 1) * 0x1p-63L * QuarterPi;
    args.push_back(k % 3 == 0 ? std::ldexp(r, -static_cast<int>(random() % 40)) : r);
  }
  for (long double r : args) {
    const dd::Value v = fromReal(r);
    const dd::Value quick[] = {dd::sinQuick(v), dd::cosQuick(v)};
    const dd::Value full[] = {dd::sinSmall(v), dd::cosSmall(v)};
    for (int f = 0; f < 2; ++f) {
      const long double size = std::fabs(real(full[f]));
      const long double error = std::fabs((quick[f].hi - full[f].hi) + (quick[f].lo - full[f].lo));
      ASSERT_LE(error, 0x1p-76L * size) << (f == 0 ? "sin " : "cos ") << r;
    }
  }
  EXPECT_EQ(real(dd::sinQuick({0, 0})), 0.0L);
  EXPECT_EQ(real(dd::cosQuick({0, 0})), 1.0L);
}

TEST(DoubleDouble, ProductsAndQuotientsKeepTheLowPart) {
  // (1 + 2^-30)^2 = 1 + 2^-29 + 2^-60: the last term lives in the low part.
  const dd::Value x{1 + 0x1p-30, 0};
  const dd::Value p = dd::multiply(x, x);
  EXPECT_EQ(p.hi, 1 + 0x1p-29);
  EXPECT_EQ(p.lo, 0x1p-60);
  // 1/3 to about 106 bits: three times it is 1 within 2^-104.
  const dd::Value third = dd::divide({1, 0}, 3);
  const dd::Value one = dd::multiply(third, {3, 0});
  EXPECT_LE(std::fabs(real(one) - 1.0L), 0x1p-63L);
  EXPECT_NE(third.lo, 0.0);
}

}  // namespace
}  // namespace mv
