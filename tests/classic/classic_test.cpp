// The classic program after its size dialog: where the picture lands on
// the screen, the pause after every picture, and its parameter file without
// header lines.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/classic/classic_session.h"
#include "tests/support/carpet_checks.h"

namespace mv {
namespace {

using testing::blackOutside;
using testing::ClassicSession;
using testing::Note;
using testing::reachesEdges;
using testing::readBytes;
using testing::recordLine;
using testing::rowShowing;
using testing::ScreenImage;
using testing::screenText;
using testing::showsText;
using testing::symmetric;
using testing::tune;
using testing::tunes;
using testing::writeBytes;

int nearest(double v) { return static_cast<int>(std::nearbyint(v)); }

// Pixels that differ between two screens: how many, and the first one.
std::string differences(const Framebuffer& got, const Framebuffer& want) {
  int count = 0;
  std::string first;
  for (size_t k = 0; k < got.size(); ++k) {
    if (got[k] == want[k]) continue;
    if (count++ == 0) {
      first = " first at column " + std::to_string(k % ScreenWidth) + ", row " + std::to_string(k / ScreenWidth) +
              ": " + std::to_string(got[k]) + " instead of " + std::to_string(want[k]);
    }
  }
  return count == 0 ? "" : std::to_string(count) + " pixels differ;" + first;
}

// ---- the extents in the formulas ------------------------------------------

TEST(ClassicFormulas, ExtentsStandWhereTheCurrentProgramHas320And240) {
  // Cells of a 500 x 440 quarter; each value differs from the one that
  // 320 x 240 gives (noted after the case).
  struct Case {
    const char* what;
    ParameterSet p;
    int16_t i, j;
    int16_t cell;  // the stored value after the epilogue
    float modl;    // the modulus of the cell
  };
  // clang-format off
  const Case cases[] = {
      {"family 2, value row 0: (i b + vPix) / (j c + hPix)",
       {.fig = 2, .fig2 = 0, .fr = 1, .imdl = 0, .b = 0.5f, .c = 0.5f, .kl = 15}, 3, 4, 4, 15},  // 3
      {"family 2, radius row 5: j mod (vPix c), i mod (hPix b)",
       {.fig = 2, .fig2 = 7, .fr = 5, .imdl = 0, .b = 0.5f, .c = 0.5f, .kl = 13}, 300, 200, 2, 13},  // 8
      {"family 4, row 2: corners (hPix, 0), (0, vPix), (hPix, vPix) and d3 / hPix",
       {.fig = 4, .fig2 = 2, .imdl = 0, .b = 0.25f, .c = 0.25f, .kl = 15}, 0, 0, 9, 15},  // 10
      {"modulus form 5: (vPix - j) and (hPix - i)",
       {.fig = 1, .fig2 = 0, .imdl = 5, .b = 1, .c = 1, .kl = 6}, 100, 0, 2, 666},  // 660
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultState faults;
    Numeric num(faults);
    Random rng;
    Engine e(num, rng, Extents{500, 440});
    e.params() = c.p;
    e.setCellIndex(c.i, c.j);
    e.cellRoutine();
    EXPECT_EQ(e.grid().at(c.i, c.j), c.cell);
    EXPECT_EQ(e.params().modl, c.modl);
    EXPECT_EQ(faults.pending(), 0);
  }
}

TEST(ClassicFormulas, MirroredStoreColumnRoundsHalvesToEven) {
  // isw = 1 stores column i at round(hPix - i): with 250.5 the value of
  // column 0 goes to 250 and that of column 250 to 0.
  FaultState faults;
  Numeric num(faults);
  Random rng;
  Engine e(num, rng, Extents{250.5f, 240});
  ASSERT_EQ(e.grid().columns(), 251);
  e.params() = {.fig = 2, .fig2 = 7, .fr = 1, .imdl = 0, .b = 0.5f, .c = 0.5f, .isw = 1, .kl = 13};
  e.grid().fill(77);
  for (int16_t i : std::initializer_list<int16_t>{0, 250}) {
    e.setCellIndex(i, 4);
    e.cellRoutine();
  }
  EXPECT_EQ(e.grid().at(250, 4), 4);       // r = 4 at i = 0
  EXPECT_EQ(e.grid().at(0, 4), 250 % 13);  // r = 250.03..., rounded 250
  EXPECT_EQ(e.grid().at(125, 4), 77);
}

TEST(ClassicFormulas, DiagonalRenderersFollowTheSlopeOfTheExtents) {
  // Renderer 5 paints, for each column n, the row part (k, r) for k = 0..n
  // and then the column part (n, m) for m = 0..r, with r = round(vPix n / hPix);
  // the first point of each step is the upper right one of (0, r).
  struct Sink {
    std::vector<std::pair<Real, Real>> points;
    void setPoint(Real x, Real y, int16_t) { points.emplace_back(x, y); }
  };
  for (Extents x : {Extents{500, 440}, Extents{640, 240}, Extents{250.5f, 343}}) {
    SCOPED_TRACE(std::to_string(x.hPix) + " x " + std::to_string(x.vPix));
    FaultState faults;
    Numeric num(faults);
    Random rng;
    Engine e(num, rng, x);
    e.draw().dir = 1;
    Sink sink;
    e.renderInto(5, sink);
    size_t at = 0;
    const int lastK = nearest(x.hPix - 1.0);
    for (int n = 0; n <= lastK; ++n) {
      const int r = nearest(static_cast<double>(Real(x.vPix) * n / Real(x.hPix)));
      ASSERT_LT(at, sink.points.size());
      ASSERT_EQ(sink.points[at], std::make_pair(Real(1), Real(1 + r))) << "column " << n;
      at += 4 * static_cast<size_t>(n + 1) + 4 * static_cast<size_t>(r + 1);
    }
    EXPECT_EQ(at, sink.points.size());
  }
}

// ---- screen placement ---------------------------------------------------

TEST(ClassicPlacement, QuarterPositionsLandWhereTheWindowPutsThem) {
  // Quarter position (k, m) lands on pixel columns winX + 1 + k and winX - k
  // and pixel rows 478 - winY - m and 479 - winY + m; nothing else is painted.
  struct Case {
    const char* horizontal;
    const char* vertical;
    float hPix, vPix, winX, winY;
  };
  // clang-format off
  const Case cases[] = {
      {"", "", 320, 240, 320, 240},
      {"640", "240", 640, 240, 639, 240},
      {"500", "440", 500, 440, 499, 439},
      {"250.5", "343", 250.5f, 343, 320, 342},
      {"100", "480", 100, 480, 320, 479},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hPix) + " x " + std::to_string(c.vPix));
    ClassicSession s;
    s.start(c.horizontal, c.vertical);
    EXPECT_EQ(s.classic.state.hPix, c.hPix);
    EXPECT_EQ(s.classic.state.vPix, c.vPix);
    EXPECT_EQ(s.classic.state.winX, c.winX);
    EXPECT_EQ(s.classic.state.winY, c.winY);

