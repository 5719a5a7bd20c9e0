// What the real backends share: where the picture goes in a window, the
// pacing of drawing, the timed tone queue, the colours as pixels and the
// code page 437 map of typed characters.
#include <gtest/gtest.h>

#include <string>

#include "services/platform/common/pacing.h"
#include "services/platform/common/screen_fit.h"

namespace mv {
namespace {

// Windows of all sizes the window program and the screensaver meet (a
// screen, the daemon's window, a settings dialog's small preview, windows
// too narrow or too low): whole enlargements when they fit, else smaller
// with the 4:3 shape; centred.
TEST(PictureArea, WholeEnlargementsOrSmallerWithFourToThreeCentred) {
  const struct {
    int width, height;
    PictureArea area;
  } cases[] = {
      {640, 480, {0, 0, 640, 480}},         {1280, 960, {0, 0, 1280, 960}},
      {1920, 1080, {320, 60, 1280, 960}},   {1600, 1200, {160, 120, 1280, 960}},
      {3840, 2160, {640, 120, 2560, 1920}}, {1279, 959, {319, 239, 640, 480}},
      {700, 2000, {30, 760, 640, 480}},     {1000, 800, {180, 160, 640, 480}},
      {320, 240, {0, 0, 320, 240}},         {200, 150, {0, 0, 200, 150}},
      {400, 400, {0, 50, 400, 300}},        {600, 300, {100, 0, 400, 300}},
      {639, 480, {0, 0, 639, 479}},         {640, 479, {1, 0, 638, 479}},
      {639, 1000, {0, 260, 639, 479}},      {1, 1, {0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pictureArea(c.width, c.height), c.area) << c.width << " x " << c.height;
  }
}

TEST(OpeningScale, LargestWholeEnlargementOfTheDesktopAreaAtLeastOne) {
  EXPECT_EQ(openingScale(1600, 1200), 2);
  EXPECT_EQ(openingScale(1920, 1050), 2);
  EXPECT_EQ(openingScale(1280, 959), 1);
  EXPECT_EQ(openingScale(800, 600), 1);
  EXPECT_EQ(openingScale(300, 200), 1);
  EXPECT_EQ(openingScale(3840, 2160), 4);
}

// A picture's points take the picture time; a burst after a pause of more
// than 100 ms starts its own time, and so does one that fell that far behind.
TEST(DrawPacer, PicturePointsTakeThePictureTimeAndPausesDoNotCount) {
  DrawPacer pacer;
  pacer.setSecondsPerPicture(2);
  const uint32_t quarter = PointsPerPicture / 4;
  EXPECT_DOUBLE_EQ(pacer.pointsDrawn(quarter, 10.0), 10.5);
  EXPECT_DOUBLE_EQ(pacer.pointsDrawn(quarter, 10.1), 11.0);   // ahead: due after the last
  EXPECT_DOUBLE_EQ(pacer.pointsDrawn(quarter, 11.05), 11.5);  // 50 ms late: still in the burst
  EXPECT_DOUBLE_EQ(pacer.pointsDrawn(quarter, 11.7), 12.2);   // 200 ms after: a new burst
  pacer.setSecondsPerPicture(0);
  EXPECT_DOUBLE_EQ(pacer.pointsDrawn(quarter, 20.0), 20.0);
}

TEST(SilentToneQueue, NotesFollowEachOtherOrStartNow) {
  SilentToneQueue q;
  EXPECT_EQ(q.queuedMusicTicks(100), 0u);
  q.queue(Tone{9039, 42, 6}, 100);
  q.queue(Tone{9039, 85, 12}, 110);  // behind the first
  EXPECT_EQ(q.queuedMusicTicks(110), 48u + 97u - 10u);
  EXPECT_EQ(q.queuedMusicTicks(1000), 0u);
  q.queue(Tone{0, 10, 0}, 1000);  // the queue ran out: from now
  EXPECT_EQ(q.queuedMusicTicks(1000), 10u);
  q.continueUntil(1500);
  EXPECT_EQ(q.queuedMusicTicks(1000), 500u);
  q.continueUntil(1200);  // never shortens it
  EXPECT_EQ(q.queuedMusicTicks(1000), 500u);
}

TEST(PixelTable, ChannelsWhereTheSystemWantsThem) {
  constexpr auto argb = pixelTable(16, 8, 0, 0xFF000000u);
  constexpr auto rgba = pixelTable(0, 8, 16, 0xFF000000u);
  EXPECT_EQ(argb[0], 0xFF000000u);
  EXPECT_EQ(argb[6], 0xFFAA5500u);  // brown
  EXPECT_EQ(rgba[6], 0xFF0055AAu);
  EXPECT_EQ(argb[15], 0xFFFFFFFFu);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(argb[static_cast<size_t>(k)], 0xFF000000u | packedRgb(k)) << k;
  EXPECT_EQ(wideRgb(9).r, 0x5555);
  EXPECT_EQ(wideRgb(9).b, 0xFFFF);
}

TEST(CodePage437, TypedCharactersAndThoseItLacks) {
  const struct {
    uint32_t codePoint;
    unsigned char code;
  } cases[] = {
      {'a', 'a'},   {' ', ' '}, {'~', '~'}, {0xE9, 0x82} /* é */, {0xDF, 0xE1} /* ß */, {0x20AC, 0} /* € */,
      {0x1F600, 0}, {0x7F, 0},  {0x0A, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(cp437FromCodePoint(c.codePoint), c.code) << std::hex << c.codePoint;
}

}  // namespace
}  // namespace mv
