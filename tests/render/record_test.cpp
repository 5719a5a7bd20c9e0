// Records as pictures: the PNG against the headless screen after each of the
// renderers, which record a number picks, colour entries a record does not
// hold, file names, the grid text, enlargement and the contact sheet.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "render/image.h"
#include "services/font.h"
#include "tests/render/support.h"

namespace mv::render::test {
namespace {

const std::string Example =
    " 12   2  57   8  41 .31234 .06789 47.2500 0.26180     7     1   0   5     3 14  7  0  9 11 ";
// Family 1 variant 12: negative values wherever b * i < c * j.
const std::string Negative = "  2   1  12   0   0 .40000 .70000 50.0000 0.20000     4     0   1   4     9  3 12  5  1 ";
// Family 3, turned and mirrored.
const std::string Sectors =
    "  3   3   2   1  19 .21000 .33000 17.5000 0.31000     3     1   1   9     0  1  2  3  4  5  6  7  8  9 ";
// Family 4 with kl 16: seventeen colour positions.
const std::string Corners =
    "  4   4   7   0  33 .61000 .12000 60.0000 0.10000     5     0   0  16    15 14 13 12 11 10  9  8  7  6  5  4  3  "
    "2  1  0  0 ";
// A full permutation in a record with kl 15.
const std::string Full =
    "  1   1   3   0   5 .11000 .22000 40.0000 0.20000     9     0   0  15     7  8  9 10 11 12 13 14 15  0  1  2  3  "
    "4  5  6 ";

TEST(Record, PngIsTheScreenAfterEveryRendererAndDirection) {
  ScratchDir scratch;
  for (const std::string& line : {Example, Negative, Sectors, Corners}) {
    SCOPED_TRACE(line);
    const std::string png = scratch.file("one.png");
    const ToolRun r = runTool({"--line", line, "--out", png});
    ASSERT_EQ(r.status, 0) << r.err;
    const Decoded decoded = decodePng(png);
    ASSERT_TRUE(decoded.ok);
    EXPECT_TRUE(decoded.paletteOk);

    Reference ref;
    ref.compute(line);
    ASSERT_EQ(ref.pass, PassResult::Drawable);
    for (int n = 1; n <= 6; ++n) {
      for (int16_t dir : {int16_t{1}, int16_t{-1}}) {
        EXPECT_TRUE(samePixels(decoded, ref.draw(n, dir))) << "renderer " << n << " dir " << dir;
      }
    }
  }
}

TEST(Record, FirstRecordWithTheNumberFromTheFileStart) {
  ScratchDir dir;
  const std::string file = dir.file("MORVANEL.txt");
  // Record 2 comes twice; the first one counts. Record 2 (Negative, kl 4)
  // follows Full and keeps its entries 5..15, which do not show: negative
  // cells take entries 1..3, which the record holds.
  std::string secondTwo = Sectors;
  secondTwo.replace(0, 3, "  2");
  writeBytes(file, parameterFile({Full, Negative, secondTwo}));

  const ToolRun r = runTool({"--file", file, "--record", "2", "--out", dir.file("rec.png")});
  ASSERT_EQ(r.status, 0) << r.err;

  ColourList afterFull;
  afterFull.entry = {7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6};
  Reference fromFile;
  fromFile.compute(Negative, afterFull);
  EXPECT_TRUE(samePixels(decodePng(dir.file("rec.png")), fromFile.draw(1, 1)));

  // Given as a line, the entries it does not hold are 0: the same picture,
  // since a record's picture shows only the entries it holds.
  ASSERT_EQ(runTool({"--line", Negative, "--out", dir.file("line.png")}).status, 0);
  Reference alone;
  alone.compute(Negative);
  EXPECT_TRUE(samePixels(decodePng(dir.file("line.png")), alone.draw(1, 1)));
  EXPECT_EQ(readBytes(dir.file("line.png")), readBytes(dir.file("rec.png")));
}

TEST(Record, AllNamesFilesByRecordNumber) {
  ScratchDir dir;
  const std::string file = dir.file("MORVANEL.txt");
  auto numbered = [](std::string line, const std::string& nr) { return nr + line.substr(3); };
  writeBytes(file, parameterFile({numbered(Example, "  3"), numbered(Sectors, "  1"), numbered(Corners, "  3"),
                                  numbered(Example, " -4"), numbered(Example, "2.5"), numbered(Sectors, "  3")}));
  const ToolRun r = runTool({"--file", file, "--all", "--out", dir.file("d")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("d"))) names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"0003.png", "0001.png", "0003-2.png", "-0004.png", "2.5.png", "0003-3.png"}));
  // The same picture; the files differ only in the record number they carry.
  EXPECT_EQ(decodePng(dir.file("d/0003-3.png")).pixels, decodePng(dir.file("d/0001.png")).pixels);
  Reference ref;
  ref.compute(Corners);
  EXPECT_TRUE(samePixels(decodePng(dir.file("d/0003-2.png")), ref.draw(1, 1)));
}