    Engine& e = s.engine();
    EXPECT_EQ(e.grid().columns(), nearest(c.hPix) + 1);
    EXPECT_EQ(e.grid().rows(), nearest(c.vPix) + 1);
    e.params() = {.fig = 1, .fig2 = 12, .imdl = 0, .b = 0.3f, .c = 0.4f, .kl = 15};
    e.draw().pictureMode = 1;
    e.draw().dir = 1;
    for (size_t k = 0; k < 16; ++k) e.colours().entry[k] = static_cast<int16_t>((7 * k + 3) % 16);
    ASSERT_EQ(e.gridPass(), PassResult::Drawable);

    const int lastK = nearest(c.hPix - 1.0);
    const int lastM = nearest(c.vPix - 1.0);
    const int winX = static_cast<int>(c.winX);
    const int winY = static_cast<int>(c.winY);
    for (int16_t irev : std::initializer_list<int16_t>{0, 1}) {
      e.params().irev = irev;
      Framebuffer want{};
      auto put = [&want](int column, int row, uint8_t colour) {
        if (column >= 0 && column < ScreenWidth && row >= 0 && row < ScreenHeight)
          want[static_cast<size_t>(row * ScreenWidth + column)] = colour;
      };
      for (int k = 0; k <= lastK; ++k) {
        for (int m = 0; m <= lastM; ++m) {
          const int column = irev ? nearest(c.hPix - 1.0 - k) : k;
          const int row = irev ? nearest(c.vPix - 1.0 - m) : m;
          const uint8_t colour = static_cast<uint8_t>(e.colourOf(e.grid().at(column, row)) & 15);
          put(winX + 1 + k, 478 - winY - m, colour);
          put(winX + 1 + k, 479 - winY + m, colour);
          put(winX - k, 479 - winY + m, colour);
          put(winX - k, 478 - winY - m, colour);
        }
      }
      for (int n : {1, 3}) {
        // Renderer 3 paints the left half from the mirrored column
        // round((hPix - 1) - n); with a fractional hPix that rounding meets
        // halves, and every other left column is met twice and its
        // neighbour never.
        if (n == 3 && c.hPix != std::floor(c.hPix)) continue;
        s.svc.screen.clearScreen();
        e.renderInto(n, s.svc.screen);
        EXPECT_EQ(differences(s.svc.screen.framebuffer(), want), "") << "renderer " << n << ", irev " << irev;
      }
    }
  }
}

