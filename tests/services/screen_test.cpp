// Screen: world window, point primitive, colours, clearing, pacing, and
// the text it tells the platform of.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "pixels/palette.h"
#include "services/platform/common/text_mirror.h"
#include "services/platform/headless/headless.h"
#include "services/services.h"

namespace mv {
namespace {

class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest() {
    hp.setSecondsPerPicture(0);
    svc.screen.setGraphicsMode();
  }
  int countLit() const {
    int n = 0;
    for (uint8_t v : svc.screen.framebuffer()) n += v != 0;
    return n;
  }
  uint8_t at(int column, int row) const {
    return svc.screen.framebuffer()[static_cast<size_t>(row) * ScreenWidth + static_cast<size_t>(column)];
  }
  HeadlessPlatform hp;
  Services svc{hp};
};

struct WorldCase {
  Real x, y;
  int column, row;  // -1: not drawn
};

TEST_F(ScreenTest, WorldToPixelWithTheProgramsWindow) {
  // clang-format off
  const WorldCase cases[] = {
      {320, 0, 639, 240},  {321, 0, -1, -1},     {-319, 0, 0, 240},   {-320, 0, -1, -1},
      {0, 240, 319, 0},    {0, 241, -1, -1},     {0, -240, -1, -1},   {0, -239, 319, 479},
      {1, 1, 320, 239},    {0, 0, 319, 240},     {0.5L, 0, 320, 240}, {1.5L, 0, 320, 240},
      {-319, 240, 0, 0},   {320, -239, 639, 479}, {320.5L, 0, -1, -1}, {-319.5L, 0, 0, 240},
      {0, 239.5L, 319, 0},     // row 0.5 goes to the even 0
      {0, -239.5L, -1, -1},    // row 479.5 goes to the even 480
  };
  // clang-format on
  svc.screen.setWorldWindow(-319, -239, 320, 240);
  for (const WorldCase& c : cases) {
    svc.screen.clearScreen();
    svc.screen.setPoint(c.x, c.y, 9);
    SCOPED_TRACE(testing::Message() << "world (" << static_cast<double>(c.x) << ", " << static_cast<double>(c.y)
                                    << ")");
    if (c.column < 0) {
      EXPECT_EQ(countLit(), 0);
    } else {
      EXPECT_EQ(countLit(), 1);
      EXPECT_EQ(at(c.column, c.row), 9);
    }
  }
}

TEST_F(ScreenTest, CornerOrderDoesNotMatter) {
  const float corners[][4] = {
      {-319, -239, 320, 240}, {320, 240, -319, -239}, {-319, 240, 320, -239}, {320, -239, -319, 240}};
  for (const auto& k : corners) {
    svc.screen.clearScreen();
    svc.screen.setWorldWindow(k[0], k[1], k[2], k[3]);
    svc.screen.setPoint(-319, 240, 1);  // top left
    svc.screen.setPoint(320, -239, 2);  // bottom right
    EXPECT_EQ(at(0, 0), 1);
    EXPECT_EQ(at(639, 479), 2);
    EXPECT_EQ(countLit(), 2);
  }
}

TEST_F(ScreenTest, EqualCornersAreError5) {
  const float corners[][4] = {{1, 0, 1, 5}, {0, 2, 5, 2}, {3, 3, 3, 3}};
  for (const auto& k : corners) {
    try {
      svc.screen.setWorldWindow(k[0], k[1], k[2], k[3]);
      ADD_FAILURE() << "no error";
    } catch (const ErrorReport& e) {
      EXPECT_EQ(e.number, 5);
      EXPECT_EQ(e.place, place::SetWorldWindow);
    }
  }
}

TEST_F(ScreenTest, ScaleFactorsAreSingles) {
  // 639 / 3 = 213 exactly; 479 / 7 = 68.428... rounded to a single.
  svc.screen.setWorldWindow(0, 0, 3, 7);
  svc.screen.setPoint(1, 0, 4);
  EXPECT_EQ(at(213, 479), 4);
  const float sy = static_cast<float>(479.0L / 7.0L);
  const long row = std::lrint(479 - 6.0L * sy);
  svc.screen.setPoint(0, 6, 5);
  EXPECT_EQ(at(0, static_cast<int>(row)), 5);
}

TEST_F(ScreenTest, WithoutWindowWorldIsPixel) {
  svc.screen.setPoint(0, 0, 3);
  svc.screen.setPoint(639, 479, 4);
  svc.screen.setPoint(2.5L, 0, 5);  // to the even 2
  svc.screen.setPoint(640, 0, 6);   // off
  svc.screen.setPoint(-1, 0, 6);    // off
  svc.screen.setPoint(0, 480, 6);   // off
  EXPECT_EQ(at(0, 0), 3);
  EXPECT_EQ(at(639, 479), 4);
  EXPECT_EQ(at(2, 0), 5);
  EXPECT_EQ(countLit(), 3);
}

TEST_F(ScreenTest, ColourIsMaskedToFourBits) {
  const struct {
    int16_t given;
    uint8_t drawn;
  } cases[] = {{16, 0}, {-1, 15}, {27, 11}, {15, 15}, {-32768, 0}, {7, 7}};
  svc.screen.setWorldWindow(-319, -239, 320, 240);
  for (const auto& c : cases) {
    svc.screen.setPoint(0, 0, 8);
    svc.screen.setPoint(0, 0, c.given);
    EXPECT_EQ(at(319, 240), c.drawn) << "colour " << c.given;
  }
}

TEST_F(ScreenTest, NotANumberIsNotDrawn) {
  svc.screen.setWorldWindow(-319, -239, 320, 240);
  svc.screen.setPoint(std::nanl(""), 0, 5);
  svc.screen.setPoint(0, std::numeric_limits<Real>::infinity(), 5);
  EXPECT_EQ(countLit(), 0);
}

TEST_F(ScreenTest, ClearScreenRemovesTextAndHomesTheCursor) {
  svc.screen.setCursor(10, 20);
  svc.screen.writeText("Hello");
  svc.screen.setPoint(5, 5, 3);
  ASSERT_GT(countLit(), 0);
  svc.screen.setTextColour(12);
  svc.screen.clearScreen();
  EXPECT_EQ(countLit(), 0);
  EXPECT_EQ(svc.screen.cursorRow(), 1);
  EXPECT_EQ(svc.screen.cursorColumn(), 1);
  EXPECT_EQ(svc.screen.textColour(), 12);
}

TEST_F(ScreenTest, GraphicsModeResetsEverything) {
  svc.screen.setWorldWindow(0, 0, 10, 10);
  svc.screen.setTextColour(3);
  svc.screen.setCursor(5, 5);
  svc.screen.setPoint(1, 1, 2);
  svc.screen.setGraphicsMode();
  EXPECT_EQ(countLit(), 0);
  EXPECT_EQ(svc.screen.textColour(), 15);
  EXPECT_EQ(svc.screen.cursorRow(), 1);
  EXPECT_EQ(svc.screen.cursorColumn(), 1);
  svc.screen.setPoint(1, 1, 2);  // the window is off again
  EXPECT_EQ(at(1, 1), 2);
  EXPECT_TRUE(hp.displayOpen());
}

TEST(ScreenDisplay, NoDisplayIsError5) {
  HeadlessPlatform hp;
  hp.setDisplayAvailable(false);
  Services svc(hp);
  try {
    svc.screen.setGraphicsMode();
    FAIL() << "no error";
  } catch (const ErrorReport& e) {
    EXPECT_EQ(e.number, 5);
    EXPECT_EQ(e.place, place::SetGraphicsMode);
  }
}

// The standard 16 colours by their rule rather than by their list: bits 2,
// 1 and 0 of the number give red, green and blue at 0xAA, bit 3 adds 0x55
// to all three, and colour 6 is brown (its green at 0x55); the packed form
// is 0xRRGGBB of the same colour, and only the low four bits count.
TEST(ScreenPalette, FollowsTheStandardColourRule) {
  for (int k = 0; k < 16; ++k) {
    SCOPED_TRACE(k);
    const auto level = [k](int bit) {
      return static_cast<uint8_t>(((k & bit) != 0 ? 0xAA : 0) + ((k & 8) != 0 ? 0x55 : 0));
    };
    const Rgb expected{level(4), k == 6 ? uint8_t{0x55} : level(2), level(1)};
    EXPECT_EQ(Palette[static_cast<size_t>(k)], expected);
    const uint32_t packed = (uint32_t{expected.r} << 16) | (uint32_t{expected.g} << 8) | expected.b;
    EXPECT_EQ(packedRgb(k), packed);
    EXPECT_EQ(packedRgb(k + 16), packed);
  }
}

// Drawing takes virtual time as in the paced window, and the platform sees
// the picture while it builds up.
TEST(ScreenPacing, PictureTakesTwoVirtualSecondsAndKeysArriveMeanwhile) {
  HeadlessPlatform hp(0.0);
  Services svc(hp);
  svc.screen.setGraphicsMode();
  svc.screen.setWorldWindow(-319, -239, 320, 240);
  hp.keyAt(1.0, "x");
  hp.keyAt(30.0, "y");  // keeps the run going
  size_t keysAtHalf = 0;
  int lit = 0;
  for (int i = 0; i < 640; ++i) {
    for (int j = 0; j < 480; ++j) svc.screen.setPoint(i - 319, 240 - j, 1);
    if (i == 319) {
      keysAtHalf = svc.keyboard.waitingKeys();
      lit = 0;
      for (uint8_t v : hp.framebuffer()) lit += v != 0;
    }
  }
  svc.screen.flushPoints();
  EXPECT_NEAR(hp.elapsedSeconds(), 2.0, 0.01);
  EXPECT_EQ(keysAtHalf, 0u);  // key at 1 s not yet, at 0.999 s of drawing
  EXPECT_EQ(svc.keyboard.waitingKeys(), 1u);
  EXPECT_GT(lit, 150000);  // the build-up is visible half way
  EXPECT_EQ(svc.keyboard.pollKey(), "x");
}

TEST(ScreenPacing, ClosingTheWindowEndsADrawing) {
  HeadlessPlatform hp(0.0);
  Services svc(hp);
  svc.screen.setGraphicsMode();
  hp.closeAt(0.5);
  int points = 0;
  EXPECT_THROW(
      {
        for (;;) {
          svc.screen.setPoint(1, 1, 1);
          ++points;
        }
      },
      ProgramExit);
  EXPECT_NEAR(points, PointsPerPicture / 4, 2048);
}

// A backend that keeps the screen's text as words (the web page's, for its
// live region): the rows it is told of are the rows the screen shows.
class TextPlatform : public HeadlessPlatform {
 public:
  void textWritten(int row, int column, std::string_view text) override { mirror.write(row, column, text); }
  void screenCleared() override { mirror.clear(); }
  void textScrolled() override { mirror.scroll(); }
  // The rows that hold text, as "row:text".
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    std::string all = mirror.text() + "\n";
    int row = 1;
    for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1, ++row) {
      if (end > at) out.push_back(std::to_string(row) + ":" + all.substr(at, end - at));
    }
    return out;
  }
  TextMirror mirror;
};