TEST(Record, GridIsTheCellsAfterTheEpilogue) {
  ScratchDir dir;
  for (const std::string& line : {Negative, Sectors}) {
    SCOPED_TRACE(line);
    const ToolRun r = runTool({"--line", line, "--grid", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    Reference ref;
    ref.compute(line);
    std::istringstream text(r.out);
    std::string row;
    int rows = 0;
    bool negative = false;
    while (std::getline(text, row)) {
      ASSERT_LT(rows, 241);
      ASSERT_TRUE(row.empty() || (row.front() != ' ' && row.back() != ' ' && row.find("  ") == std::string::npos));
      std::istringstream cells(row);
      int column = 0;
      long v = 0;
      while (cells >> v) {
        ASSERT_LT(column, 321);
        EXPECT_EQ(v, ref.engine.grid().at(column, rows)) << "column " << column << " row " << rows;
        negative = negative || v < 0;
        ++column;
      }
      EXPECT_EQ(column, 321);
      ++rows;
    }
    EXPECT_EQ(rows, 241);
    EXPECT_EQ(r.out.back(), '\n');
    if (line == Negative) {
      EXPECT_TRUE(negative);
    }

    // To a file, the same text.
    ASSERT_EQ(runTool({"--line", line, "--grid", dir.file("grid.txt")}).status, 0);
    EXPECT_EQ(readBytes(dir.file("grid.txt")), r.out);
  }
}

TEST(Record, ScaleEnlargesEveryPixel) {
  ScratchDir dir;
  ASSERT_EQ(runTool({"--line", Sectors, "--out", dir.file("1.png")}).status, 0);
  ASSERT_EQ(runTool({"--line", Sectors, "--out", dir.file("3.png"), "--scale", "3"}).status, 0);
  const Decoded one = decodePng(dir.file("1.png"));
  const Decoded three = decodePng(dir.file("3.png"));
  ASSERT_EQ(three.width, 3 * 640);
  ASSERT_EQ(three.height, 3 * 480);
  EXPECT_TRUE(three.paletteOk);
  int wrong = 0;
  for (int y = 0; y < three.height; ++y) {
    for (int x = 0; x < three.width; ++x) wrong += three.at(x, y) != one.at(x / 3, y / 3);
  }
  EXPECT_EQ(wrong, 0);
}

// Whether the label shows `text` centred below the tile at (left, top).
bool labelShows(const Decoded& sheetPng, int left, int top, const std::string& text) {
  const int x0 = left + (sheet::ThumbWidth - 8 * static_cast<int>(text.size())) / 2;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < sheet::ThumbWidth; ++x) {
      const int k = (left + x - x0) / 8;
      const bool inText = left + x >= x0 && k < static_cast<int>(text.size());
      const bool ink =
          inText && (font::glyphs[static_cast<unsigned char>(text[static_cast<size_t>(k)])][static_cast<size_t>(y)] &
                     (0x80u >> ((left + x - x0) % 8)));
      if (sheetPng.at(left + x, top + sheet::ThumbHeight + y) != (ink ? 15 : 0)) return false;
    }
  }
  return true;
}

TEST(Record, SheetShowsEveryPictureWithItsNumber) {
  ScratchDir dir;
  const std::string file = dir.file("MORVANEL.txt");
  writeBytes(file, parameterFile({Example, Sectors, Corners}));
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    const std::string sheetFile = dir.file("sheet" + std::to_string(scale) + ".png");
    // --scale enlarges the pictures, --sheet-scale the sheet.
    const ToolRun r = runTool({"--file", file, "--all", "--out", dir.file("d"), "--sheet", sheetFile, "--sheet-scale",
                               std::to_string(scale), "--scale", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Decoded big = decodePng(sheetFile);
    ASSERT_TRUE(big.ok);
    ASSERT_EQ(big.width, scale * (sheet::Margin + 3 * sheet::CellWidth));
    ASSERT_EQ(big.height, scale * (sheet::Margin + sheet::CellHeight));
    // Back to one sheet pixel per block.
    Decoded s = big;
    s.width /= scale;
    s.height /= scale;
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) s.pixels[static_cast<size_t>(y * s.width + x)] = big.at(x * scale, y * scale);
    }
    const struct {
      const char* number;
      const char* png;
    } tiles[] = {{"12", "d/0012.png"}, {"3", "d/0003.png"}, {"4", "d/0004.png"}};
    for (int t = 0; t < 3; ++t) {
      SCOPED_TRACE(tiles[t].number);
      const int left = sheet::Margin + t * sheet::CellWidth;
      const int top = sheet::Margin;
      const Decoded picture = decodePng(dir.file(tiles[t].png));
      ASSERT_TRUE(picture.ok);
      int wrong = 0, asymmetric = 0;
      for (int v = 0; v < sheet::ThumbHeight; ++v) {
        for (int u = 0; u < sheet::ThumbWidth / 2; ++u) {
          // The upper left quarter samples every fourth pixel of the picture
          // (written three times enlarged); the rest mirrors it.
          if (v < sheet::ThumbHeight / 2) wrong += s.at(left + u, top + v) != picture.at(4 * u * 3, 4 * v * 3);
          const uint8_t here = s.at(left + u, top + v);
          asymmetric += here != s.at(left + sheet::ThumbWidth - 1 - u, top + v);
          asymmetric += here != s.at(left + u, top + sheet::ThumbHeight - 1 - v);
        }
      }
      EXPECT_EQ(wrong, 0);
      EXPECT_EQ(asymmetric, 0);
      EXPECT_TRUE(labelShows(s, left, top, tiles[t].number));
    }
  }
}

}  // namespace
}  // namespace mv::render::test
