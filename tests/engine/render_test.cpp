// The six renderers: the order of their points, the finished picture, the
// mirror symmetry, irev, and the colour of negative cell values.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <set>
#include <utility>

#include "tests/engine/engine_fixture.h"

#include "services/platform/headless/headless.h"
#include "services/services.h"

namespace mv {
namespace {

using test::Bench;
using test::PixelSink;
using test::Point;
using test::RecordingSink;

// Cell values -15..15 in a pattern without symmetry, a shuffled list.
void fillPattern(Engine& e) {
  for (int x = 0; x < e.grid().columns(); ++x)
    for (int y = 0; y < e.grid().rows(); ++y)
      e.grid().at(x, y) = static_cast<int16_t>((x * 7 + y * 13 + x * y) % 31 - 15);
  const int16_t list[16] = {3, 14, 7, 0, 9, 11, 1, 15, 4, 6, 2, 13, 8, 10, 12, 5};
  for (size_t k = 0; k < 16; ++k) e.colours().entry[k] = list[k];
}

std::unique_ptr<PixelSink> paint(const Engine& e, int n) {
  auto sink = std::make_unique<PixelSink>();
  e.renderInto(n, *sink);
  return sink;
}

TEST(Renderers, AllSixInBothDirectionsLeaveTheSamePicture) {
  for (int16_t irev : std::initializer_list<int16_t>{0, 1}) {
    Bench t;
    Engine& e = t.engine;
    fillPattern(e);
    e.params().irev = irev;
    e.draw().dir = 1;
    const auto reference = paint(e, 1);
    for (size_t k = 0; k < 640 * 480; ++k) ASSERT_GE(reference->pixels[k], 0) << "pixel " << k << " not painted";
    for (int n = 1; n <= 6; ++n) {
      for (int16_t dir : std::initializer_list<int16_t>{1, -1}) {
        e.draw().dir = dir;
        const auto p = paint(e, n);
        EXPECT_FALSE(p->outside) << n;
        EXPECT_TRUE(p->pixels == reference->pixels) << "renderer " << n << " dir " << dir << " irev " << irev;
        if (n <= 4) {
          EXPECT_EQ(p->count, 307200) << n;
        } else {
          EXPECT_GT(p->count, 307200) << n;
        }
      }
    }
  }
}

TEST(Renderers, PictureIsMirroredAboutBothCentreLines) {
  Bench t;
  Engine& e = t.engine;
  fillPattern(e);
  e.draw().dir = 1;
  const auto p = paint(e, 2);
  for (int row = 0; row < 480; ++row)
    for (int col = 0; col < 640; ++col) {
      ASSERT_EQ(p->at(col, row), p->at(639 - col, row));
      ASSERT_EQ(p->at(col, row), p->at(col, 479 - row));
    }
  // quarter position (k, m) shows cell (k, m) right of and above the centre
  EXPECT_EQ(p->at(320 + 10, 239 - 20), e.colourOf(e.grid().at(10, 20)));
}

struct CornerCase {
  int16_t irev;
  std::pair<int, int> originPixels[4];
};

TEST(Renderers, IrevTurnsTheQuarter) {
  const CornerCase cases[] = {
      {1, {{639, 0}, {639, 479}, {0, 479}, {0, 0}}},
      {0, {{320, 239}, {320, 240}, {319, 240}, {319, 239}}},
  };
  for (const auto& c : cases) {
    Bench t;
    Engine& e = t.engine;
    e.grid().fill(1);
    e.grid().at(0, 0) = 2;
    e.grid().at(319, 239) = 3;
    for (size_t k = 0; k < 16; ++k) e.colours().entry[k] = static_cast<int16_t>(k);
    e.params().irev = c.irev;
    e.draw().dir = 1;
    const auto p = paint(e, 4);
    for (auto [col, row] : c.originPixels) EXPECT_EQ(p->at(col, row), 2) << col << "," << row << " irev " << c.irev;
    int farColour = 0;
    for (int col : {0, 639})
      for (int row : {0, 479}) farColour += p->at(col, row) == 3;
    int nearColour = 0;
    for (int col : {319, 320})
      for (int row : {239, 240}) nearColour += p->at(col, row) == 3;
    EXPECT_EQ(c.irev == 1 ? nearColour : farColour, 4);
  }
}

TEST(Renderers, LastColumnAndRowOfTheGridAreNeverShown) {
  for (int16_t irev : std::initializer_list<int16_t>{0, 1}) {
    Bench t;
    Engine& e = t.engine;
    fillPattern(e);
    e.params().irev = irev;
    e.draw().dir = 1;
    for (int n = 1; n <= 6; ++n) {
      const auto before = paint(e, n);
      for (int y = 0; y <= 240; ++y) e.grid().at(320, y) = static_cast<int16_t>(y % 16);
      for (int x = 0; x <= 320; ++x) e.grid().at(x, 240) = static_cast<int16_t>(-(x % 16));
      const auto after = paint(e, n);
      EXPECT_TRUE(before->pixels == after->pixels) << n;
      fillPattern(e);
    }
  }
}

TEST(Renderers, UniformListGivesAUniformScreen) {
  Bench t;
  Engine& e = t.engine;
  fillPattern(e);
  e.colours().entry.fill(9);
  e.draw().dir = -1;
  const auto p = paint(e, 6);
  for (int16_t v : p->pixels) ASSERT_EQ(v, 9);
}

// ---- order of the points --------------------------------------------------

std::vector<Point> firstPoints(Engine& e, int n, size_t count) {
  RecordingSink sink;
  e.renderInto(n, sink);
  sink.points.resize(std::min(count, sink.points.size()));
  return sink.points;
}

// Colours from the identity list: cell (k, m) holds (k + 3 m) mod 16.
void fillIdentity(Engine& e) {
  for (int x = 0; x < e.grid().columns(); ++x)
    for (int y = 0; y < e.grid().rows(); ++y) e.grid().at(x, y) = static_cast<int16_t>((x + 3 * y) % 16);
  for (size_t k = 0; k < 16; ++k) e.colours().entry[k] = static_cast<int16_t>(k);
}

int16_t cellColour(int k, int m) { return static_cast<int16_t>((k + 3 * m) % 16); }

// The four mirror points of quarter position (k, m), in the order given.
enum Corner { UR, LR, LL, UL };
std::vector<Point> points(int k, int m, std::initializer_list<Corner> order) {
  std::vector<Point> out;
  const int16_t c = cellColour(k, m);
  for (Corner q : order) {
    switch (q) {
      case UR: out.push_back({1.0L + k, 1.0L + m, c}); break;
      case LR: out.push_back({1.0L + k, -1.0L * m, c}); break;
      case LL: out.push_back({-1.0L * k, -1.0L * m, c}); break;
      case UL: out.push_back({-1.0L * k, 1.0L + m, c}); break;
    }
  }
  return out;
}

void append(std::vector<Point>& to, const std::vector<Point>& more) { to.insert(to.end(), more.begin(), more.end()); }

// Quarter positions, each with its mirror points in the order painted.
struct Step {
  int k, m;
  std::initializer_list<Corner> order;
};
std::vector<Point> steps(std::initializer_list<Step> list) {
  std::vector<Point> out;
  for (const Step& s : list) append(out, points(s.k, s.m, s.order));
  return out;
}

// Renderer 6 first paints the centre lines, row 0 then column 0.
std::vector<Point> centreLinesThen(std::initializer_list<Step> list) {
  std::vector<Point> out;
  for (int k = 0; k <= 319; ++k) append(out, points(k, 0, {UR, LR, LL, UL}));
  for (int m = 0; m <= 239; ++m) append(out, points(0, m, {UR, LR, LL, UL}));
  append(out, steps(list));
  return out;
}

// The first points each renderer paints, in each sweep direction.
TEST(RendererOrder, FirstPointsOfEachRenderer) {
  const struct {
    const char* what;
    int renderer, dir;
    std::vector<Point> first;
  } cases[] = {
      {"1: columns from the centre", 1, 1, steps({{0, 0, {UR, LR, LL, UL}}, {0, 1, {UR, LR, LL, UL}}})},
      // the outer loop starts at column 319, the inner still at row 0
      {"1 backward", 1, -1, steps({{319, 0, {UR, LR, LL, UL}}, {319, 1, {UR, LR, LL, UL}}})},
      {"2: rows from the centre", 2, 1, steps({{0, 0, {UR, LR, LL, UL}}, {1, 0, {UR, LR, LL, UL}}})},
      {"3: two columns wiping", 3, 1,
       steps({{0, 0, {UR, LR}}, {319, 0, {UL, LL}}, {0, 1, {UR, LR}}, {319, 1, {UL, LL}}})},
      {"4 backward: two rows wiping", 4, -1, steps({{0, 239, {UR, UL}}, {0, 0, {LR, LL}}, {1, 239, {UR, UL}}})},
      // n = 0, r = 0: the row part, then the column part; n = 1, r = 1;
      // n = 2, r = 2 (1.5 rounds to even)
      {"5: a growing rectangle", 5, 1,
       steps({{0, 0, {UR, UL, LR, LL}},
              {0, 0, {UR, LR, UL, LL}},
              {0, 1, {UR, UL, LR, LL}},
              {1, 1, {UR, UL, LR, LL}},
              {1, 0, {UR, LR, UL, LL}},
              {1, 1, {UR, LR, UL, LL}},
              {0, 2, {UR, UL, LR, LL}}})},
      {"6: the centre lines first, then n = 1, r = 1", 6, 1, centreLinesThen({{1, 1, {UR, LR, LL, UL}}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bench t;
    Engine& e = t.engine;
    fillIdentity(e);
    e.draw().dir = static_cast<int16_t>(c.dir);
    EXPECT_EQ(firstPoints(e, c.renderer, c.first.size()), c.first);
  }
}

TEST(RendererOrder, DiagonalRowRoundsHalvesToEven) {
  // r = round(240 n / 320): 0, 1, 2, 2, 3, 4, 4, 5, 6, 7, 8, 8 and 239 for 319.
  // Renderer 6 starts each column n with position (n, r).
  Bench t;
  Engine& e = t.engine;
  fillIdentity(e);
  e.draw().dir = 1;
  RecordingSink sink;
  e.renderInto(6, sink);
  std::vector<int> rows;
  int expectNext = 0;  // index of the first point of column n
  for (int n = 0; n <= 319; ++n) {
    const Point& p = sink.points[static_cast<size_t>(expectNext)];
    ASSERT_EQ(p.x, 1.0L + n);
    const int r = static_cast<int>(p.y) - 1;
    rows.push_back(r);
    expectNext += 4 * ((319 - n + 1) + (239 - r + 1));
  }
  EXPECT_EQ(std::vector<int>(rows.begin(), rows.begin() + 12), (std::vector<int>{0, 1, 2, 2, 3, 4, 4, 5, 6, 7, 8, 8}));
  EXPECT_EQ(rows.back(), 239);
  EXPECT_EQ(static_cast<size_t>(expectNext), sink.points.size());
}

TEST(RendererOrder, RendOutsideOneToSixDrawsNothing) {
  struct Case {
    float rend;
    int number;
  };
  const Case cases[] = {{1, 1},    {6, 6},    {3.4f, 3},
                        {6.5f, 6}, {0.5f, 0}, {0, 0},
                        {7, 0},    {-1, 0},   {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const auto& c : cases) {
    Bench t;
    t.engine.draw().rend = c.rend;
    EXPECT_EQ(t.engine.rendererNumber(), c.number) << c.rend;
  }
  Bench t;
  RecordingSink sink;
  for (int n : {0, 7, -3}) t.engine.renderInto(n, sink);
  EXPECT_TRUE(sink.points.empty());
}

// ---- colours ---------------------------------------------------------------

// A negative value takes the entry of the value kl above it, so a picture
// shows only the entries 0..kl - 1 that its record holds.
TEST(CellColours, NegativeValuesTakeTheEntryKlAbove) {
  for (int16_t kl : std::initializer_list<int16_t>{1, 2, 5, 9, 15, 16}) {
    SCOPED_TRACE(kl);
    Bench t;
    Engine& e = t.engine;
    e.params().kl = kl;
    for (size_t k = 0; k < 16; ++k) e.colours().entry[k] = static_cast<int16_t>(100 + k);
    for (int v = -(kl - 1); v < kl; ++v) {
      const int index = v < 0 ? v + kl : v;
      ASSERT_LT(index, kl);
      EXPECT_EQ(e.colourOf(static_cast<int16_t>(v)), 100 + index) << v;
    }
  }
  Bench t;
  Engine& e = t.engine;
  e.params().kl = 5;
  for (size_t k = 0; k < 16; ++k) e.colours().entry[k] = static_cast<int16_t>(100 + k);
  EXPECT_EQ(e.colourOf(-1), 104);
  EXPECT_EQ(e.colourOf(-4), 101);
  // Entries from kl on do not show: changing them changes no colour.
  for (size_t k = 5; k < 16; ++k) e.colours().entry[k] = 0;
  for (int v = -4; v <= 4; ++v) EXPECT_EQ(e.colourOf(static_cast<int16_t>(v)), 100 + (v < 0 ? v + 5 : v)) << v;
  // Values a hand-edited record can bring (kl 0, -3, 40) stay inside the list.
  for (int16_t kl : std::initializer_list<int16_t>{0, -3, 40}) {
    e.params().kl = kl;
    for (int v = -32768; v <= 32767; v += 7) {
      const int16_t c = e.colourOf(static_cast<int16_t>(v));
      ASSERT_TRUE(c == 0 || (c >= 100 && c <= 104)) << kl << " " << v;
    }
  }
}

// ---- extents of the classic program ----------------------------------------

TEST(RenderExtents, EveryQuarterPositionIsPaintedAndNoCellIsReadOutside) {
  // Wide extents make round(vPix * n / hPix) reach one row beyond the
  // quarter, and fractional ones make the mirrored index round to -1.
  // When vPix exceeds hPix the diagonal of renderers 5 and 6 steps over
  // rows, so those two leave some positions unpainted; only the reads are
  // checked for them then.
  for (Extents x : {Extents{640, 100}, Extents{100.5f, 100}, Extents{250.5f, 343}, Extents{100, 480}}) {
    Bench t(x);
    Engine& e = t.engine;
    fillIdentity(e);
    const int lastK = static_cast<int>(std::nearbyint(x.hPix - 1));
    const int lastM = static_cast<int>(std::nearbyint(x.vPix - 1));
    for (int16_t irev : std::initializer_list<int16_t>{0, 1}) {
      e.params().irev = irev;
      for (int n = 1; n <= 6; ++n) {
        RecordingSink sink;
        e.renderInto(n, sink);
        std::set<std::pair<long, long>> upperRight;
        for (const Point& p : sink.points)
          if (p.x >= 1 && p.y >= 1) upperRight.insert({static_cast<long>(p.x) - 1, static_cast<long>(p.y) - 1});
        if (n >= 5 && x.vPix > x.hPix) continue;
        for (int k = 0; k <= lastK; ++k)
          for (int m = 0; m <= lastM; ++m)
            ASSERT_TRUE(upperRight.count({k, m}))
                << x.hPix << "x" << x.vPix << " renderer " << n << " at " << k << "," << m;
      }
    }
  }
}

// ---- on the screen of the headless backend -------------------------------

struct ScreenBench {
  HeadlessPlatform platform;
  Services svc{platform};
  Engine engine{svc.num, svc.rng};
  ScreenBench() {
    platform.setSecondsPerPicture(0);
    svc.screen.setGraphicsMode();
    svc.screen.setWorldWindow(-319, -239, 320, 240);
  }
};

TEST(ScreenRenderers, FramebufferMatchesTheWorldMappingForEveryRenderer) {
  for (int16_t irev : std::initializer_list<int16_t>{0, 1}) {
    ScreenBench s;
    fillPattern(s.engine);
    s.engine.params().irev = irev;
    s.engine.draw().dir = 1;
    const auto expected = paint(s.engine, 1);
    for (int n = 1; n <= 6; ++n) {
      for (int16_t dir : std::initializer_list<int16_t>{1, -1}) {
        s.svc.screen.clearScreen();
        s.engine.draw().dir = dir;
        s.engine.renderInto(n, s.svc.screen);
        s.svc.screen.flushPoints();
        const Framebuffer& fb = s.svc.screen.framebuffer();
        bool same = true;
        for (size_t k = 0; k < 640 * 480; ++k) same = same && fb[k] == (expected->pixels[k] & 15);
        EXPECT_TRUE(same) << "renderer " << n << " dir " << dir << " irev " << irev;
      }
    }
  }
}

TEST(ScreenRenderers, OriginCellLandsAtTheCentreOrInTheCorners) {
  for (int16_t irev : std::initializer_list<int16_t>{0, 1}) {
    ScreenBench s;
    Engine& e = s.engine;
    e.grid().fill(1);
    e.grid().at(0, 0) = 2;
    for (size_t k = 0; k < 16; ++k) e.colours().entry[k] = static_cast<int16_t>(k);
    e.params().irev = irev;
    e.draw().dir = 1;
    e.draw().rend = 5;
    e.renderInto(e.rendererNumber(), s.svc.screen);
    s.svc.screen.flushPoints();
    const Framebuffer& fb = s.svc.screen.framebuffer();
    const std::pair<int, int> where[2][4] = {{{320, 239}, {320, 240}, {319, 240}, {319, 239}},
                                             {{639, 0}, {639, 479}, {0, 479}, {0, 0}}};
    for (auto [col, row] : where[irev]) EXPECT_EQ(fb[static_cast<size_t>(row * 640 + col)], 2) << col << "," << row;
    int twos = 0;
    for (uint8_t v : fb) twos += v == 2;
    EXPECT_EQ(twos, 4);
  }
}

}  // namespace
}  // namespace mv