TEST(ClassicPlacement, WideExtentShowsOnlyTheLeftHalf) {
  // 640 x 240: the window is (-639, -240)-(0, 239); the left half fills the
  // screen from column 0 to 639, the right half lies beyond the right edge.
  ClassicSession s;
  s.start("640", "240");
  s.untilShown();
  const Engine& e = s.engine();
  const Framebuffer& fb = s.svc.screen.framebuffer();
  auto at = [&fb](int column, int row) { return fb[static_cast<size_t>(row * ScreenWidth + column)]; };
  const bool turned = e.params().irev == 1;
  int wrong = 0;
  for (int k = 0; k <= 639; ++k) {
    for (int m = 0; m <= 239; ++m) {
      const int16_t v = turned ? e.grid().at(639 - k, 239 - m) : e.grid().at(k, m);
      const uint8_t colour = static_cast<uint8_t>(e.colourOf(v) & 15);
      if (at(639 - k, 239 + m) != colour) ++wrong;              // lower left
      if (m <= 238 && at(639 - k, 238 - m) != colour) ++wrong;  // upper left
    }
  }
  EXPECT_EQ(wrong, 0);
  for (int column = 0; column < ScreenWidth; ++column) ASSERT_EQ(at(column, 479), 0) << column;
}

// The size dialog's answers, through the whole start-up, give the painted
// area of the placement rule: the finished picture fills it, mirrored, and
// everything else stays black.
TEST(ClassicPictures, SizeDialogGivesThePaintedAreaOfThePlacementRule) {
  struct Rect {
    int x, y, w, h;
  };
  const struct {
    const char* horizontal;  // typed at the prompts; empty: ENTER alone
    const char* vertical;
    Rect painted;    // every pixel the renderers reach on the screen
    Rect symmetric;  // the part of it whose mirror images are on the screen too
  } cases[] = {
      // 200 x 150: columns 121..520 and rows 89..388, mirrored about the
      // lines between 320 and 321 and between 238 and 239.
      {"200", "150", {121, 89, 400, 300}, {121, 89, 400, 300}},
      // ENTER twice: 320 x 240, one pixel right of and one up from the
      // current program's picture; column 0 and row 479 stay black, and
      // the mirror images of column 1 and row 478 lie off the screen.
      {"", "", {1, 0, 639, 479}, {2, 0, 638, 478}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.horizontal) + " x " + c.vertical);
    ClassicSession s;
    s.start(c.horizontal, c.vertical);
    const Rect p = c.painted, m = c.symmetric;
    const ScreenImage picture{s.svc.screen.framebuffer()};
    for (int attempt = 0; attempt < 3; ++attempt) {
      s.untilShown();
      if (reachesEdges(picture, p.x, p.y, p.w, p.h)) break;
    }
    EXPECT_TRUE(blackOutside(picture, p.x, p.y, p.w, p.h));
    EXPECT_TRUE(symmetric(picture, m.x, m.y, m.w, m.h));
    EXPECT_TRUE(reachesEdges(picture, p.x, p.y, p.w, p.h));
  }
}

TEST(ClassicPictures, DefaultSizeShowsTheCurrentProgramsPictureOnePixelRightAndUp) {
  ClassicSession s;
  s.start();  // ENTER on both prompts
  EXPECT_EQ(s.classic.state.hPix, 320);
  EXPECT_EQ(s.classic.state.vPix, 240);

  // The current program's window and grid, fed the classic's parameters.
  HeadlessPlatform platform;
  platform.setSecondsPerPicture(0);
  Services svc(platform);
  svc.screen.setGraphicsMode();
  svc.screen.setWorldWindow(-319, -239, 320, 240);
  Engine current(svc.num, svc.rng);

  for (int picture = 1; picture <= 3; ++picture) {
    SCOPED_TRACE(picture);
    s.untilShown();
    const Engine& e = s.engine();
    current.params() = e.params();
    current.draw() = e.draw();
    current.colours() = e.colours();
    ASSERT_EQ(current.gridPass(), PassResult::Drawable);
    current.resetRange();
    bool sameGrid = true;
    for (int x = 0; x <= 320; ++x)
      for (int y = 0; y <= 240; ++y) sameGrid = sameGrid && e.grid().at(x, y) == current.grid().at(x, y);
    EXPECT_TRUE(sameGrid);
    current.renderInto(current.rendererNumber(), svc.screen);

    Framebuffer shifted{};
    const Framebuffer& theirs = svc.screen.framebuffer();
    for (int row = 0; row < ScreenHeight - 1; ++row)
      for (int column = 1; column < ScreenWidth; ++column)
        shifted[static_cast<size_t>(row * ScreenWidth + column)] =
            theirs[static_cast<size_t>((row + 1) * ScreenWidth + column - 1)];
    // Column 0 and row 479 stay black.
    EXPECT_EQ(differences(s.svc.screen.framebuffer(), shifted), "");
  }
}

