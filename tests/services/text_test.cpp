// Text grid: cursor, opaque glyph cells, wrapping, scrolling, plain numbers.
#include <gtest/gtest.h>

#include <string>

#include "services/font.h"
#include "services/platform/headless/headless.h"
#include "services/services.h"

namespace mv {
namespace {

class TextTest : public ::testing::Test {
 protected:
  TextTest() { svc.screen.setGraphicsMode(); }

  uint8_t at(int column, int row) const {
    return svc.screen.framebuffer()[static_cast<size_t>(row) * ScreenWidth + static_cast<size_t>(column)];
  }
  // The cell shows `code` in `colour` on colour 0, pixel for pixel.
  bool cellShows(int row, int column, unsigned char code, uint8_t colour) const {
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        bool ink = (font::glyphs[code][static_cast<size_t>(y)] & (0x80 >> x)) != 0;
        if (at((column - 1) * 8 + x, (row - 1) * 16 + y) != (ink ? colour : 0)) return false;
      }
    }
    return true;
  }
  bool cellBlank(int row, int column) const { return cellShows(row, column, ' ', 0); }

  HeadlessPlatform hp;
  Services svc{hp};
};

TEST_F(TextTest, GlyphsAreOpaqueInTheTextColour) {
  // A picture under the text is erased inside the cells.
  for (int x = 0; x < 640; ++x) {
    for (int y = 0; y < 48; ++y) svc.screen.setPoint(x, y, 4);
  }
  svc.screen.setTextColour(14);
  svc.screen.setCursor(2, 3);
  svc.screen.writeText("A\xdb");
  EXPECT_TRUE(cellShows(2, 3, 'A', 14));
  EXPECT_TRUE(cellShows(2, 4, 0xDB, 14));
  EXPECT_EQ(at(24 + 4, 16 + 8), 14);  // inside the full block
  EXPECT_EQ(at(15, 16), 4);           // left of the text: the picture
  EXPECT_EQ(at(32, 16), 4);           // right of it
  EXPECT_EQ(svc.screen.cursorRow(), 2);
  EXPECT_EQ(svc.screen.cursorColumn(), 5);
}

TEST_F(TextTest, TextColourIsMasked) {
  const struct {
    int16_t given;
    int16_t kept;
  } cases[] = {{16, 0}, {-1, 15}, {27, 11}, {9, 9}};
  for (const auto& c : cases) {
    svc.screen.setTextColour(c.given);
    EXPECT_EQ(svc.screen.textColour(), c.kept);
  }
}

TEST_F(TextTest, EveryGlyphIsDrawnAndDistinctWhereItShouldBe) {
  // Spot checks of the converted font: blank codes, the graphic symbols of
  // the control codes, letters, a box-drawing piece and the full block.
  const unsigned char blank[] = {0x00, 0x20, 0xFF};
  for (unsigned char c : blank) {
    for (uint8_t row : font::glyphs[c]) EXPECT_EQ(row, 0) << int{c};
  }
  const unsigned char drawn[] = {0x01, 0x03, 0x0E, 0x18, 0x1F, 'A', 'g', '0', 0x7F, 0x80, 0xB0, 0xC4, 0xE1, 0xFE};
  for (unsigned char c : drawn) {
    int ink = 0;
    for (uint8_t row : font::glyphs[c]) ink += row != 0;
    EXPECT_GT(ink, 0) << int{c};
  }
  for (uint8_t row : font::glyphs[0xDB]) EXPECT_EQ(row, 0xFF);
  // The horizontal line runs across the whole cell so that lines join.
  int fullRows = 0;
  for (uint8_t row : font::glyphs[0xC4]) fullRows += row == 0xFF;
  EXPECT_EQ(fullRows, 1);
  EXPECT_NE(font::glyphs['A'], font::glyphs['B']);
  EXPECT_NE(font::glyphs['a'], font::glyphs['A']);
}

TEST_F(TextTest, SetCursorKeepsWhatIsLeftOut) {
  svc.screen.setCursor(7, 9);
  svc.screen.setCursor(std::nullopt, 20);
  EXPECT_EQ(svc.screen.cursorRow(), 7);
  EXPECT_EQ(svc.screen.cursorColumn(), 20);
  svc.screen.setCursor(30);
  EXPECT_EQ(svc.screen.cursorRow(), 30);
  EXPECT_EQ(svc.screen.cursorColumn(), 20);
  svc.screen.setCursor(1, 80);
  EXPECT_EQ(svc.screen.cursorRow(), 1);
  EXPECT_EQ(svc.screen.cursorColumn(), 80);
}

TEST_F(TextTest, SetCursorOutOfRangeIsError5) {
  // clang-format off
  const struct { std::optional<int> row, column; } cases[] = {
      {0, 1}, {31, 1}, {1, 0}, {1, 81}, {std::nullopt, 81}, {-1, std::nullopt}};
  for (const auto& c : cases) {
    try {
      svc.screen.setCursor(c.row, c.column);
      ADD_FAILURE() << "no error";
    } catch (const ErrorReport& e) {
      EXPECT_EQ(e.number, 5);
      EXPECT_EQ(e.place, place::SetCursor);
    }
  }
}

