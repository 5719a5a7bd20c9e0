#include "services/numeric.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

struct RoundCase {
  long double in;
  int16_t out;
  int fault;
};

TEST(RoundToInt16, HalvesGoToEvenAndRangeIsChecked) {
  const RoundCase cases[] = {
      {0.5L, 0, 0},      {1.5L, 2, 0},          {2.5L, 2, 0},     {3.5L, 4, 0},
      {-2.5L, -2, 0},    {-0.5L, 0, 0},         {32767.4L, 32767, 0},
      {-32768.4L, -32768, 0}, {32767.5L, 0, err::Overflow}, {40000, 0, err::Overflow},
  };
  for (const auto& c : cases) {
    FaultState f;
    Numeric n(f);
    EXPECT_EQ(n.roundToInt16(c.in), c.out) << static_cast<double>(c.in);
    EXPECT_EQ(f.pending(), c.fault) << static_cast<double>(c.in);
  }
}

TEST(Random, StateZeroGivesOneAndResultZero) {
  Random r;
  r.setState(0);
  EXPECT_EQ(r.nextRandom(), 0.0L);
  EXPECT_EQ(r.state(), 1u);
}

}  // namespace
}  // namespace mv
