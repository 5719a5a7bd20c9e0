// The GIF encoder of builds without giflib against the giflib writer: the
// same frames written by both, decoded through giflib, give the same
// screens, rectangles, transparent colours, delays and loop.
#include <gtest/gtest.h>

#include <functional>

#include "render/gif.h"
#include "render/gif_encoder.h"
#include "render/picture.h"
#include "render/sources.h"
#include "tests/render/gif_support.h"
#include "tests/render/support.h"

namespace mv::render::test {
namespace {

const std::string Example =
    " 12   2  57   8  41 .31234 .06789 47.2500 0.26180     7     1   0   5     3 14  7  0  9 11 ";

// Gives the frames of one animation to `add` (screen, delay), in order.
using Frames = std::function<void(const std::function<void(const Framebuffer&, int)>& add)>;

// The build-up of Example by renderer n at the given timing.
Frames buildUp(int renderer, FrameTiming timing) {
  return [=](const auto& add) {
    PictureJob job = recordFromLine(Example);
    job.draw.rend = static_cast<float>(renderer);
    PictureMaker maker;
    const PictureResult result = maker.make(job, PictureMaker::KeepGrid::No, PictureMaker::KeepOrder::Yes);
    ASSERT_TRUE(result.order);
    Framebuffer screen{};
    forEachBuildUpFrame(screen, *result.order, timing, [&](const Framebuffer& frame, int delay) {
      add(frame, delay);
      return true;
    });
  };
}

// Screens of every colour in a scatter that defeats the string table, so
// the code size reaches 12 bits and the table starts afresh many times,
// then a frame with nothing changed and one with a single pixel changed.
Frames noise() {
  return [](const auto& add) {
    Framebuffer screen{};
    uint32_t state = 2463534242u;
    for (int frame = 0; frame < 3; ++frame) {
      for (uint8_t& p : screen) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        p = static_cast<uint8_t>(state % (frame == 0 ? 16u : 15u));  // no colour 15 after the first
      }
      add(screen, 7);
    }
    add(screen, 1);
    screen[123 * ScreenWidth + 456] = 15;
    add(screen, 0);
  };
}

TEST(GifEncoder, DecodesAsTheGiflibWriterWritesTheSameFrames) {
  struct Case {
    const char* what;
    Frames frames;
    int scale;
  };
  const Case cases[] = {
      {"renderer 1 at 25 frames a second", buildUp(1, {}), 1},
      {"renderer 5, 8 frames, enlarged twice", buildUp(5, {8, 1, 0.5}), 2},
      {"a scatter of all colours, then no change, then one pixel", noise(), 1},
      {"the scatter enlarged three times", noise(), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    GifAnimation giflib(c.scale);
    ASSERT_TRUE(giflib.open(dir.file("giflib.gif")));
    GifEncoder own(c.scale);
    c.frames([&](const Framebuffer& screen, int delay) {
      ASSERT_TRUE(giflib.addFrame(screen, delay));
      own.addFrame(screen, delay);
    });
    ASSERT_TRUE(giflib.close());
    const std::vector<uint8_t>& bytes = own.finish();
    writeBytes(dir.file("own.gif"), std::string(bytes.begin(), bytes.end()));

    const DecodedGif want = decodeGif(dir.file("giflib.gif"));
    const DecodedGif got = decodeGif(dir.file("own.gif"));
    ASSERT_TRUE(want.ok);
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_TRUE(got.paletteOk);
    EXPECT_TRUE(got.onlyPalette);
    EXPECT_TRUE(got.loops);
    EXPECT_EQ(got.delays, want.delays);
    EXPECT_EQ(got.frames, want.frames);
    ASSERT_EQ(got.screens.size(), want.screens.size());
    for (size_t f = 0; f < got.screens.size(); ++f) EXPECT_TRUE(got.screens[f] == want.screens[f]) << "frame " << f;
    EXPECT_EQ(own.frames(), static_cast<int>(want.screens.size()));
  }
}

// Frames encoded apart in pieces, each from the screen the piece before
// ended on, and joined in order give the bytes of the same frames written in
// turn, with either writer.
TEST(GifEncoder, FramesEncodedApartJoinToTheSameBytes) {
  struct Case {
    const char* what;
    Frames frames;
    int scale;
  };
  const Case cases[] = {
      {"renderer 3, 9 frames", buildUp(3, {9, 1, 0.5}), 1},
      {"the scatter enlarged twice", noise(), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<Framebuffer, int>> frames;
    c.frames([&](const Framebuffer& screen, int delay) { frames.emplace_back(screen, delay); });
    ASSERT_GE(frames.size(), 4u);
    const size_t pieces[] = {0, 1, 3, frames.size()};  // the first frame alone, then two, then the rest

    ScratchDir dir;
    GifAnimation inTurn(c.scale), joined(c.scale);
    ASSERT_TRUE(inTurn.open(dir.file("in-turn.gif")));
    ASSERT_TRUE(joined.open(dir.file("joined.gif")));
    GifEncoder ownInTurn(c.scale), ownJoined(c.scale);
    Framebuffer before{};
    for (size_t p = 0; p + 1 < std::size(pieces); ++p) {
      GifFrames piece(c.scale, before, p == 0);
      GifEncoder ownPiece(c.scale, before, p == 0);
      for (size_t f = pieces[p]; f < pieces[p + 1]; ++f) {
        ASSERT_TRUE(inTurn.addFrame(frames[f].first, frames[f].second));
        ASSERT_TRUE(piece.addFrame(frames[f].first, frames[f].second));
        ownInTurn.addFrame(frames[f].first, frames[f].second);
        ownPiece.addFrame(frames[f].first, frames[f].second);
      }
      ASSERT_TRUE(joined.addFrames(piece));
      ownJoined.addFrames(ownPiece);
      before = frames[pieces[p + 1] - 1].first;
    }
    ASSERT_TRUE(inTurn.close());
    ASSERT_TRUE(joined.close());
    EXPECT_TRUE(readBytes(dir.file("joined.gif")) == readBytes(dir.file("in-turn.gif")));
    EXPECT_TRUE(ownJoined.finish() == ownInTurn.finish());
    EXPECT_EQ(ownJoined.frames(), static_cast<int>(frames.size()));
  }
}

}  // namespace
}  // namespace mv::render::test
