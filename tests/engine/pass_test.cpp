// The grid pass: blank and empty passes, faults, immediate errors, kl below
// 1, the per-cell fault check, extents other than 320 x 240, and the terms
// the pass works out ahead of their cells.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "tests/engine/engine_fixture.h"

namespace mv {
namespace {

using test::Bench;

bool allCells(const ValueGrid& g, int16_t v) {
  for (int x = 0; x < g.columns(); ++x)
    for (int y = 0; y < g.rows(); ++y)
      if (g.at(x, y) != v) return false;
  return true;
}

TEST(GridPass, BlankPassClearsEveryCellAndFindsNoRange) {
  for (int16_t isw : std::initializer_list<int16_t>{0, 1}) {
    Bench t;
    Engine& e = t.engine;
    e.params() = {.fig = 1, .fig2 = 3, .imdl = 5, .b = 1, .c = 1, .isw = isw, .kl = 15};
    e.draw().pictureMode = 2;
    e.grid().fill(7);
    EXPECT_EQ(e.gridPass(), PassResult::Empty);
    EXPECT_TRUE(allCells(e.grid(), 0));
    EXPECT_EQ(e.lo(), 0);
    EXPECT_EQ(e.hi(), 0);
    EXPECT_EQ(t.faults.pending(), 0);  // the formulas did not run
  }
}

TEST(GridPass, DrawablePassAndItsRange) {
  Bench t;
  Engine& e = t.engine;
  e.params() = {.fig = 1, .fig2 = 12, .imdl = 0, .b = 0.3f, .c = 0.4f, .kl = 6};
  e.draw().pictureMode = 1;
  EXPECT_EQ(e.gridPass(), PassResult::Drawable);
  // remainders by modl = 6 of a signed product, rounded: -6..6
  EXPECT_LT(e.lo(), 0);
  EXPECT_GE(e.lo(), -6);
  EXPECT_GT(e.hi(), 0);
  EXPECT_LE(e.hi(), 6);
  for (int x = 0; x <= 320; ++x)
    for (int y = 0; y <= 240; ++y) ASSERT_LT(std::abs(e.grid().at(x, y)), 6);
  // after the last cell modl is that of i = 320, j = 240
  EXPECT_EQ(e.params().modl, 6.0f);
  e.resetRange();
  EXPECT_EQ(e.lo(), 0);
  EXPECT_EQ(e.hi(), 0);
}

TEST(GridPass, AllZeroRawValuesAreEmpty) {
  // No family on an all-zero grid: every raw value is 0.
  Bench t;
  Engine& e = t.engine;
  e.params() = {.fig = 9, .kl = 5};
  e.draw().pictureMode = 1;
  EXPECT_EQ(e.gridPass(), PassResult::Empty);
}

TEST(GridPass, ExtremeRangeDoesNotOverflowTheEmptyTest) {
  Bench t;
  Engine& e = t.engine;
  e.params() = {.fig = 9, .kl = 5};
  e.draw().pictureMode = 1;
  e.grid().at(0, 0) = -32768;
  e.grid().at(1, 0) = 32767;
  EXPECT_EQ(e.gridPass(), PassResult::Drawable);
  EXPECT_EQ(e.lo(), -32768);
  EXPECT_EQ(e.hi(), 32767);
}

TEST(GridPass, KlBelowOneIsFaultedWithoutComputing) {
  for (int16_t kl : std::initializer_list<int16_t>{0, -1, -16, -32768}) {
    Bench t;
    Engine& e = t.engine;
    e.params() = {.fig = 2, .fig2 = 3, .fr = 2, .imdl = 0, .b = 0.5f, .c = 0.5f, .modl = 3, .kl = kl};
    e.draw().pictureMode = 1;
    e.grid().fill(7);
    EXPECT_EQ(e.gridPass(), PassResult::Faulted) << kl;
    EXPECT_TRUE(allCells(e.grid(), 7));
    EXPECT_EQ(e.params().modl, 3.0f);
    EXPECT_EQ(e.lo(), 0);
    EXPECT_EQ(e.hi(), 0);
  }
}

TEST(GridPass, ValueBeyondSixteenBitsFaultsAndStaysPending) {
  // Modulus form 5 grows far above 32767 next to i = 320, j = 0; family 1
  // variant 3 scales by it without a bound, variant 9 has only an upper one.
  const ParameterSet sets[] = {
      {.fig = 1, .fig2 = 3, .imdl = 5, .b = 1, .c = 1, .kl = 15},
      {.fig = 1, .fig2 = 9, .imdl = 5, .b = 1, .c = 1, .kl = 15},
  };
  for (const auto& p : sets) {
    Bench t;
    Engine& e = t.engine;
    e.params() = p;
    e.draw().pictureMode = 1;
    EXPECT_EQ(e.gridPass(), PassResult::Faulted) << "fig2 " << p.fig2;
    EXPECT_EQ(t.faults.pending(), err::Overflow);
    EXPECT_EQ(e.passError().number, 0);  // a deferred fault, not an immediate error
    // the pass ran to its end
    EXPECT_EQ(e.i(), 320);
    EXPECT_EQ(e.j(), 240);
  }
}

TEST(GridPass, ImmediateErrorStopsThePassAndBecomesThePendingFault) {
  struct Case {
    const char* what;
    ParameterSet p;
    int number;
  };
  // clang-format off
  const Case cases[] = {
      {"remainder by 320 * b = 0", {.fig = 2, .fig2 = 7, .fr = 4, .imdl = 0, .b = 0, .c = 0.5f, .kl = 4},
       err::DivisionByZero},
      {"square root of a negative sum", {.fig = 2, .fig2 = 7, .fr = 0, .imdl = 0, .b = -1, .c = 0.1f, .kl = 4},
       err::BadArgument},
      {"remainder by bet = 0", {.fig = 3, .fig2 = 1, .fr = 0, .imdl = 0, .b = 0.5f, .c = 0.5f, .ro = 10, .bet = 0, .kl = 4},
       err::DivisionByZero},
  };
  // clang-format on
  for (const auto& c : cases) {
    Bench t;
    Engine& e = t.engine;
    e.params() = c.p;
    e.draw().pictureMode = 1;
    EXPECT_EQ(e.gridPass(), PassResult::Faulted) << c.what;
    EXPECT_EQ(e.passError().number, c.number) << c.what;
    EXPECT_EQ(t.faults.pending(), c.number) << c.what;
    EXPECT_LT(e.i(), 320) << c.what;  // stopped early
  }
}

TEST(GridPass, Variant8RaisesOnlyNonNegativeBasesIncludingZero) {
  // i / (1 + j) and j / (1 + i) are never negative; 0^b = 0 on the edges.
  Bench t;
  Engine& e = t.engine;
  e.params() = {.fig = 1, .fig2 = 8, .imdl = 0, .b = 0.5f, .c = 0.7f, .kl = 4};
  e.draw().pictureMode = 1;
  EXPECT_EQ(e.gridPass(), PassResult::Drawable);
  EXPECT_EQ(e.passError().number, 0);
}

TEST(GridPass, PendingFaultWinsOverTheImmediateErrorNumber) {
  Bench t;
  Engine& e = t.engine;
  e.params() = {.fig = 2, .fig2 = 7, .fr = 4, .imdl = 0, .b = 0, .c = 0.5f, .kl = 4};
  e.draw().pictureMode = 1;
  t.faults.raise(err::Overflow);
  EXPECT_EQ(e.gridPass(), PassResult::Faulted);
  EXPECT_EQ(e.passError().number, err::Overflow);
  EXPECT_EQ(t.faults.pending(), err::Overflow);
  t.faults.clear();
  // a clean pass afterwards forgets the error
  e.params().b = 0.5f;
  EXPECT_EQ(e.gridPass(), PassResult::Drawable);
  EXPECT_EQ(e.passError().number, 0);
}

TEST(GridPass, CheckEachCellStopsRightAfterTheFaultingCell) {
  // Form 3 makes modl = (j + 1) * 300 in column 0, so variant 3 overflows
  // within the first column.
  const ParameterSet p{.fig = 1, .fig2 = 3, .imdl = 3, .b = 1, .c = 1, .kl = 300};
  Bench whole;
  whole.engine.params() = p;
  whole.engine.draw().pictureMode = 1;
  whole.engine.grid().fill(77);
  EXPECT_EQ(whole.engine.gridPass(), PassResult::Faulted);
  EXPECT_NE(whole.engine.grid().at(320, 240), 77);

  Bench each;
  Engine& e = each.engine;
  e.params() = p;
  e.draw().pictureMode = 1;
  e.setCheckEachCell(true);
  e.grid().fill(77);
  EXPECT_EQ(e.gridPass(), PassResult::Faulted);
  EXPECT_EQ(each.faults.pending(), err::Overflow);
  EXPECT_EQ(e.i(), 0);
  // the cell that faulted is the last one computed
  EXPECT_EQ(e.grid().at(0, e.j()), 77);
  EXPECT_NE(e.grid().at(0, e.j() - 1), 77);
  EXPECT_EQ(e.grid().at(320, 240), 77);
}

TEST(GridPass, CheckEachCellWithAFaultAlreadyPendingComputesNothing) {
  Bench t;
  Engine& e = t.engine;
  e.params() = {.fig = 1, .fig2 = 12, .imdl = 0, .b = 0.3f, .c = 0.4f, .kl = 6};
  e.draw().pictureMode = 1;
  e.setCheckEachCell(true);
  e.grid().fill(77);
  t.faults.raise(err::BadArgument);
  EXPECT_EQ(e.gridPass(), PassResult::Faulted);
  EXPECT_TRUE(allCells(e.grid(), 77));
}

TEST(GridPass, PictureModeOtherThanOneOrTwoComputesNothing) {
  Bench t;
  Engine& e = t.engine;
  e.params() = {.fig = 1, .fig2 = 12, .imdl = 0, .b = 0.3f, .c = 0.4f, .kl = 6};
  e.draw().pictureMode = 0;
  e.grid().fill(3);
  EXPECT_EQ(e.gridPass(), PassResult::Empty);
  EXPECT_TRUE(allCells(e.grid(), 3));
}

TEST(GridPass, ManyDrawnPicturesNeverCrashAndStayInRange) {
  // Drawn parameter sets with their colour lists, as the picture cycle does.
  Bench t;
  Engine& e = t.engine;
  t.rng.setState(8080);
  int drawable = 0, faulted = 0;
  for (int n = 0; n < 120; ++n) {
    e.parameterDraw();
    e.randomColourList();
    const PassResult r = e.gridPass();
    if (r == PassResult::Faulted) {
      ++faulted;
      t.faults.clear();
    } else if (r == PassResult::Drawable) {
      ++drawable;
      for (int x = 0; x <= 320; ++x)
        for (int y = 0; y <= 240; ++y) ASSERT_LT(std::abs(e.grid().at(x, y)), e.params().kl);
    }
    e.resetRange();
  }
  EXPECT_GT(drawable, 80);
  EXPECT_EQ(t.faults.pending(), 0);
  (void)faulted;
}

// ---- extents ------------------------------------------------------------

struct ExtentCase {
  Extents extents;
  int columns, rows;
};

TEST(Extents, GridIsSizedFromTheRoundedExtents) {
  // clang-format off
  const ExtentCase cases[] = {
      {{320, 240}, 321, 241}, {{100, 100}, 101, 101}, {{640, 343}, 641, 344},
      {{250.5f, 240}, 251, 241}, {{251.5f, 100.5f}, 253, 101},
  };
  // clang-format on
  for (const auto& c : cases) {
    Bench t(c.extents);
    EXPECT_EQ(t.engine.grid().columns(), c.columns) << c.extents.hPix;
    EXPECT_EQ(t.engine.grid().rows(), c.rows) << c.extents.vPix;
  }
}

TEST(Extents, UnusableExtentsAreRefused) {
  for (Extents x : {Extents{0, 240}, Extents{320, -5}, Extents{1e9f, 240}}) {
    FaultState f;
    Numeric num(f);
    Random rng;
    EXPECT_THROW(Engine(num, rng, x), ErrorReport);
  }
}

TEST(Extents, PassAndMirroredStoreStayInsideTheGrid) {
  for (Extents x : {Extents{250.5f, 100}, Extents{251.5f, 480}, Extents{640, 343}, Extents{100.5f, 100.5f}}) {
    for (int16_t fig = 1; fig <= 4; ++fig) {
      Bench t(x);
      Engine& e = t.engine;
      e.params() = {
          .fig = fig, .fig2 = 7, .fr = 1, .imdl = 5, .b = 0.3f, .c = 0.2f, .ro = 9, .bet = 0.2f, .isw = 1, .kl = 9};
      e.draw().pictureMode = 1;
      e.gridPass();
      EXPECT_EQ(e.passError().number, 0) << x.hPix << " fig " << fig;
      EXPECT_EQ(e.i(), e.grid().columns() - 1);
      EXPECT_EQ(e.j(), e.grid().rows() - 1);
    }
  }
}

TEST(Extents, StandardExtentsGiveTheSamePictureAsTheDefault) {
  // 320 x 240 passed as data computes exactly what the default computes,
  // including the formulas that use the extents (modulus form 5, family 4).
  const ParameterSet p{.fig = 4, .fig2 = 7, .fr = 0, .imdl = 5, .b = 0.6f, .c = 0.35f, .isw = 1, .kl = 11};
  Bench a;
  Bench b(Extents{320.0f, 240.0f});
  a.engine.params() = b.engine.params() = p;
  a.engine.draw().pictureMode = b.engine.draw().pictureMode = 1;
  a.engine.gridPass();
  b.engine.gridPass();
  bool same = true;
  for (int x = 0; x <= 320; ++x)
    for (int y = 0; y <= 240; ++y) same = same && a.engine.grid().at(x, y) == b.engine.grid().at(x, y);
  EXPECT_TRUE(same);
}

// ---- terms worked out ahead of their cells ---------------------------------

// What a pass leaves behind.
struct Outcome {
  PassResult result;
  int pending, error;
  int16_t lo, hi, i, j;
  uint32_t modl;  // its bits: an invalid modl equals itself
  std::vector<int16_t> cells;
  bool operator==(const Outcome&) const = default;
};

Outcome outcomeOf(const Bench& t, PassResult r, int error) {
  const Engine& e = t.engine;
  Outcome o{r, t.faults.pending(), error, e.lo(), e.hi(), e.i(), e.j(), 0, {}};
  std::memcpy(&o.modl, &e.params().modl, sizeof o.modl);
  for (int x = 0; x < e.grid().columns(); ++x)
    for (int y = 0; y < e.grid().rows(); ++y) o.cells.push_back(e.grid().at(x, y));
  return o;
}

Outcome wholePass(const ParameterSet& p, Extents extents, bool checkEach) {
  Bench t(extents);
  t.engine.params() = p;
  t.engine.draw().pictureMode = 1;
  t.engine.setCheckEachCell(checkEach);
  const PassResult r = t.engine.gridPass();
  return outcomeOf(t, r, t.engine.passError().number);
}

// The same pass one cell at a time through the cell routine, which computes
// every term in its own cell.
Outcome cellByCell(const ParameterSet& p, Extents extents, bool checkEach) {
  Bench t(extents);
  Engine& e = t.engine;
  e.params() = p;
  e.draw().pictureMode = 1;
  int error = 0;
  bool stopped = false;
  try {
    for (int x = 0; x < e.grid().columns() && !stopped; ++x) {
      for (int y = 0; y < e.grid().rows(); ++y) {
        e.setCellIndex(static_cast<int16_t>(x), static_cast<int16_t>(y));
        if (checkEach && t.faults.pending() != 0) {
          stopped = true;
          break;
        }
        e.cellRoutine();
      }
    }
  } catch (const ErrorReport& r) {
    error = r.number;
    t.faults.raise(r.number);
  }
  PassResult r = int{e.hi()} - int{e.lo()} < 1 ? PassResult::Empty : PassResult::Drawable;
  if (t.faults.pending() != 0) r = PassResult::Faulted;
  return outcomeOf(t, r, error);
}

TEST(PassTerms, EveryRowWithTermsEqualsTheCellByCellPass) {
  // The rows whose terms depend on the row, the column or i + j alone, each
  // with ordinary and with hostile parameters (a term that faults, a
  // remainder by 0, a fault of the modulus step before the term's own).
  struct Row {
    int16_t fig, fig2, fr, imdl;
  };
  // clang-format off
  const Row rows[] = {
      {1, 7, 0, 0},  {1, 9, 0, 0},  {1, 15, 0, 0}, {1, 17, 0, 0}, {1, 18, 0, 0}, {2, 7, 2, 0},
      {2, 3, 3, 0},  {2, 7, 4, 0},  {2, 0, 5, 0},  {4, 0, 0, 0},  {4, 6, 0, 0},  {1, 12, 0, 1},
      {1, 12, 0, 4}, {1, 12, 0, 5}, {1, 12, 0, 6}, {1, 7, 0, 0},  {1, 7, 0, -3}, {2, 7, 4, 1},
      {1, 18, 0, 1}, {1, 7, 0, 5},  {1, 9, 0, 6},  {2, 1, 0, 0},  {2, 8, 1, 2},  {2, 0, 6, 3},
  };
  // clang-format on
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Values {
    float b, c;
    int16_t kl;
  };
  // clang-format off
  const Values values[] = {
      {0.37f, 0.61f, 7}, {1.8f, 0.05f, 15}, {0, 0.5f, 4},   {0.5f, 0, 4},     {1e17f, 0.3f, 5},
      {0.3f, 1e30f, 5},  {1e30f, 1e30f, 9}, {nan, 0.4f, 6}, {0.4f, inf, 6},   {0.4f, -1, 3},
  };
  // clang-format on
  for (const Row& row : rows) {
    for (const Values& v : values) {
      for (bool checkEach : {false, true}) {
        const ParameterSet p{.fig = row.fig,
                             .fig2 = row.fig2,
                             .fr = row.fr,
                             .imdl = row.imdl,
                             .b = v.b,
                             .c = v.c,
                             .modl = 3,
                             .kl = v.kl};
        const std::string what = "fig " + std::to_string(row.fig) + " fig2 " + std::to_string(row.fig2) + " fr " +
                                 std::to_string(row.fr) + " imdl " + std::to_string(row.imdl) + " b " +
                                 std::to_string(v.b) + " c " + std::to_string(v.c) + (checkEach ? " checked" : "");
        const Extents small{40, 30};
        EXPECT_TRUE(wholePass(p, small, checkEach) == cellByCell(p, small, checkEach)) << what;
      }
    }
  }
}

TEST(PassTerms, StandardExtentsAndAKeptModulusEqualTheCellByCellPass) {
  const ParameterSet cases[] = {
      {.fig = 1, .fig2 = 9, .imdl = 5, .b = 0.71f, .c = 0.29f, .kl = 12},
      {.fig = 2, .fig2 = 4, .fr = 4, .imdl = 6, .b = 0.66f, .c = 0.11f, .kl = 8},
      {.fig = 1, .fig2 = 17, .imdl = -1, .b = 0.2f, .c = 0.9f, .modl = -2.5f, .kl = 6},
      {.fig = 1, .fig2 = 7, .imdl = -1, .b = 0.2f, .c = 0.9f, .modl = std::numeric_limits<float>::quiet_NaN(), .kl = 6},
      {.fig = 4, .fig2 = 2, .imdl = 1, .b = 0.5f, .c = 0.45f, .kl = 14},
  };
  for (const ParameterSet& p : cases) {
    EXPECT_TRUE(wholePass(p, {}, false) == cellByCell(p, {}, false)) << "fig " << p.fig << " fig2 " << p.fig2;
  }
}

}  // namespace
// The family sizes the engine reports are the periods of its selectors:
// fig2 (and fr) one size further pick the same formula, and so the same
// grid, while the rows within one size differ.
TEST(FamilySizes, AreThePeriodsOfTheSelectors) {
  const auto grid = [](ParameterSet p) {
    Bench t({100, 100});
    t.engine.params() = p;
    t.engine.draw().pictureMode = 1;
    t.engine.gridPass();
    std::vector<int16_t> cells;
    for (int c = 0; c < t.engine.grid().columns(); ++c) {
      for (int r = 0; r < t.engine.grid().rows(); ++r) cells.push_back(t.engine.grid().at(c, r));
    }
    return cells;
  };
  const ParameterSet base{.fig = 1, .fig2 = 1, .fr = 1, .imdl = 3, .b = 0.4f, .c = 0.3f, .ro = 9, .bet = 0.3f, .kl = 9};
  EXPECT_EQ(fig2Variants(0), 0);
  EXPECT_EQ(fig2Variants(FamilyCount + 1), 0);
  for (int16_t fig = 1; fig <= FamilyCount; ++fig) {
    SCOPED_TRACE(fig);
    ParameterSet p = base;
    p.fig = fig;
    const int16_t n = fig2Variants(fig);
    ASSERT_GT(n, 1);
    for (int16_t v : {int16_t{1}, int16_t{2}}) {
      ParameterSet q = p;
      q.fig2 = v;
      ParameterSet further = q;
      further.fig2 = static_cast<int16_t>(v + n);
      EXPECT_EQ(grid(q), grid(further)) << "fig2 " << v;
    }
    ParameterSet last = p;
    last.fig2 = n;  // the row of 0
    ParameterSet before = p;
    before.fig2 = static_cast<int16_t>(n - 1);
    EXPECT_NE(grid(last), grid(before));
    const int16_t m = frVariants(fig);
    if (m == 0) continue;
    ParameterSet q = p, further = p;
    q.fr = 1;
    further.fr = static_cast<int16_t>(1 + m);
    EXPECT_EQ(grid(q), grid(further)) << "fr";
  }
  EXPECT_EQ(frVariants(1), 0);
  EXPECT_EQ(frVariants(4), 0);
}

}  // namespace mv
