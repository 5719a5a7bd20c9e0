// The parameter draw and the colour list: the order in which they take
// random numbers, and the ranges of what they give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "tests/engine/engine_fixture.h"

namespace mv {
namespace {

using test::Bench;

// The generator as a plain sequence, to follow the draw number by number.
struct Sequence {
  uint32_t state;
  long double next() {
    // Relies on unsigned arithmetic wrapping modulo 2^32.
    state = state * 134775813u + 1u;
    // Dropping the lowest bit leaves 31 bits, so the result runs from 0 to 2147483647 / 2147483648
    // and stays below 1.
    return static_cast<long double>(state >> 1) / 2147483648.0L;
  }
};

// Gives the state after a number of draws without changing the caller's. Two engines can so be
// compared by how many numbers they took.
uint32_t advance(uint32_t state, int draws) {
  Sequence s{state};
  for (int k = 0; k < draws; ++k) s.next();
  return s.state;
}

// nearbyint follows the current rounding mode, by default to nearest with halves to even: 1.5 and
// 2.5 both give 2.
int16_t roundEven(long double v) { return static_cast<int16_t>(std::nearbyint(v)); }

// Repeats the draw beside the engine from the same state, one next() per number taken. A step
// moved, added or dropped shifts what follows it, so the fields and the final state both have to
// agree.
TEST(ParameterDraw, TakesItsNumbersInTheWrittenOrder) {
  int rejectedKl = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    const uint32_t start = seed * 2654435761u;
    Bench t;
    Engine& e = t.engine;
    // Values a fresh draw would not produce by chance, to show below that these three are left
    // alone.
    e.params().nr = 17;
    e.params().modl = -3;
    e.colours().entry[4] = 9;
    t.rng.setState(start);
    e.parameterDraw();

    Sequence s{start};
    const int16_t dir = s.next() < 0.5L ? 1 : -1;
    int16_t kl;
    // 16 * x rounds to 0 to 16, and 0, 1 and 16 are drawn again. Each of the 14 values kept covers
    // an equal stretch of x. Every repeat uses up a number, which shifts the rest of the draw.
    do {
      kl = roundEven(16 * s.next());
      if (kl < 2 || kl > 15) ++rejectedKl;
    } while (kl < 2 || kl > 15);
    const int16_t r = roundEven(100 * s.next());
    // The limits apply to the rounded number: r < 30 means 100 * x below 29.5, hence a share of
    // 29.5 % and not 30 %. The next limits lie at 73.5 and 81.5.
    const int16_t fig = r < 30 ? 1 : r < 74 ? 2 : r < 82 ? 3 : 4;
    const int16_t fig2 = roundEven(120 * s.next());
    const int16_t fr = roundEven(99 * s.next());
    const int16_t imdl = roundEven(99 * s.next());
    // The threshold is the single 0.6, slightly above decimal 0.6, widened for the comparison. The
    // picture mode below does the same with 0.95 but uses a strict comparison.
    const int16_t irev = s.next() >= static_cast<long double>(0.6f) ? 1 : 0;
    const int16_t isw = s.next() >= 0.5L ? 1 : 0;
    const float rend = static_cast<float>(std::floor(6 * s.next()) + 1);
    const int16_t mode = s.next() > static_cast<long double>(0.95f) ? 2 : 1;
    long double a = s.next();
    // The product of two numbers favours small values; adding 0.05 keeps b and c away from 0 and
    // below about 1.05.
    const float b = static_cast<float>(a * s.next() + static_cast<long double>(0.05f));
    a = s.next();
    const float c = static_cast<float>(a * s.next() + static_cast<long double>(0.05f));
    // Rounded to single before it enters bet, because the extra digits of a long double pi could
    // change the last bit of the result.
    const float pi = static_cast<float>(4 * std::atan(1.0L));
    const float bet = static_cast<float>(static_cast<long double>(pi) * (1.0L / 36 + s.next() / 9));
    const float ro = static_cast<float>(90 * s.next() + 5);

    EXPECT_EQ(e.draw().dir, dir);
    EXPECT_EQ(e.params().kl, kl);
    EXPECT_EQ(e.params().fig, fig);
    EXPECT_EQ(e.params().fig2, fig2);
    EXPECT_EQ(e.params().fr, fr);
    EXPECT_EQ(e.params().imdl, imdl);
    EXPECT_EQ(e.params().irev, irev);
    EXPECT_EQ(e.params().isw, isw);
    EXPECT_EQ(e.draw().rend, rend);
    EXPECT_EQ(e.draw().pictureMode, mode);
    EXPECT_EQ(e.params().b, b);
    EXPECT_EQ(e.params().c, c);
    EXPECT_EQ(e.params().bet, bet);
    EXPECT_EQ(e.params().ro, ro);
    // Equal states show that the engine took as many numbers as the sequence, repeats of kl
    // included.
    EXPECT_EQ(t.rng.state(), s.state) << "seed " << seed;
    // untouched by the draw
    EXPECT_EQ(e.params().nr, 17);
    EXPECT_EQ(e.params().modl, -3.0f);
    EXPECT_EQ(e.colours().entry[4], 9);
    // Stops at the first seed that fails instead of repeating the same mismatch for the remaining
    // ones.
    ASSERT_FALSE(HasFailure()) << "seed " << seed;
  }
  EXPECT_GT(rejectedKl, 0);  // the repeat of the kl step was exercised
}

// Two engines start from one seed, and a kept field must skip its random number, not draw and
// discard it. The count is compared after the first draw, while both still share a starting state;
// the later rounds check that the fields survive repeated draws.
TEST(ParameterDraw, KeepFlagsKeepTheirFieldsAndSkipFourDraws) {
  for (uint32_t seed : {1u, 77u, 4096u, 123456789u}) {
    Bench plain;
    plain.rng.setState(seed);
    plain.engine.parameterDraw();

    Bench kept;
    Engine& e = kept.engine;
    e.params().fig = 3;
    e.params().fig2 = 111;
    e.params().fr = 42;
    e.params().imdl = 57;
    e.draw().keepFig = e.draw().keepFig2 = e.draw().keepFr = e.draw().keepImdl = 1;
    kept.rng.setState(seed);
    for (int n = 0; n < 25; ++n) {
      const uint32_t before = kept.rng.state();
      e.parameterDraw();
      EXPECT_EQ(e.params().fig, 3);
      EXPECT_EQ(e.params().fig2, 111);
      EXPECT_EQ(e.params().fr, 42);
      EXPECT_EQ(e.params().imdl, 57);
      if (n == 0) {
        // same kl (drawn before the kept fields), four numbers fewer
        EXPECT_EQ(e.params().kl, plain.engine.params().kl);
        EXPECT_EQ(e.draw().dir, plain.engine.draw().dir);
        EXPECT_EQ(advance(kept.rng.state(), 4), plain.rng.state()) << seed;
      }
      // every draw without kl repeats takes 15 numbers with the flags set
      EXPECT_GE(kept.rng.state() != before, true);
    }
  }
}

// fig2 is drawn before fr and so agrees with the plain draw. fr stays at the 0 of a fresh engine.
TEST(ParameterDraw, OneKeepFlagSkipsOneDraw) {
  const uint32_t seed = 991;
  Bench plain;
  plain.rng.setState(seed);
  plain.engine.parameterDraw();
  Bench kept;
  kept.engine.draw().keepFr = 1;
  kept.rng.setState(seed);
  kept.engine.parameterDraw();
  EXPECT_EQ(advance(kept.rng.state(), 1), plain.rng.state());
  EXPECT_EQ(kept.engine.params().fig2, plain.engine.params().fig2);
  EXPECT_EQ(kept.engine.params().fr, 0);
}

TEST(ParameterDraw, RangesOverManyDraws) {
  Bench t;
  Engine& e = t.engine;
  t.rng.seedRandom(43210.5L);
  std::set<int> kl, fig, fig2, fr, imdl, rend, mode, dir, irev, isw;
  int figCount[5] = {};
  float bMin = 10, bMax = -10, cMin = 10, cMax = -10;
  const float pi = static_cast<float>(4 * std::atan(1.0L));
  const int draws = 40000;
  for (int n = 0; n < draws; ++n) {
    e.parameterDraw();
    const ParameterSet& p = e.params();
    kl.insert(p.kl);
    fig.insert(p.fig);
    ++figCount[p.fig];
    fig2.insert(p.fig2);
    fr.insert(p.fr);
    imdl.insert(p.imdl);
    irev.insert(p.irev);
    isw.insert(p.isw);
    dir.insert(e.draw().dir);
    mode.insert(e.draw().pictureMode);
    ASSERT_EQ(e.draw().rend, std::floor(e.draw().rend));
    rend.insert(static_cast<int>(e.draw().rend));
    bMin = std::min(bMin, p.b);
    bMax = std::max(bMax, p.b);
    cMin = std::min(cMin, p.c);
    cMax = std::max(cMax, p.c);
    // The factors just under and over 1 allow for rounding to single at the ends of the range, pi
    // / 36 and 5 * pi / 36.
    ASSERT_GE(p.bet, pi / 36 * 0.9999f);
    ASSERT_LT(p.bet, 5 * pi / 36 * 1.0001f);
    ASSERT_GE(p.ro, 5.0f);
    ASSERT_LT(p.ro, 95.0f);
  }
  EXPECT_EQ(*kl.begin(), 2);
  EXPECT_EQ(*kl.rbegin(), 15);
  EXPECT_EQ(kl.size(), 14u);
  EXPECT_EQ(fig, (std::set<int>{1, 2, 3, 4}));
  EXPECT_EQ(*fig2.begin(), 0);
  EXPECT_EQ(*fig2.rbegin(), 120);
  // The end values 0 and 120 have half the share of the others, 1 in 240, which still means about
  // 167 hits in 40000 draws.
  EXPECT_EQ(fig2.size(), 121u);
  EXPECT_EQ(fr.size(), 100u);
  EXPECT_EQ(*fr.rbegin(), 99);
  EXPECT_EQ(imdl.size(), 100u);
  EXPECT_EQ(irev, (std::set<int>{0, 1}));
  EXPECT_EQ(isw, (std::set<int>{0, 1}));
  EXPECT_EQ(dir, (std::set<int>{-1, 1}));
  EXPECT_EQ(mode, (std::set<int>{1, 2}));
  EXPECT_EQ(rend, (std::set<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_GE(bMin, 0.05f);
  EXPECT_LT(bMax, 1.05f);
  EXPECT_GE(cMin, 0.05f);
  EXPECT_LT(cMax, 1.05f);
  // Needs a product above 0.95, which about 0.13 % of the draws give, some 50 of the 40000.
  EXPECT_GT(bMax, 1.0f);
  // shares 29.5 %, 44 %, 8 %, 18.5 %
  const double shares[5] = {0, 0.295, 0.44, 0.08, 0.185};
  // The standard deviation of a share is at most about 0.0025 here, so 0.012 leaves more than four
  // of them.
  for (int f = 1; f <= 4; ++f) EXPECT_NEAR(figCount[f] / double(draws), shares[f], 0.012) << "fig " << f;
}

// ---- colour list ------------------------------------------------------

bool isPermutation(const ColourList& list) {
  // A copy is sorted, so the list under test keeps its order.
  std::array<int16_t, 16> sorted = list.entry;
  std::sort(sorted.begin(), sorted.end());
  for (size_t k = 0; k < 16; ++k)
    if (sorted[k] != static_cast<int16_t>(k)) return false;
  return true;
}

TEST(ColourList, RandomListIsAPermutationDrawnInOrder) {
  Bench t;
  t.rng.setState(2024);
  for (int n = 0; n < 2000; ++n) {
    const uint32_t start = t.rng.state();
    t.engine.randomColourList();
    ASSERT_TRUE(isPermutation(t.engine.colours())) << n;
    if (n < 50) {
      // follow the rejection loop number by number
      Sequence s{start};
      // The factor is a double literal widened to long double, not 15.99999L. The floor gives 0 to
      // 15.
      auto draw = [&] { return static_cast<int16_t>(std::floor(static_cast<long double>(15.99999) * s.next())); };
      std::array<int16_t, 16> expected{};
      expected[0] = draw();
      for (size_t k = 1; k < 16; ++k) {
        // The search ends at the filled part. The rest of the array still holds zeros, and
        // including them would reject a drawn 0 that has not been used yet.
        const auto end = expected.begin() + static_cast<std::ptrdiff_t>(k);
        int16_t q = draw();
        while (std::find(expected.begin(), end, q) != end) q = draw();
        expected[k] = q;
      }
      EXPECT_EQ(t.engine.colours().entry, expected);
      EXPECT_EQ(t.rng.state(), s.state);
    }
  }
}

// A random list is made first, so the zeros must come from blankColourList, which may not take a
// random number.
TEST(ColourList, BlankListIsAllZero) {
  Bench t;
  t.engine.randomColourList();
  const uint32_t before = t.rng.state();
  t.engine.blankColourList();
  for (int16_t v : t.engine.colours().entry) EXPECT_EQ(v, 0);
  EXPECT_EQ(t.rng.state(), before);
}

TEST(ColourList, VariationGivesKlTwoToSixteenAndANewList) {
  Bench t;
  t.rng.setState(5);
  std::set<int> kl;
  for (int n = 0; n < 3000; ++n) {
    const uint32_t start = t.rng.state();
    t.engine.params().fig = 2;
    t.engine.colourVariation();
    kl.insert(t.engine.params().kl);
    ASSERT_TRUE(isPermutation(t.engine.colours()));
    Sequence s{start};
    // kl comes from the first number, before the list takes its own. 14 * x + 2 reaches 16 by
    // rounding from 15.5 upwards, a value the parameter draw would reject.
    EXPECT_EQ(t.engine.params().kl, roundEven(std::min(16.0L, 14 * s.next() + 2)));
    EXPECT_EQ(t.engine.params().fig, 2);
  }
  EXPECT_EQ(*kl.begin(), 2);
  EXPECT_EQ(*kl.rbegin(), 16);
  EXPECT_EQ(kl.size(), 15u);
}

}  // namespace
}  // namespace mv
