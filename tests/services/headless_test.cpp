// The headless backend itself: its script, clock, logs, end of run and the
// PNG it writes.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/png_writer.h"
#include "pixels/palette.h"
#include "services/keys.h"
#include "services/platform/headless/headless.h"
#include "services/services.h"
#include "tests/support/scratch.h"

namespace mv {
namespace {

// Drives the headless platform from a script of timed events and checks what comes out: the keys,
// the virtual clock, the tone and return logs, the pixels and the PNG files. Sleeping or calling a
// service moves the virtual clock, and events that have fallen due go to a key sink, here one that
// keeps them in order of arrival. Where the services are needed, they are built on the platform
// and destroyed before it. The PNG tests write a file, read it back through libpng or
// readPngRecord, and remove it by its path.
struct Recorder : KeySink {
  std::vector<std::string> keys;
  void keyPressed(const std::string& k) override { keys.push_back(k); }
};

// The key for 2.0 s is scripted first but arrives last, while the events at 1.0 s keep the order
// of the calls that added them. A modifier reaches the sink as an empty string.
TEST(Headless, EventsArriveInTimeOrderAndInScriptOrderAtTheSameTime) {
  HeadlessPlatform hp(0.0);
  hp.keyAt(2.0, "c");
  hp.typeAt(1.0, "ab");
  hp.modifierAt(1.0);
  hp.keyAt(1.0, keys::F2);
  Recorder r;
  // Pumping delivers what is due without moving the clock, so at time 0 nothing arrives.
  hp.pumpEvents(r);
  EXPECT_TRUE(r.keys.empty());
  hp.sleepUntil(hp.nowMusicTicks() + 2000, r);  // 3.4 s
  EXPECT_EQ(r.keys, (std::vector<std::string>{"a", "b", "", keys::F2, "c"}));
  EXPECT_TRUE(hp.scriptSpent());
}

// The limit of 100000 music ticks lies far beyond the key at 1 s, so only the event can end the
// first sleep. The tolerance of 0.002 s is a little more than one music tick.
TEST(Headless, SleepUntilInputStopsAtTheNextEvent) {
  HeadlessPlatform hp(0.0);
  hp.keyAt(1.0, "x");
  Recorder r;
  hp.sleepUntilInput(hp.nowMusicTicks() + 100000, r);
  EXPECT_NEAR(hp.elapsedSeconds(), 1.0, 0.002);
  EXPECT_EQ(r.keys.size(), 1u);
  hp.sleepUntilInput(hp.nowMusicTicks() + 100, r);  // nothing left: the whole time
  EXPECT_NEAR(hp.elapsedSeconds(), 1.0 + 100 * MusicTickSeconds, 0.002);
}

// 10:00 is 36000 s, and 36000 / 86400 of a day of 1573040 clock ticks is 655433.3, cut to 655433.
// The elapsed time counts from the start of the run, not from midnight.
TEST(Headless, VirtualClockStartsAtTheGivenTimeOfDay) {
  HeadlessPlatform hp;  // 10:00
  EXPECT_EQ(hp.nowMusicTicks() / MusicTicksPerClockTick, 655433u);
  EXPECT_EQ(hp.elapsedSeconds(), 0.0);
}

// A tone takes up the sum of its last two numbers: 50 + 10 and 30 + 0 make 90 music ticks. At 70
// there are 20 left, and the second tone starts at 60, where the first one ends.
TEST(Headless, ToneQueueIsTimedByTheVirtualClock) {
  HeadlessPlatform hp(0.0);
  Recorder r;
  hp.queueTone({100, 50, 10});
  hp.queueTone({200, 30, 0});
  EXPECT_EQ(hp.queuedMusicTicks(), 90u);
  hp.sleepUntil(70, r);
  EXPECT_EQ(hp.queuedMusicTicks(), 20u);
  hp.sleepUntil(200, r);
  EXPECT_EQ(hp.queuedMusicTicks(), 0u);
  hp.queueTone({300, 5, 5});
  ASSERT_EQ(hp.tones().size(), 3u);
  EXPECT_EQ(hp.tones()[0].startMusicTicks, 0u);
  EXPECT_EQ(hp.tones()[1].startMusicTicks, 60u);
  EXPECT_EQ(hp.tones()[2].startMusicTicks, 200u);  // an empty queue starts now
  EXPECT_EQ(hp.tones()[1].tone.divisor, 200u);
}

// The beep returns after 8 clock ticks and the wait of one second takes 18 more, which makes 26.
// The key at 5 s comes long after that, about 1.4 s into the run, and so cannot shorten the wait.
TEST(Headless, ReturnsAreLoggedWithTheirTimes) {
  HeadlessPlatform hp(0.0);
  Services svc(hp);
  hp.keyAt(5, "k");
  svc.sound.beep();
  svc.keyboard.waitForKey(1);
  ASSERT_EQ(hp.returns().size(), 2u);
  EXPECT_EQ(hp.returns()[0].call, ServiceCall::Beep);
  EXPECT_EQ(hp.returns()[0].musicTicks, 8 * MusicTicksPerClockTick);
  EXPECT_EQ(hp.returns()[1].call, ServiceCall::WaitForKey);
  EXPECT_EQ(hp.returns()[1].musicTicks, 26 * MusicTicksPerClockTick);
}

// The pixels belong to the platform, so a picture can still be read or saved once the services are
// gone. Coordinates outside the 640 x 480 screen read as 0.
TEST(Headless, FramebufferOutlivesTheServices) {
  HeadlessPlatform hp;
  {
    // The inner block ends the life of the services before the pixel is read again.
    Services svc(hp);
    svc.screen.setGraphicsMode();
    svc.screen.setPoint(10, 20, 7);
    svc.screen.flushPoints();
    EXPECT_EQ(hp.pixel(10, 20), 7);
  }
  EXPECT_EQ(hp.pixel(10, 20), 7);
  EXPECT_EQ(hp.pixel(-1, 20), 0);
  EXPECT_EQ(hp.pixel(640, 0), 0);
}

// The 307200 points are 640 x 480, one whole picture, so plotting them must cost just the seconds
// set for a picture. With 0, drawing takes no virtual time.
TEST(Headless, DrawingTimeIsSettable) {
  const struct { double secondsPerPicture, expected; } cases[] = {{2.0, 2.0}, {0.0, 0.0}, {10.0, 10.0}};
  for (const auto& c : cases) {
    HeadlessPlatform hp(0.0);
    hp.setSecondsPerPicture(c.secondsPerPicture);
    Services svc(hp);
    for (int k = 0; k < 307200; ++k) svc.screen.setPoint(k % 640, k / 640, 1);
    svc.screen.flushPoints();
    EXPECT_NEAR(hp.elapsedSeconds(), c.expected, 0.002) << c.secondsPerPicture;
  }
}

// An empty poll ends the run only when the script has nothing more to give. With "b" still to come
// it returns an empty string; once "b" has been taken, the same call throws and the platform
// reports that it wants to quit.
TEST(Headless, LateScriptEventsKeepTheRunGoing) {
  HeadlessPlatform hp(0.0);
  Services svc(hp);
  hp.keyAt(0.5, "a");
  svc.keyboard.waitForKey(0);
  EXPECT_EQ(svc.keyboard.pollKey(), "a");
  hp.keyAt(1.0, "b");  // added after the first ones were spent
  EXPECT_EQ(svc.keyboard.pollKey(), "");
  svc.keyboard.waitForKey(0);
  EXPECT_EQ(svc.keyboard.pollKey(), "b");
  EXPECT_THROW(svc.keyboard.pollKey(), ProgramExit);
  EXPECT_TRUE(hp.quitRequested());
}

// Reads an indexed PNG back: palette and colour numbers.
struct PngImage {
  int width = 0, height = 0, bitDepth = 0, colourType = 0;
  std::vector<Rgb> palette;
  std::vector<uint8_t> index;
};

// Returns false when the file cannot be opened or libpng reports an error. On success img holds
// the size, the palette and one colour number per pixel, row after row from the top; img should
// start out empty, since palette entries are appended.
bool readPng(const std::string& path, PngImage& img) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handler given above, libpng jumps back here on an error, so this branch has to
  // free its structures and close the file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  img.width = static_cast<int>(png_get_image_width(png, info));
  img.height = static_cast<int>(png_get_image_height(png, info));
  // Read before the unpacking below is applied, so this is the depth stored in the file.
  img.bitDepth = png_get_bit_depth(png, info);
  img.colourType = png_get_color_type(png, info);
  png_colorp pal = nullptr;
  int n = 0;
  png_get_PLTE(png, info, &pal, &n);
  // The palette pointer leads into libpng's own structures, so the entries are copied before those
  // are destroyed.
  for (int i = 0; i < n; ++i) img.palette.push_back({pal[i].red, pal[i].green, pal[i].blue});
  png_set_packing(png);  // one byte per pixel
  // Puts the requested unpacking into effect; it has to come before the first row is read.
  png_read_update_info(png, info);
  img.index.resize(static_cast<size_t>(img.width) * static_cast<size_t>(img.height));
  for (int y = 0; y < img.height; ++y)
    png_read_row(png, img.index.data() + static_cast<size_t>(y) * static_cast<size_t>(img.width), nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

// The process id keeps test programs running at the same time apart. Only a path is made, no file,
// and the calling test removes what it writes there.
std::string tempPath(const char* name) {
  return (std::filesystem::temp_directory_path() /
          (std::string("morvanel-test-") + std::to_string(::getpid()) + "-" + name))
      .string();
}

TEST(HeadlessPng, ScreenRoundTrip) {
  HeadlessPlatform hp;
  Services svc(hp);
  svc.screen.setGraphicsMode();
  // One point for each of the 16 colours, from (3, 1) for colour 0 to (603, 451) for colour 15.
  // The extra point below lies in the bottom right corner, so a lost last row or column would
  // show.
  for (int c = 0; c < 16; ++c) svc.screen.setPoint(c * 40 + 3, c * 30 + 1, static_cast<int16_t>(c));
  svc.screen.setPoint(639, 479, 9);
  svc.screen.flushPoints();
  const std::string path = tempPath("screen.png");
  ASSERT_TRUE(hp.savePng(path));
  PngImage img;
  ASSERT_TRUE(readPng(path, img));
  // Removed before the checks that follow, so that a failure there leaves no file behind.
  std::filesystem::remove(path);
  EXPECT_EQ(img.width, 640);
  EXPECT_EQ(img.height, 480);
  EXPECT_EQ(img.colourType, PNG_COLOR_TYPE_PALETTE);
  ASSERT_EQ(img.palette.size(), 16u);
  for (size_t c = 0; c < 16; ++c) EXPECT_EQ(img.palette[c], Palette[c]);
  EXPECT_TRUE(std::equal(img.index.begin(), img.index.end(), hp.framebuffer().begin()));
}

// At two pixels to a byte, a row of 5 would end half way through one, so mistakes in row length
// show up here. Failures come back as errno values.
TEST(HeadlessPng, OddWidthsAndFailures) {
  const uint8_t pixels[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 31};  // 5 x 3, 31 -> 15
  const std::string path = tempPath("odd.png");
  ASSERT_TRUE(writePng(path, pixels, 5, 3).ok());
  PngImage img;
  ASSERT_TRUE(readPng(path, img));
  EXPECT_EQ(img.width, 5);
  EXPECT_EQ(img.height, 3);
  EXPECT_EQ(img.index, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  // Kept to show that a refused write leaves the existing file as it was, byte for byte.
  const std::string before = testing::readBytes(path);
  EXPECT_EQ(writePng(path, pixels, 3, 5, IfExists::Fail).error, EEXIST);  // never overwrites
  EXPECT_EQ(testing::readBytes(path), before);
  // The file has to go first: the last check wants to see that the write with width 0 creates
  // none.
  std::filesystem::remove(path);
  EXPECT_EQ(writePng("/nonexistent-dir/x.png", pixels, 5, 3).error, ENOENT);
  EXPECT_EQ(writePng(path, pixels, 0, 3).error, EINVAL);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A PNG without a record is still readable; only its record is absent. Readable and present are
// therefore checked apart.
TEST(HeadlessPng, RecordLineTravelsInItsTextChunk) {
  const uint8_t pixels[] = {1, 2, 3, 4, 5, 6};
  const std::string line = "  4   2  57   8  41 .31234 .06789 47.2500 0.26180     7     1   0   2     3 14  7 ";
  struct Case {
    const char* what;
    std::string record;  // written with the image; empty: none
    std::optional<std::string> readBack;
  };
  const Case cases[] = {
      {"with the record", line, line},
      {"without", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = tempPath("record.png");
    ASSERT_TRUE(writePng(path, pixels, 3, 2, IfExists::Replace, c.record).ok());
    const PngRecord got = readPngRecord(path);
    EXPECT_TRUE(got.readable) << got.problem;
    EXPECT_EQ(got.record, c.readBack);
    PngImage img;
    ASSERT_TRUE(readPng(path, img));  // the chunk does not disturb the image
    EXPECT_EQ(img.index, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    // Encoding in memory must give the same bytes as the file holds.
    const std::vector<uint8_t> encoded = encodePng(pixels, 3, 2, c.record);
    EXPECT_EQ(std::string(encoded.begin(), encoded.end()), testing::readBytes(path));
    std::filesystem::remove(path);
  }
}

TEST(HeadlessPng, RecordOfFilesThatAreNoPngSaysWhy) {
  const uint8_t pixels[] = {1, 2, 3, 4, 5, 6};
  const std::vector<uint8_t> good = encodePng(pixels, 3, 2, "  1   1   1   1   1 .10000 ");
  const std::string path = tempPath("bad.png");
  struct Case {
    const char* what;
    std::string bytes;  // "-": no file
    std::string problem;
  };
  const Case cases[] = {
      {"missing", "-", "No such file"},
      {"empty", "", "not a PNG file"},
      {"text", "nr  fig fig2 fr imdl\r\n", "not a PNG file"},
      {"cut short", std::string(good.begin(), good.begin() + 60), "damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the case before wrote; for the "missing" case this is all the preparation there
    // is.
    std::filesystem::remove(path);
    if (c.bytes != "-") testing::writeBytes(path, c.bytes);
    const PngRecord got = readPngRecord(path);
    EXPECT_FALSE(got.readable);
    EXPECT_FALSE(got.record.has_value());
    EXPECT_NE(got.problem.find(c.problem), std::string::npos) << got.problem;
  }
  // The path must be free again, because mkfifo fails on a name that exists.
  std::filesystem::remove(path);
  const PngRecord dir = readPngRecord(std::filesystem::temp_directory_path().string());
  EXPECT_FALSE(dir.readable);
  EXPECT_NE(dir.problem.find("directory"), std::string::npos) << dir.problem;
  // A FIFO is refused at once instead of waiting for a writer.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const PngRecord fifo = readPngRecord(path);
  EXPECT_FALSE(fifo.readable);
  EXPECT_EQ(fifo.problem, "not a regular file");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace mv
