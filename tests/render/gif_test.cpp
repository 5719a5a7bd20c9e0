// The build-up as an animated GIF, decoded through giflib: frames and
// delays as asked, only the screen's colours, each frame adding painted
// points to the one before, the last frame the picture's PNG, the order of
// painting that of the renderer, and the slideshow painting over the
// picture before.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "render/picture.h"
#include "render/sources.h"
#include "tests/render/gif_support.h"
#include "tests/render/support.h"

namespace mv::render::test {
namespace {

const std::string Example =
    " 12   2  57   8  41 .31234 .06789 47.2500 0.26180     7     1   0   5     3 14  7  0  9 11 ";
// No colour entry 0 in use, so every painted point shows on the black screen.
const std::string Bright =
    "  5   2  57   8  41 .31234 .06789 47.2500 0.26180     7     0   0   5    12 14 10 13  9 11 ";

TEST(Gif, FramesAndDelaysAsAsked) {
  ScratchDir dir;
  struct Case {
    std::vector<std::string> timing;
    int frames;
    int build, hold;  // hundredths of a second
  };
  const Case cases[] = {
      {{}, 50, 200, 300},
      {{"--fps", "10", "--build-seconds", "1", "--hold", "0"}, 10, 100, 0},
      {{"--fps", "30", "--build-seconds", "1.5", "--hold", "1.25"}, 45, 150, 125},
      {{"--fps", "1", "--build-seconds", "0.2"}, 1, 100, 300},  // never fewer than one frame
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--line", Example, "--animate", dir.file("a.gif")};
    std::string shown;
    for (const std::string& a : c.timing) args.push_back(a), shown += " " + a;
    SCOPED_TRACE(shown);
    const ToolRun r = runTool(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const DecodedGif gif = decodeGif(dir.file("a.gif"));
    ASSERT_TRUE(gif.ok);
    EXPECT_TRUE(gif.loops);
    ASSERT_EQ(static_cast<int>(gif.delays.size()), c.frames);
    int total = 0;
    for (size_t k = 0; k + 1 < gif.delays.size(); ++k) total += gif.delays[k];
    const int last = gif.delays.back();
    // Steady frames: each within a hundredth of the others.
    const auto [low, high] = std::minmax_element(gif.delays.begin(), gif.delays.end() - 1);
    if (c.frames > 1) {
      EXPECT_LE(*high - *low, 1);
    }
    EXPECT_EQ(total + last, c.build + c.hold);
    EXPECT_GE(last, c.hold);
  }
}

// Every frame shows only palette colours; a point, once painted, keeps its
// colour, and the others are still black; the last frame is the PNG.
void expectGrowsIntoPng(const DecodedGif& gif, const Decoded& png) {
  ASSERT_TRUE(gif.ok);
  ASSERT_TRUE(png.ok);
  EXPECT_TRUE(gif.paletteOk);
  EXPECT_TRUE(gif.onlyPalette);
  ASSERT_EQ(gif.width, png.width);
  ASSERT_EQ(gif.height, png.height);
  long wrong = 0, lost = 0;
  for (size_t f = 0; f < gif.screens.size(); ++f) {
    for (size_t p = 0; p < png.pixels.size(); ++p) {
      const uint8_t now = gif.screens[f][p];
      wrong += now != 0 && now != png.pixels[p];
      lost += f > 0 && gif.screens[f - 1][p] != 0 && now != gif.screens[f - 1][p];
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(gif.screens.back(), png.pixels);
}

TEST(Gif, EveryRendererBuildsUpToThePng) {
  ScratchDir dir;
  const std::string png = dir.file("p.png");
  ASSERT_EQ(runTool({"--line", Example, "--out", png}).status, 0);
  const Decoded picture = decodePng(png);
  for (int n = 1; n <= 6; ++n) {
    for (bool reverse : {false, true}) {
      SCOPED_TRACE("renderer " + std::to_string(n) + (reverse ? " reversed" : ""));
      std::vector<std::string> args = {"--line",     Example,           "--animate", dir.file("a.gif"),
                                       "--renderer", std::to_string(n), "--fps",     "10"};
      if (reverse) args.push_back("--reverse");
      ASSERT_EQ(runTool(args).status, 0);
      const DecodedGif gif = decodeGif(dir.file("a.gif"));
      expectGrowsIntoPng(gif, picture);
      EXPECT_EQ(gif.screens.size(), 20u);
    }
  }
}

TEST(Gif, ScaleEnlargesEveryFrame) {
  ScratchDir dir;
  ASSERT_EQ(runTool({"--line", Example, "--out", dir.file("p.png"), "--animate", dir.file("a.gif"), "--scale", "2",
                     "--fps", "5", "--build-seconds", "1"})
                .status,
            0);
  const DecodedGif gif = decodeGif(dir.file("a.gif"));
  expectGrowsIntoPng(gif, decodePng(dir.file("p.png")));
  EXPECT_EQ(gif.width, 1280);
}

// Where the first frame of each renderer has painted, from the table of
// what the user sees: each part a rectangle of screen columns and rows
// (inclusive) that must hold painted points, with nothing painted outside
// them all. One frame of 50 covers 1/50 of the points.
struct Region {
  int x0, x1, y0, y1;
  bool holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

TEST(Gif, FirstFramesFollowTheRenderersOrder) {
  ScratchDir dir;
  struct Case {
    int renderer;
    bool reverse;
    const char* what;
    std::vector<Region> parts;
  };
  const Case cases[] = {
      {1, false, "two columns moving out from the centre", {{310, 319, 0, 479}, {320, 329, 0, 479}}},
      {1, true, "two columns moving in from the edges", {{0, 9, 0, 479}, {630, 639, 0, 479}}},
      {2, false, "two rows moving out from the centre", {{0, 639, 232, 239}, {0, 639, 240, 247}}},
      {2, true, "two rows moving in from top and bottom", {{0, 639, 0, 7}, {0, 639, 472, 479}}},
      {3, false, "columns at the left edge and right of the centre", {{0, 9, 0, 479}, {320, 329, 0, 479}}},
      {3, true, "columns left of the centre and at the right edge", {{310, 319, 0, 479}, {630, 639, 0, 479}}},
      {4, false, "rows above the centre and at the bottom", {{0, 639, 232, 239}, {0, 639, 472, 479}}},
      {4, true, "rows at the top and below the centre", {{0, 639, 0, 7}, {0, 639, 240, 247}}},
      {5, false, "a small rectangle round the centre", {{260, 379, 195, 284}}},
      {5, true, "the screen's border", {{0, 639, 0, 479}}},
      {6, false, "the two centre lines", {{0, 639, 234, 245}, {314, 325, 0, 479}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"--line",          Bright,       "--animate",
                                     dir.file("a.gif"), "--renderer", std::to_string(c.renderer)};
    if (c.reverse) args.push_back("--reverse");
    ASSERT_EQ(runTool(args).status, 0);
    const DecodedGif gif = decodeGif(dir.file("a.gif"));
    ASSERT_TRUE(gif.ok);
    ASSERT_EQ(gif.screens.size(), 50u);
    std::vector<long> inPart(c.parts.size(), 0);
    long outside = 0, painted = 0;
    for (int y = 0; y < gif.height; ++y) {
      for (int x = 0; x < gif.width; ++x) {
        if (gif.at(0, x, y) == 0) continue;
        ++painted;
        bool inside = false;
        for (size_t p = 0; p < c.parts.size(); ++p) {
          if (c.parts[p].holds(x, y)) inPart[p] += 1, inside = true;
        }
        outside += !inside;
      }
    }
    EXPECT_EQ(outside, 0);
    for (size_t p = 0; p < c.parts.size(); ++p) EXPECT_GT(inPart[p], 0) << "part " << p;
    // One fiftieth of the points of the picture, give or take the points
    // painted twice by renderers 5 and 6.
    EXPECT_GE(painted, 307200 / 50 * 7 / 10);
    EXPECT_LE(painted, 307200 / 50 * 5 / 4);
  }
}

// The renderer and direction a seeded picture is drawn with.
struct Drawn {
  int renderer;
  int16_t dir;
};
std::vector<Drawn> drawnRenderers(Real seed, size_t count) {
  SeedDraws draws(seed);
  PictureMaker maker;
  std::vector<Drawn> drawn;
  while (drawn.size() < count) {
    const PictureJob job = draws.next();
    if (maker.make(job).pass != PassResult::Drawable) continue;
    drawn.push_back({static_cast<int>(std::lround(job.draw.rend)), job.draw.dir});
  }
  return drawn;
}

// Frames of two build-ups of nearly the same picture that disagree on which
// points are painted yet, counted where both finished pictures agree.
long paintedDisagree(const DecodedGif& a, const DecodedGif& b) {
  long disagree = 0;
  const std::vector<uint8_t>& endA = a.screens.back();
  const std::vector<uint8_t>& endB = b.screens.back();
  for (size_t f = 0; f < a.screens.size() && f < b.screens.size(); ++f) {
    for (size_t p = 0; p < endA.size(); ++p) {
      if (endA[p] == 0 || endA[p] != endB[p]) continue;
      disagree += (a.screens[f][p] != 0) != (b.screens[f][p] != 0);
    }
  }
  return disagree;
}

TEST(Gif, SeededPicturesBuildUpWithTheirDrawnRenderer) {
  ScratchDir dir;
  const ToolRun r = runTool({"--seed", "11", "--count", "4", "--out", dir.file("p"), "--animate", dir.file("g"),
                             "--fps", "5", "--build-seconds", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<Drawn> drawn = drawnRenderers(11, 4);
  for (int n = 1; n <= 4; ++n) {
    const std::string stem = "000" + std::to_string(n);
    SCOPED_TRACE(stem);
    const DecodedGif seeded = decodeGif(dir.file("g/" + stem + ".gif"));
    expectGrowsIntoPng(seeded, decodePng(dir.file("p/" + stem + ".png")));
    // The build-up of the picture's record (whose line rounds b and c a
    // little) with the drawn renderer and direction named paints the same
    // points frame by frame; another renderer does not.
    const Drawn& d = drawn[static_cast<size_t>(n - 1)];
    auto again = [&](int renderer, bool reverse) {
      std::vector<std::string> args = {"--png",           dir.file("p/" + stem + ".png"),
                                       "--animate",       dir.file("again.gif"),
                                       "--renderer",      std::to_string(renderer),
                                       "--fps",           "5",
                                       "--build-seconds", "1"};
      if (reverse) args.push_back("--reverse");
      EXPECT_EQ(runTool(args).status, 0);
      return decodeGif(dir.file("again.gif"));
    };
    EXPECT_EQ(paintedDisagree(seeded, again(d.renderer, d.dir == -1)), 0);
    EXPECT_GT(paintedDisagree(seeded, again(d.renderer % 6 + 1, d.dir == -1)), 0);
  }
}

TEST(Gif, SlideshowPaintsEachPictureOverTheOneBefore) {
  ScratchDir dir;
  const std::string file = dir.file("MORVANEL.txt");
  writeBytes(file, parameterFile({Example, Bright}));
  const ToolRun r = runTool({"--file", file, "--all", "--out", dir.file("p"), "--animate", dir.file("show.gif"),
                             "--slideshow", "--fps", "5", "--build-seconds", "1", "--hold", "2", "--renderer", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  const DecodedGif gif = decodeGif(dir.file("show.gif"));
  ASSERT_TRUE(gif.ok);
  ASSERT_EQ(gif.screens.size(), 10u);
  EXPECT_EQ(gif.delays[4], 20 + 200);
  EXPECT_EQ(gif.delays[9], 20 + 200);
  const Decoded first = decodePng(dir.file("p/0012.png"));
  const Decoded second = decodePng(dir.file("p/0005.png"));
  EXPECT_EQ(gif.screens[4], first.pixels);
  EXPECT_EQ(gif.screens[9], second.pixels);
  // Renderer 3 wipes from the left: during the second build-up the right
  // part of each half still shows the first picture.
  long fromFirst = 0, fromSecond = 0, neither = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const uint8_t v = gif.at(5, x, y);
      const bool isFirst = v == first.at(x, y), isSecond = v == second.at(x, y);
      fromFirst += isFirst && !isSecond;
      fromSecond += isSecond && !isFirst;
      neither += !isFirst && !isSecond;
    }
  }
  EXPECT_EQ(neither, 0);
  EXPECT_GT(fromFirst, 0);
  EXPECT_GT(fromSecond, 0);
  // Frames after the first store only what changed.
  EXPECT_EQ(gif.frameArea[0], 640 * 480);
  EXPECT_LT(gif.frameArea[1], 640 * 480);
}

}  // namespace
}  // namespace mv::render::test