TEST_F(TextTest, WrapRule) {
  const struct {
    int startColumn;
    size_t length;
    int firstRow, firstColumn;  // where the first character lands
    int endRow, endColumn;      // cursor afterwards
  } cases[] = {
      {60, 30, 6, 1, 6, 31},    // does not fit: starts on the next row
      {60, 90, 5, 60, 6, 70},   // longer than a row: starts here, wraps after 80
      {60, 21, 5, 60, 6, 1},    // fits exactly; the cursor moves on to the next row
      {60, 22, 6, 1, 6, 23},
      {1, 80, 5, 1, 6, 1},
      {2, 80, 6, 1, 7, 1},
      {1, 81, 5, 1, 6, 2},
      {80, 0, 5, 80, 5, 80},    // the empty text moves nothing
  };
  // clang-format on
  for (const auto& c : cases) {
    svc.screen.clearScreen();
    svc.screen.setCursor(5, c.startColumn);
    std::string s(c.length, 'x');
    if (!s.empty()) s[0] = 'F';
    svc.screen.writeText(s);
    SCOPED_TRACE(testing::Message() << "length " << c.length << " at column " << c.startColumn);
    if (c.length > 0) {
      EXPECT_TRUE(cellShows(c.firstRow, c.firstColumn, 'F', 15));
    }
    EXPECT_EQ(svc.screen.cursorRow(), c.endRow);
    EXPECT_EQ(svc.screen.cursorColumn(), c.endColumn);
  }
}

TEST_F(TextTest, NinetyCharactersAtColumnSixtyFillTheRowThenWrap) {
  svc.screen.setCursor(5, 60);
  std::string s;
  for (int k = 0; k < 90; ++k) s += static_cast<char>('A' + k % 26);
  svc.screen.writeText(s);
  for (int k = 0; k < 21; ++k)
    EXPECT_TRUE(cellShows(5, 60 + k, static_cast<unsigned char>(s[static_cast<size_t>(k)]), 15));
  for (int k = 21; k < 90; ++k)
    EXPECT_TRUE(cellShows(6, k - 20, static_cast<unsigned char>(s[static_cast<size_t>(k)]), 15));
  EXPECT_TRUE(cellBlank(5, 59));
}

TEST_F(TextTest, EndLineMovesToColumnOneOfTheNextRow) {
  svc.screen.setCursor(4, 33);
  svc.screen.endLine();
  EXPECT_EQ(svc.screen.cursorRow(), 5);
  EXPECT_EQ(svc.screen.cursorColumn(), 1);
}

TEST_F(TextTest, EndLineOnTheLastRowScrollsTheWholeScreenPictureIncluded) {
  // A picture: every pixel row y gets colour y mod 16 (rows 16.. non-zero pattern).
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; x += 7) svc.screen.setPoint(x, y, static_cast<int16_t>(1 + y % 15));
  }
  svc.screen.setCursor(30, 1);
  svc.screen.writeText("Z");
  svc.screen.endLine();
  EXPECT_EQ(svc.screen.cursorRow(), 30);
  EXPECT_EQ(svc.screen.cursorColumn(), 1);
  for (int y = 0; y < 464; y += 5) {
    if (y >= 448) continue;  // row 29 now holds the text
    EXPECT_EQ(at(14, y), 1 + (y + 16) % 15) << "row " << y;
  }
  EXPECT_TRUE(cellShows(29, 1, 'Z', 15));
  for (int y = 464; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) ASSERT_EQ(at(x, y), 0);
  }
}

TEST_F(TextTest, WritingPastTheLastCellScrolls) {
  svc.screen.setCursor(30, 79);
  svc.screen.writeText("abcd");  // fits? 79 + 4 - 1 = 82 > 80: a new line first
  EXPECT_TRUE(cellShows(29, 1, ' ', 0));
  EXPECT_TRUE(cellShows(30, 1, 'a', 15));
  EXPECT_EQ(svc.screen.cursorColumn(), 5);
  svc.screen.clearScreen();
  svc.screen.setCursor(30, 1);
  svc.screen.writeText(std::string(85, 'q'));
  EXPECT_TRUE(cellShows(29, 80, 'q', 15));
  EXPECT_TRUE(cellShows(30, 5, 'q', 15));
  EXPECT_TRUE(cellBlank(30, 6));
  EXPECT_EQ(svc.screen.cursorRow(), 30);
  EXPECT_EQ(svc.screen.cursorColumn(), 6);
}

TEST_F(TextTest, WriteNumber) {
  const struct {
    long v;
    const char* text;
  } cases[] = {{0, " 0 "}, {7, " 7 "}, {12, " 12 "}, {-3, "-3 "}, {-32768, "-32768 "}, {100000, " 100000 "}};
  for (const auto& c : cases) {
    svc.screen.clearScreen();
    svc.screen.writeNumber(c.v);
    std::string expected = c.text;
    for (size_t k = 0; k < expected.size(); ++k) {
      EXPECT_TRUE(cellShows(1, static_cast<int>(k) + 1, static_cast<unsigned char>(expected[k]), 15)) << c.v;
    }
    EXPECT_EQ(svc.screen.cursorColumn(), static_cast<int>(expected.size()) + 1);
  }
}

TEST_F(TextTest, WriteNumberReportsAPendingFaultFirst) {
  svc.faults.raise(err::Overflow);
  try {
    svc.screen.writeNumber(5);
    FAIL() << "no error";
  } catch (const ErrorReport& e) {
    EXPECT_EQ(e.number, err::Overflow);
    EXPECT_EQ(e.place, place::WriteNumber);
  }
  EXPECT_TRUE(cellBlank(1, 2));
}

TEST_F(TextTest, BreakEndsTheProgramAtTheNextText) {
  hp.breakAt(0.0);
  hp.keyAt(5.0, "k");
  svc.screen.setPoint(300, 300, 3);  // drawing goes on
  EXPECT_THROW(svc.screen.writeText("hi"), ProgramExit);
  EXPECT_TRUE(cellBlank(1, 1));
}

}  // namespace
}  // namespace mv
