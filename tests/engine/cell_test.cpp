// The cell routine: modulus step, epilogue, the worked cells of the four
// families, selectors and their "no row" cases.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "tests/engine/engine_fixture.h"

namespace mv {
namespace {

using test::Bench;

// Runs the cell routine for one cell without a pass around it. The index has to be set first,
// because the routine takes its cell from the engine and not from arguments. Callers fill
// params(), and where needed grid() or cell(), before this and read the grid, modl, lo(), hi() and
// the cell quantities afterwards.
void runCell(Engine& e, int i, int j) {
  e.setCellIndex(static_cast<int16_t>(i), static_cast<int16_t>(j));
  e.cellRoutine();
}

// imdl selects the form by its remainder by 7, so 8 falls on form 1 and 13 on form 6. modl is the
// value expected after the step, compared exactly.
struct ModulusCase {
  int16_t imdl;
  float modl;
};

TEST(ModulusStep, FormsAtOneCell) {
  // kl = 6, b = 0.5, c = 0.25 at i = 10, j = 20.
  // clang-format off
  const ModulusCase cases[] = {
      {0, 6}, {1, 5}, {2, 3}, {3, 11}, {4, 7}, {5, 2}, {6, -1},
      // every multiple of 7 is form 0
      {7, 6}, {14, 6}, {49, 6}, {98, 6},
      {8, 5}, {13, -1},
  };
  // clang-format on
  for (const auto& c : cases) {
    Bench t;
    Engine& e = t.engine;
    e.params().fig = 1;
    e.params().fig2 = 12;
    e.params().kl = 6;
    e.params().b = 0.5f;
    e.params().c = 0.25f;
    e.params().imdl = c.imdl;
    // modl is formed inside the cell routine from i and j as well as from the parameters, so the
    // expected numbers hold for this cell alone.
    runCell(e, 10, 20);
    EXPECT_EQ(e.params().modl, c.modl) << "imdl " << c.imdl;
    EXPECT_EQ(t.faults.pending(), 0);
  }
}

TEST(ModulusStep, FloorZeroBecomesOne) {
  // Form 2 at i = 0, j = 240 with kl = 2: 2/241, floor 0, so 1.
  Bench t;
  Engine& e = t.engine;
  e.params() = {.fig = 1, .fig2 = 12, .imdl = 2, .b = 0.5f, .c = 0.5f, .kl = 2};
  runCell(e, 0, 240);
  EXPECT_EQ(e.params().modl, 1.0f);
}

struct KeptModulusCase {
  float before;
  float after;
};

TEST(ModulusStep, NegativeImdlKeepsModlThenFloorsIt) {
  const KeptModulusCase cases[] = {{2.7f, 2}, {0.4f, 1}, {-0.3f, -1}, {0, 1}, {-4, -4}, {40000, 40000}};
  for (const auto& c : cases) {
    Bench t;
    Engine& e = t.engine;
    e.params() = {.fig = 1, .fig2 = 12, .imdl = -3, .b = 0.5f, .c = 0.5f, .modl = c.before, .kl = 5};
    runCell(e, 17, 31);
    EXPECT_EQ(e.params().modl, c.after) << c.before;
  }
}

// stored is put into the cell beforehand and cell is what remains after reduction. lo and hi hold
// the range after folding in the unreduced value. Since a fresh engine's range starts at 0, one of
// them stays 0: -6 with kl 4 leaves cell -2, lo -6 and hi 0.
struct EpilogueCase {
  int16_t kl;
  int16_t stored;
  int16_t cell;
  int16_t lo, hi;
};

TEST(CellEpilogue, RemainderByKlWithTheSignOfTheRawValue) {
  // fig 5 runs no family: the cell keeps what it held, and the epilogue
  // still folds lo/hi with it and reduces it by kl.
  // clang-format off
  const EpilogueCase cases[] = {
      {4, -1, -1, -1, 0}, {4, 5, 1, 0, 5}, {4, -6, -2, -6, 0}, {4, 9, 1, 0, 9},
      {3, 7, 1, 0, 7},    {3, -7, -1, -7, 0}, {4, 3, 3, 0, 3},  {4, 0, 0, 0, 0},
      {16, -32768, 0, -32768, 0}, {7, 32767, 32767 % 7, 0, 32767},
  };
  // clang-format on
  for (const auto& c : cases) {
    Bench t;
    Engine& e = t.engine;
    e.params().fig = 5;
    e.params().kl = c.kl;
    // The stored number stands in for a formula result, which lets the epilogue be tested with
    // chosen raw values, the int16_t extremes included.
    e.grid().at(40, 50) = c.stored;
    runCell(e, 40, 50);
    EXPECT_EQ(e.grid().at(40, 50), c.cell) << c.stored << " by " << c.kl;
    EXPECT_EQ(e.lo(), c.lo) << c.stored;
    EXPECT_EQ(e.hi(), c.hi) << c.stored;
  }
}

// Without a family the modulus step is skipped along with the formulas: imdl = 2 would select a
// computed form, yet modl stays 9. The epilogue alone acts, taking 6 into hi and leaving 6 mod 4 =
// 2 in the cell.
TEST(CellEpilogue, NoFamilyLeavesModlAndCellStateAlone) {
  for (int16_t fig : std::initializer_list<int16_t>{0, 5, -1, 4000}) {
    Bench t;
    Engine& e = t.engine;
    e.params() = {.fig = fig, .fig2 = 3, .fr = 1, .imdl = 2, .b = 0.5f, .c = 0.5f, .modl = 9, .kl = 4};
    e.cell().r = 12;
    e.grid().at(7, 8) = 6;
    runCell(e, 7, 8);
    EXPECT_EQ(e.params().modl, 9.0f);
    EXPECT_EQ(e.cell().r, 12.0f);
    EXPECT_EQ(e.grid().at(7, 8), 2);
    EXPECT_EQ(e.hi(), 6);
  }
}

// The remainder by kl = 0 has to be caught before the integer division, which is undefined in C++.
// The error is left pending in the fault state and the cell keeps its 5 unreduced.
TEST(CellEpilogue, KlZeroOnASingleCellIsAFaultNotACrash) {
  Bench t;
  Engine& e = t.engine;
  e.params().fig = 5;
  e.params().kl = 0;
  e.grid().at(1, 1) = 5;
  runCell(e, 1, 1);
  EXPECT_EQ(t.faults.pending(), err::DivisionByZero);
  EXPECT_EQ(e.grid().at(1, 1), 5);
}

// ---- worked cells of families 2 to 4 ----------------------------------

struct WorkedCase {
  // Printed with a failing expectation to identify the case, since the loop runs them all in one
  // test.
  const char* what;
  ParameterSet p;
  int i, j;
  int16_t cell;    // after the epilogue
  int16_t lo, hi;  // raw value range after this one cell
};

// The second case repeats the first through larger selectors: fig2 10 mod 10 is row 0, fr 12 mod
// 11 is row 1 and imdl 7 mod 7 is form 0. The family 3 case has isec 1 and iring 7, whose sum 8
// reduced by modl 7 gives the raw value 1.
TEST(WorkedCells, Families2To4) {
  // clang-format off
  const WorkedCase cases[] = {
      {"fam 2 r=5 v=r mod 4", {.fig = 2, .fig2 = 7, .fr = 1, .imdl = 0, .b = 0.5f, .c = 0.5f, .kl = 4}, 3, 4, 1, 0, 1},
      {"fam 2 selectors 12/10/7", {.fig = 2, .fig2 = 10, .fr = 12, .imdl = 7, .b = 0.5f, .c = 0.5f, .kl = 4}, 3, 4, 1, 0, 1},
      {"fam 2 negative v", {.fig = 2, .fig2 = 0, .fr = 1, .imdl = 0, .b = 0.5f, .c = 0.5f, .kl = 4}, 2, 0, -1, -1, 0},
      {"fam 3 sectors and rings",
       {.fig = 3, .fig2 = 1, .fr = 0, .imdl = 0, .b = 0.5f, .c = 0.5f, .ro = 10, .bet = 0.5f, .kl = 7}, 100, 100, 1, 0, 1},
      {"fam 4 kl sin max", {.fig = 4, .fig2 = 6, .fr = 0, .imdl = 0, .b = 0.25f, .c = 0.25f, .kl = 5}, 0, 0, 1, 0, 1},
  };
  // clang-format on
  for (const auto& c : cases) {
    Bench t;
    Engine& e = t.engine;
    e.params() = c.p;
    runCell(e, c.i, c.j);
    EXPECT_EQ(e.grid().at(c.i, c.j), c.cell) << c.what;
    EXPECT_EQ(e.lo(), c.lo) << c.what;
    EXPECT_EQ(e.hi(), c.hi) << c.what;
    // imdl is 0 or 7 in these cases, both form 0, which sets modl to kl.
    EXPECT_EQ(e.params().modl, static_cast<float>(c.p.kl)) << c.what;
    EXPECT_EQ(t.faults.pending(), 0) << c.what;
  }
}

// Follows one family 3 cell through its intermediate values. phi is atan(100 / 101), a little
// under pi / 4. With bet = 0.5 it holds one whole sector, leaving phim = 0.78042 - 0.5. The ring
// width is ro + bump = 18.7831. r = 141.421 holds seven such rings, and rres = 141.421 - 7 *
// 18.7831 is about 9.94.
TEST(WorkedCells, Family3Quantities) {
  Bench t;
  Engine& e = t.engine;
  e.params() = {.fig = 3, .fig2 = 1, .fr = 0, .imdl = 0, .b = 0.5f, .c = 0.5f, .ro = 10, .bet = 0.5f, .kl = 7};
  runCell(e, 100, 100);
  const CellState& s = e.cell();
  EXPECT_NEAR(s.phi, 0.78042, 5e-6);
  EXPECT_NEAR(s.r, 141.421, 5e-4);
  EXPECT_NEAR(s.phim, 0.28042, 5e-6);
  EXPECT_EQ(s.isec, 1);
  EXPECT_NEAR(s.bump, 8.7831, 5e-4);
  EXPECT_NEAR(s.ring, 18.7831, 5e-4);
  EXPECT_NEAR(s.rres, 9.9398, 5e-4);
  EXPECT_EQ(s.iring, 7);
  // stored as singles
  EXPECT_EQ(s.r, static_cast<float>(std::sqrt(20000.0L)));
}

// With both weights 0.25 the factor under the root is 0.5, so at the origin d1 is 320 * 0.5 = 160
// and d2 is 240 * 0.5 = 120. These values are exact in binary, which permits EXPECT_EQ.
TEST(WorkedCells, Family4Distances) {
  Bench t;
  Engine& e = t.engine;
  e.params() = {.fig = 4, .fig2 = 6, .fr = 0, .imdl = 0, .b = 0.25f, .c = 0.25f, .kl = 5};
  runCell(e, 0, 0);
  EXPECT_EQ(e.cell().d0, 0.0);
  EXPECT_EQ(e.cell().d1, 160.0);
  EXPECT_EQ(e.cell().d2, 120.0);
  EXPECT_EQ(e.cell().d3, 80000.0);
}

TEST(WorkedCells, Family3AtTheCentreIsZeroInEveryVariant) {
  for (int16_t fr : std::initializer_list<int16_t>{0, 1}) {
    for (int16_t fig2 = 0; fig2 < 5; ++fig2) {
      Bench t;
      Engine& e = t.engine;
      e.params() = {.fig = 3, .fig2 = fig2, .fr = fr, .imdl = 0, .b = 0.7f, .c = 0.3f, .ro = 20, .bet = 0.2f, .kl = 9};
      // A non-zero start value, so that the 0 expected below proves the formula stored its result.
      // Left alone, 5 mod 9 would still be 5.
      e.grid().at(0, 0) = 5;
      runCell(e, 0, 0);
      EXPECT_EQ(e.cell().phi, 0.0f);
      EXPECT_EQ(e.cell().r, 0.0f);
      EXPECT_EQ(e.cell().isec, 0);
      EXPECT_EQ(e.cell().iring, 0);
      EXPECT_EQ(e.grid().at(0, 0), 0) << "fig2 " << fig2 << " fr " << fr;
    }
  }
}

TEST(WorkedCells, Family1Variant18AtTheOrigin) {
  Bench t;
  Engine& e = t.engine;
  e.params() = {.fig = 1, .fig2 = 18, .imdl = 0, .b = 0.3f, .c = 0.7f, .kl = 9};
  runCell(e, 0, 0);
  // Starting from the singles 0.3f and 0.7f matters: the engine holds b and c as singles, and the
  // factors 3200 and 2400 enlarge the difference from decimal 0.3 and 0.7 before the sine and
  // cosine.
  const long double b = 0.3f, c = 0.7f;
  const long double f = (std::sin(3200 * b) - std::cos(2400 * c)) * (10 * b * c + 1) * 9;
  const int raw = static_cast<int>(std::nearbyint(f));
  // The sign of the raw value decides which end of the range has recorded it; the other end is
  // still 0.
  EXPECT_EQ(raw < 0 ? e.lo() : e.hi(), raw);
  EXPECT_EQ(e.grid().at(0, 0), raw % 9);
}

TEST(WorkedCells, Family1ConstantsAreSingles) {
  // Variant 11 at i = 0, j = 30, c = 1: 0.005 * 900. With the single 0.005
  // (0.00499999989) that is 4.4999999 and rounds to 4; a double 0.005
  // (0.005000000000000000104) would give 4.5000000000000001 and round to 5.
  Bench t;
  Engine& e = t.engine;
  e.params() = {.fig = 1, .fig2 = 11, .imdl = 0, .b = 0.5f, .c = 1, .kl = 16};
  runCell(e, 0, 30);
  // hi is the rounded raw value here, because the range of a fresh engine starts at 0 and the
  // value is positive.
  EXPECT_EQ(e.hi(), 4);
}

// ---- every formula row at a fixed cell ----------------------------------
//
// The cell i = 37, j = 23 with b = 0.375, c = 0.625, kl = 16 and imdl = 0
// (modl = 16). The expected raw values were evaluated independently at high
// precision from the formulas (the single constants as singles, r and the
// family 3 quantities as singles, the corner distances as doubles); every
// one lies at least 0.009 away from a rounding boundary.

constexpr int kI = 37, kJ = 23;

// Valid after exactly one cell on a fresh engine. A raw value of -14 leaves lo = -14 and hi = 0,
// so the sum is -14. After a second cell both ends may be non-zero and the sum means nothing.
int16_t rawValue(Engine& e) { return static_cast<int16_t>(e.lo() + e.hi()); }  // one of them is 0

// b, c and bet are sums of powers of two, so storing them as singles loses nothing and the
// expected values can be computed from the decimal figures. imdl = 0 makes modl equal to kl, which
// expectRows checks.
ParameterSet oneCell(int16_t fig, int16_t fig2, int16_t fr) {
  return {.fig = fig, .fig2 = fig2, .fr = fr, .imdl = 0, .b = 0.375f, .c = 0.625f, .ro = 10, .bet = 0.25f, .kl = 16};
}

// The order is fr before fig2, unlike ParameterSet. {0, 1, 10, 201, 118} therefore means fr 0,
// fig2 1, raw value 10 at i = 201, j = 118. With three numbers the cell defaults to kI, kJ.
struct RowCase {
  int16_t fr, fig2;
  int16_t raw;
  int i = kI, j = kJ;  // another cell for rows that the first one pins poorly
};

void expectRows(int16_t fig, std::initializer_list<RowCase> cases) {
  for (const auto& c : cases) {
    // A new engine per row is required: rawValue relies on a range that starts at 0, and the
    // quantities in cell() carry over from one cell to the next.
    Bench t;
    Engine& e = t.engine;
    e.params() = oneCell(fig, c.fig2, c.fr);
    runCell(e, c.i, c.j);
    EXPECT_EQ(rawValue(e), c.raw) << "fig " << fig << " fr " << c.fr << " fig2 " << c.fig2 << " at " << c.i;
    EXPECT_EQ(e.params().modl, 16.0f);
    EXPECT_EQ(t.faults.pending(), 0) << "fig " << fig << " fr " << c.fr << " fig2 " << c.fig2;
  }
}

// The expected numbers are raw values before the remainder by kl, so -42 for row 18 is right
// although kl is 16. Rows 1, 2 and 16 give 0 at the common cell and are repeated where they give
// 10, 11 and -6.
TEST(EveryRow, Family1Variants) {
  expectRows(1, {{0, 0, 8},           {0, 1, 0},
                 {0, 2, 0},           {0, 3, 11},
                 {0, 4, 16},          {0, 5, 1},
                 {0, 6, 12},          {0, 7, 16},
                 {0, 8, -14},         {0, 9, -1},
                 {0, 10, 1},          {0, 11, 7},
                 {0, 12, -16},        {0, 13, -1},
                 {0, 14, 3},          {0, 15, 2},
                 {0, 16, 0},          {0, 17, 2},
                 {0, 18, -42},        {0, 19, 14},
                 {0, 20, 1},          {0, 21, 1},
                 {0, 22, 13},         {0, 1, 10, 201, 118},
                 {0, 2, 11, 150, 77}, {0, 16, -6, 201, 118}});
}

// The radius is read from the cell state, before any value row has rounded it. Row 0 weights the
// squares, sqrt(0.375 * 37^2 + 0.625 * 23^2) = sqrt(844), while row 1 is the plain distance
// sqrt(1898).
TEST(EveryRow, Family2Radius) {
  struct Case {
    int16_t fr;
    float r;
  };
  const Case cases[] = {{0, 29.051677703857422f}, {1, 43.5660400390625f},   {2, 32.46536636352539f},
                        {3, 43.5660400390625f},   {4, 3.672131061553955f},  {5, 300.0f},
                        {6, 13.518506050109863f}, {7, 35.03569793701172f},  {8, 10.0f},
                        {9, 9.552486419677734f},  {10, 19.815073013305664f}};
  for (const auto& c : cases) {
    Bench t;
    t.engine.params() = oneCell(2, 7, c.fr);
    runCell(t.engine, kI, kJ);
    EXPECT_FLOAT_EQ(t.engine.cell().r, c.r) << "fr " << c.fr;
  }
}

// fr stays at 1 so that the value rows share one known radius. Row 7, for example, is r mod modl:
// 43.566 - 32 = 11.566, which rounds to 12.
TEST(EveryRow, Family2Values) {
  // fr = 1: r = sqrt(37^2 + 23^2), about 43.566
  expectRows(2, {{1, 0, 11},
                 {1, 1, 2},
                 {1, 2, 14},
                 {1, 3, 5},
                 {1, 4, 3},
                 {1, 5, 4},
                 {1, 6, 3},
                 {1, 7, 12},
                 {1, 8, -1},
                 {1, 9, -14},
                 {1, 6, 6, 289, 203}});
}

// Rows 0 and 3 give the product isec * iring and row 1 the sum, so 2 and 3 in either order yield 6
// and 5. The checks after the table cover the fr = 1 quantities: r is sqrt(844) = 29.0517, the
// ring width 10 + 1.4645, and two rings leave rres = 6.1227.
TEST(EveryRow, Family3Values) {
  // ro = 10, bet = 0.25. fr = 0: isec 2, iring 3; fr = 1: isec 3, iring 2.
  expectRows(3, {{0, 0, 6},
                 {0, 1, 5},
                 {0, 2, 4},
                 {0, 3, 6},
                 {0, 4, 3},
                 {1, 0, 6},
                 {1, 1, 5},
                 {1, 2, 4},
                 {1, 3, 6},
                 {1, 4, 0},
                 {1, 4, -3, 201, 118}});
  Bench t;
  t.engine.params() = oneCell(3, 0, 1);
  runCell(t.engine, kI, kJ);
  const CellState& s = t.engine.cell();
  EXPECT_NEAR(s.phi, 0.76830584, 1e-7);
  EXPECT_NEAR(s.phim, 0.018305838, 1e-7);
  EXPECT_NEAR(s.bump, 1.464467, 1e-5);
  EXPECT_NEAR(s.rres, 6.1227436, 1e-5);
}

// Row 4 gives 0 at the common cell, so a second cell pins it with 7. The distances are compared as
// doubles, since rounding them to singles would already fail EXPECT_DOUBLE_EQ.
TEST(EveryRow, Family4Values) {
  expectRows(4, {{0, 0, 3},
                 {0, 1, 2},
                 {0, 2, 10},
                 {0, 3, 13},
                 {0, 4, 0},
                 {0, 5, 15},
                 {0, 6, -14},
                 {0, 7, 14},
                 {0, 8, 12},
                 {0, 4, 7, 201, 118}});
  Bench t;
  t.engine.params() = oneCell(4, 0, 0);
  runCell(t.engine, kI, kJ);
  EXPECT_DOUBLE_EQ(t.engine.cell().d0, 29.0516780926679);
  EXPECT_DOUBLE_EQ(t.engine.cell().d1, 224.1740395317888);
  EXPECT_DOUBLE_EQ(t.engine.cell().d2, 134.80263350543268);
  EXPECT_DOUBLE_EQ(t.engine.cell().d3, 100543.03706622354);
}

// ---- selectors ----------------------------------------------------------

ValueGrid passGrid(const ParameterSet& p) {
  Bench t;
  t.engine.params() = p;
  t.engine.draw().pictureMode = 1;
  // An empty pass is accepted as well, because its cells can still be compared. EXPECT is needed
  // here: the ASSERT macros return without a value and do not compile in a function that returns
  // one.
  EXPECT_NE(t.engine.gridPass(), PassResult::Faulted);
  // Returned by value, since the engine that owns the grid is destroyed with the Bench at this
  // point.
  return t.engine.grid();
}

// The bounds come from a, so both grids need the same extents, as two results of passGrid have.
bool sameCells(const ValueGrid& a, const ValueGrid& b) {
  for (int x = 0; x < a.columns(); ++x)
    for (int y = 0; y < a.rows(); ++y)
      if (a.at(x, y) != b.at(x, y)) return false;
  return true;
}

// Family 1 has 23 variants. -23 belongs in the list because its remainder is 0, not negative, so
// it selects row 0 like the positive multiples. 120 = 5 * 23 + 5 must match row 5.
TEST(Selectors, Fig2ModuloTheNumberOfVariants) {
  ParameterSet p{.fig = 1, .fig2 = 0, .fr = 3, .imdl = 0, .b = 0.31f, .c = 0.17f, .ro = 30, .bet = 0.3f, .kl = 7};
  const ValueGrid v0 = passGrid(p);
  for (int16_t f : std::initializer_list<int16_t>{23, 46, 69, 92, 115, -23}) {
    p.fig2 = f;
    EXPECT_TRUE(sameCells(passGrid(p), v0)) << "fig2 " << f;
  }
  p.fig2 = 5;
  const ValueGrid v5 = passGrid(p);
  // Guards the equalities in this test: if fig2 had no effect on the picture, they would hold
  // without proving anything.
  EXPECT_FALSE(sameCells(v5, v0));
  p.fig2 = 120;
  EXPECT_TRUE(sameCells(passGrid(p), v5));

  // Family 3: rows 0 and 3 are the same formula.
  p = {.fig = 3, .fig2 = 0, .fr = 1, .imdl = 4, .b = 0.8f, .c = 0.6f, .ro = 12, .bet = 0.15f, .kl = 11};
  const ValueGrid f3 = passGrid(p);
  p.fig2 = 3;
  EXPECT_TRUE(sameCells(passGrid(p), f3));
  p.fig2 = 1;
  EXPECT_FALSE(sameCells(passGrid(p), f3));
}

// isw changes the column a value is stored in, not the value: the result for i goes to column 320
// - i, and column 160 maps to itself. One set per family is run, with differing modulus forms.
TEST(Selectors, IswStoresTheFieldMirroredInColumns) {
  const ParameterSet sets[] = {
      {.fig = 1, .fig2 = 16, .fr = 0, .imdl = 1, .b = 0.4f, .c = 0.2f, .kl = 9},
      {.fig = 2, .fig2 = 1, .fr = 7, .imdl = 4, .b = 0.3f, .c = 0.6f, .kl = 6},
      {.fig = 3, .fig2 = 2, .fr = 1, .imdl = 3, .b = 0.5f, .c = 0.5f, .ro = 20, .bet = 0.2f, .kl = 13},
      {.fig = 4, .fig2 = 5, .fr = 0, .imdl = 0, .b = 0.9f, .c = 0.1f, .kl = 3},
  };
  for (const auto& p : sets) {
    ParameterSet q = p;
    q.isw = 0;
    const ValueGrid plain = passGrid(q);
    q.isw = 1;
    const ValueGrid mirrored = passGrid(q);
    // Collected into one flag so that a broken mirror reports one failure per family instead of up
    // to 321 * 241 = 77361.
    bool same = true;
    for (int i = 0; i <= 320; ++i)
      for (int j = 0; j <= 240; ++j) same = same && mirrored.at(320 - i, j) == plain.at(i, j);
    EXPECT_TRUE(same) << "fig " << p.fig;
  }
}

// After a whole pass lo and hi bound the raw values of the grid, so a range of 0 to 0 means that
// each cell's raw value was 0.
TEST(Selectors, Variant0WithModlOneOrNegative) {
  // A negative imdl keeps modl as set, so the whole pass runs with it.
  struct Case {
    float modl;
    int16_t lo, hi;
  };
  const Case cases[] = {{1, 0, 1}, {-3, 0, 0}, {-1, 0, 0}};
  for (const auto& c : cases) {
    Bench t;
    Engine& e = t.engine;
    e.params() = {.fig = 1, .fig2 = 0, .imdl = -1, .b = 0.3f, .c = 0.2f, .modl = c.modl, .kl = 16};
    e.draw().pictureMode = 1;
    e.gridPass();
    EXPECT_EQ(e.lo(), c.lo) << c.modl;
    EXPECT_EQ(e.hi(), c.hi) << c.modl;
  }
}

// -4 keeps a negative remainder under the row count of each family (23, 10, 5 and 9), so no row
// matches. The cell's 13 then goes through the epilogue, giving hi 13 and cell 13 mod 5 = 3.
TEST(Selectors, NegativeSelectorsStoreNothingAndKeepState) {
  // Negative fig2: the cell keeps its content (then the epilogue reduces it).
  for (int16_t fig = 1; fig <= 4; ++fig) {
    Bench t;
    Engine& e = t.engine;
    e.params() = {.fig = fig, .fig2 = -4, .fr = 0, .imdl = 0, .b = 0.5f, .c = 0.5f, .ro = 10, .bet = 0.5f, .kl = 5};
    e.grid().at(30, 40) = 13;
    runCell(e, 30, 40);
    EXPECT_EQ(e.grid().at(30, 40), 3) << "fig " << fig;
    EXPECT_EQ(e.hi(), 13);
    EXPECT_EQ(e.params().modl, 5.0f);  // the modulus step still ran
  }
  // Negative fr in family 2: r keeps its value and the variant uses it.
  {
    Bench t;
    Engine& e = t.engine;
    e.params() = {.fig = 2, .fig2 = 7, .fr = -1, .imdl = 0, .b = 0.5f, .c = 0.5f, .kl = 4};
    // The seeded radius has to differ from the cell's own, which is about 223.6 at (200, 100). Row
    // 7 then gives 5 mod 4 = 1 from the kept value.
    e.cell().r = 5;
    runCell(e, 200, 100);
    EXPECT_EQ(e.cell().r, 5.0f);
    EXPECT_EQ(e.grid().at(200, 100), 1);
  }
  // Negative fr in family 3: phi and r stay, the sectors are computed from them.
  {
    Bench t;
    Engine& e = t.engine;
    e.params() = {.fig = 3, .fig2 = 1, .fr = -1, .imdl = 0, .b = 0.5f, .c = 0.5f, .ro = 10, .bet = 0.5f, .kl = 7};
    // These are the rounded results of the cell (100, 100) with the same ro and bet, so isec,
    // iring and the stored 1 must repeat although the routine runs at (3, 3).
    e.cell().phi = 0.78042f;
    e.cell().r = 141.421f;
    runCell(e, 3, 3);
    EXPECT_EQ(e.cell().isec, 1);
    EXPECT_EQ(e.cell().iring, 7);
    EXPECT_EQ(e.grid().at(3, 3), 1);
  }
  // fr = -11 is row 0 again (the remainder is 0).
  {
    Bench t;
    Engine& e = t.engine;
    e.params() = {.fig = 2, .fig2 = 7, .fr = -11, .imdl = 0, .b = 1, .c = 1, .kl = 16};
    // With b = c = 1 the weighted radius of row 0 is sqrt(9 + 16) = 5, whereas a skipped row would
    // leave r as it was.
    runCell(e, 3, 4);
    EXPECT_EQ(e.cell().r, 5.0f);
  }
}

}  // namespace
}  // namespace mv