// ---- the picture cycle ----------------------------------------------------

TEST(ClassicCycle, PauseOfThreeSecondsAfterEveryPicture) {
  ClassicSession s;
  s.start();
  s.untilShown();

  // Without a key: the picture, then 55 clock ticks.
  double before = s.now();
  s.untilShown();
  double took = s.now() - before;
  EXPECT_GT(took, 54 * ClockTickSeconds);
  EXPECT_LT(took, 55 * ClockTickSeconds + 0.3);

  // A key during the pause ends it early and waits for the next picture.
  before = s.now();
  s.platform.keyAt(before + 1, "b");
  size_t mark = s.platform.toneMark();
  s.untilShown();
  EXPECT_NEAR(s.now(), before + 1, 2 * ClockTickSeconds);
  EXPECT_EQ(s.program.state().growb, 0);
  EXPECT_EQ(s.svc.keyboard.waitingKeys(), 1u);
  s.untilShown();
  EXPECT_EQ(s.program.state().growb, 1);
  EXPECT_EQ(s.platform.notesSince(mark), tune("o3l24c"));
}

TEST(ClassicCycle, FaultingPictureStopsAtTheCellAndIsDiscarded) {
  // Modulus form 5 grows past 32767 near column 320, row 0, and variant 3
  // scales by it: a cell there overflows. The pass stops right after it.
  ClassicSession s;
  writeBytes(s.program.file().path, recordLine(1, 1) + recordLine(2, 2) +
                                        "  3   1   3   0   5 .99999 .99999 47.2500 0.26180     7     0   0  15     "
                                        "0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 \r\n");
  s.start();
  s.untilShown();
  size_t mark = s.platform.toneMark();
  EXPECT_EQ(s.recallPass("3"), PassOutcome::Faulted);
  const Engine& e = s.engine();
  EXPECT_FALSE(e.i() == 320 && e.j() == 240) << e.i() << ", " << e.j();
  EXPECT_EQ(s.svc.faults.pending(), 0);
  EXPECT_EQ(s.platform.notesSince(mark), tunes({"beep", "o1l12c"}));
  // The program goes on: recall stays on, the next free draw is shown.
  EXPECT_EQ(s.program.state().recall, 1);
  s.program.state().recall = 0;
  s.untilShown();
}

// ---- the parameter file ------------------------------------------------------

TEST(ClassicFile, FirstTwoRecordsOfAFileWithoutHeaderAreNeverRecalled) {
  ClassicSession s;
  writeBytes(s.program.file().path, recordLine(1, 1) + recordLine(2, 2) + recordLine(3, 3));
  s.start();
  s.untilShown();
  for (const char* typed : {"1", "2"}) {
    SCOPED_TRACE(typed);
    size_t mark = s.platform.toneMark();
    EXPECT_EQ(s.recallPass(typed), PassOutcome::Shown);
    EXPECT_EQ(s.program.state().recall, 0);
    EXPECT_EQ(s.platform.notesSince(mark), tunes({"beep", "o1l12c"}));
    EXPECT_EQ(s.engine().params().fig, 3);  // the last record of the file
  }
  s.recallPass("3");
  EXPECT_EQ(s.program.state().recall, 1);
  EXPECT_EQ(s.engine().params().fig, 3);

  // The slideshow finds no record 1 and ends at once.
  s.program.state().recall = 0;
  s.program.state().slideshow = 1;
  size_t mark = s.platform.toneMark();
  s.program.picturePass();
  EXPECT_EQ(s.program.state().slideshow, 0);
  EXPECT_EQ(s.platform.notesSince(mark), tune("o1l12gc"));
}