TEST(ScreenText, ThePlatformIsToldTheRowsAsTheScreenShowsThem) {
  using Rows = std::vector<std::string>;
  TextPlatform tp;
  tp.setSecondsPerPicture(0);
  Services svc{tp};
  Screen& screen = svc.screen;
  screen.setGraphicsMode();
  EXPECT_EQ(tp.rows(), Rows{});

  // Lines, a cursor placed, code page 437 letters, blanks at the end.
  screen.setCursor(3, 5);
  screen.writeLine("met \x82\x82n eenheid   ");
  screen.writeText("> ");
  screen.writeNumber(-12);
  EXPECT_EQ(tp.rows(), (Rows{"3:    met \xc3\xa9\xc3\xa9n eenheid", "4:> -12"}));

  // A text that does not fit goes to the next row whole; one longer than
  // a row goes on in the next.
  const std::string wide = std::string(78, '=') + "abcdef";
  screen.setCursor(6, 75);
  screen.writeText("too long");
  screen.setCursor(8, 3);
  screen.writeText(wide);
  EXPECT_EQ(tp.rows()[2], "7:too long");
  EXPECT_EQ(tp.rows()[3], "8:  " + wide.substr(0, 78));
  EXPECT_EQ(tp.rows()[4], "9:" + wide.substr(78));

  // The line input's backspace blanks a cell.
  screen.blankCell(4, 5);
  EXPECT_EQ(tp.rows()[1], "4:> -1");

  // From row 30 the text moves up.
  screen.clearScreen();
  EXPECT_EQ(tp.rows(), Rows{});
  screen.setCursor(29);
  screen.writeLine("first");
  screen.writeLine("second");
  screen.writeLine("third");
  EXPECT_EQ(tp.rows(), (Rows{"27:first", "28:second", "29:third"}));
  screen.setCursor(30, 3);
  screen.writeText(wide);
  EXPECT_EQ(tp.rows(), (Rows{"26:first", "27:second", "28:third", "29:  " + wide.substr(0, 78), "30:abcdef"}));

  EXPECT_TRUE(tp.mirror.takeChanged());
  EXPECT_FALSE(tp.mirror.takeChanged());
  screen.setCursor(30, 3);
  screen.writeText("c");  // the same letter again: nothing new to tell
  EXPECT_FALSE(tp.mirror.takeChanged());
}

}  // namespace
}  // namespace mv
