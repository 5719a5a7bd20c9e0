// Wallpapers: the picture tiled at a whole scale over any size, centred,
// every tile edge a mirror line, the centre tile the PNG at that scale.
#include <gtest/gtest.h>

#include "tests/render/support.h"

namespace mv::render::test {
namespace {

const std::string Example =
    " 12   2  57   8  41 .31234 .06789 47.2500 0.26180     7     1   0   5     3 14  7  0  9 11 ";

TEST(Wallpaper, TilesMirrorAtEveryEdgeAroundTheCentreTile) {
  ScratchDir dir;
  struct Case {
    int width, height;
    std::string scale;  // "" for the default
    int tileScale;      // what the default comes to
  };
  // clang-format off
  const Case cases[] = {
      {1920, 1080, "", 2},    // two whole tiles high would need 960: scale 2
      {1000, 700, "", 1},     // one whole tile, cut tiles round it
      {3000, 2000, "2", 2},   // asked for: smaller tiles, more of them
      {700, 1500, "", 1},     // a tall screen: the narrow side decides
      {500, 300, "1", 1},     // smaller than a tile: the centre of it
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    SCOPED_TRACE(size + " scale " + c.scale);
    std::vector<std::string> args = {"--line", Example, "--out", dir.file("w.png"), "--wallpaper", size};
    if (!c.scale.empty()) args.insert(args.end(), {"--scale", c.scale});
    const ToolRun r = runTool(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const Decoded wall = decodePng(dir.file("w.png"));
    ASSERT_TRUE(wall.ok);
    EXPECT_TRUE(wall.paletteOk);
    ASSERT_EQ(wall.width, c.width);
    ASSERT_EQ(wall.height, c.height);

    ASSERT_EQ(runTool({"--line", Example, "--out", dir.file("p.png"), "--scale", std::to_string(c.tileScale)}).status,
              0);
    const Decoded tile = decodePng(dir.file("p.png"));
    const int left = (c.width - tile.width) / 2, top = (c.height - tile.height) / 2;
    long centreWrong = 0;
    for (int y = std::max(0, top); y < std::min(c.height, top + tile.height); ++y) {
      for (int x = std::max(0, left); x < std::min(c.width, left + tile.width); ++x) {
        centreWrong += wall.at(x, y) != tile.at(x - left, y - top);
      }
    }
    EXPECT_EQ(centreWrong, 0);

    // Every tile edge, in both directions, mirrors what lies either side.
    long notMirrored = 0, edges = 0;
    for (int edge = left % tile.width; edge < c.width; edge += tile.width) {
      if (edge <= 0) continue;
      ++edges;
      for (int d = 0; d < tile.width && edge - 1 - d >= 0 && edge + d < c.width; ++d) {
        for (int y = 0; y < c.height; y += 7) notMirrored += wall.at(edge - 1 - d, y) != wall.at(edge + d, y);
      }
    }
    for (int edge = top % tile.height; edge < c.height; edge += tile.height) {
      if (edge <= 0) continue;
      ++edges;
      for (int d = 0; d < tile.height && edge - 1 - d >= 0 && edge + d < c.height; ++d) {
        for (int x = 0; x < c.width; x += 7) notMirrored += wall.at(x, edge - 1 - d) != wall.at(x, edge + d);
      }
    }
    EXPECT_EQ(notMirrored, 0);
    if (c.width > tile.width) {
      EXPECT_GT(edges, 0);
    }
  }
}

}  // namespace
}  // namespace mv::render::test