TEST(ClassicFile, RecallEndsAfterOneSecondWithoutKeyOrClearing) {
  // Small extents leave the dialog's left columns visible under the picture.
  ClassicSession s;
  writeBytes(s.program.file().path, recordLine(1, 1) + recordLine(2, 2) + recordLine(3, 3));
  s.start("100", "100");
  s.untilShown();

  size_t shot = s.platform.shots.size();
  double before = s.now();
  // "b" ends the closing wait, stays in the buffer and is taken after the
  // recalled picture.
  EXPECT_EQ(s.recallPass("3", "b"), PassOutcome::Shown);
  EXPECT_EQ(s.program.state().growb, 1);
  EXPECT_LT(s.now() - before, 2.5 + 2 * ClockTickSeconds + 55 * ClockTickSeconds + 0.5);

  // shots: the first wait, the line input, the closing wait, the pause.
  ASSERT_EQ(s.platform.shots.size(), shot + 4);
  const Framebuffer& closing = s.platform.shots[shot + 2].screen;
  EXPECT_NE(rowShowing(closing, "  3   3  57   8  41 .31234 .06789     7     2   ", 7), 0) << screenText(closing);
  EXPECT_EQ(rowShowing(closing, dutchTexts().recall.keyPrompt, 3), 0);
  const Framebuffer& after = s.svc.screen.framebuffer();
  EXPECT_TRUE(showsText(after, 7, 1, dutchTexts().recall.title, 11)) << screenText(after);

  // Without a key the closing wait lasts 18 clock ticks.
  shot = s.platform.shots.size();
  s.recallPass("3");
  ASSERT_EQ(s.platform.shots.size(), shot + 4);
  const auto& returns = s.platform.returns();
  uint64_t lineInput = 0, closed = 0;
  for (const auto& r : returns) {
    if (r.call == ServiceCall::ReadNumberLine) lineInput = r.musicTicks;
  }
  for (const auto& r : returns) {
    if (r.call == ServiceCall::WaitForKey && r.musicTicks > lineInput) {
      closed = r.musicTicks;
      break;
    }
  }
  EXPECT_NEAR(static_cast<double>(closed - lineInput), 18.0 * MusicTicksPerClockTick, MusicTicksPerClockTick);
}

TEST(ClassicFile, NotFoundLineHasATwoDigitField) {
  struct Case {
    const char* typed;
    const char* line;
  };
  const Case cases[] = {
      {"7", "         geen record nr  7...        "},
      {"99", "         geen record nr 99...        "},
      {"100", "         geen record nr %100...        "},
      {"-5", "         geen record nr -5...        "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ClassicSession s;
    writeBytes(s.program.file().path, recordLine(1, 1) + recordLine(2, 2) + recordLine(3, 3));
    s.start();
    s.untilShown();
    size_t shot = s.platform.shots.size();
    s.recallPass(c.typed);
    ASSERT_GE(s.platform.shots.size(), shot + 3);
    const Framebuffer& closing = s.platform.shots[shot + 2].screen;
    EXPECT_NE(rowShowing(closing, c.line, 7), 0) << screenText(closing);
  }
}

TEST(ClassicFile, MissingOrShortFileReadsAsOneWithoutRecords) {
  // Nothing saved yet, then a file with one record: neither has the two
  // lines the readers skip, and neither ends the program.
  ClassicSession s;
  s.start();
  s.untilShown();
  for (int saved = 0; saved <= 1; ++saved) {
    SCOPED_TRACE(saved);
    size_t mark = s.platform.toneMark();
    size_t shot = s.platform.shots.size();
    EXPECT_EQ(s.recallPass("1"), PassOutcome::Shown);
    EXPECT_EQ(s.program.state().recall, 0);
    EXPECT_EQ(s.platform.notesSince(mark), tunes({"beep", "o1l12c"}));
    EXPECT_NE(rowShowing(s.platform.shots[shot + 2].screen, "         geen record nr  1...        ", 7), 0);

    s.program.state().slideshow = 1;
    mark = s.platform.toneMark();
    EXPECT_EQ(s.program.picturePass(), PassOutcome::Shown);
    EXPECT_EQ(s.program.state().slideshow, 0);
    EXPECT_EQ(s.platform.notesSince(mark), tune("o1l12gc"));
    EXPECT_FALSE(s.svc.file.isOpen());

    if (saved == 0) {
      EXPECT_FALSE(std::filesystem::exists(s.program.file().path));
      s.svc.keyboard.keyPressed(keys::Enter);
      s.untilShown();
      EXPECT_EQ(s.program.state().nr, 1);
    }
  }
  const std::string bytes = readBytes(s.program.file().path);
  EXPECT_EQ(bytes.substr(0, 4), "  1 ");
  EXPECT_EQ(bytes.find("\r\n"), bytes.size() - 2);
}

}  // namespace
}  // namespace mv
