// The screensaver mode, headless: the pictures the picture cycle draws when
// no key is pressed, each held for the delay; no help screen, no sound, no
// parameter file written; with a file, its records in turn, over and over.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "programs/entry.h"
#include "programs/saver.h"
#include "render/picture.h"
#include "render/sources.h"
#include "tests/shell/support.h"

namespace mv {
namespace {

using testing::readBytes;

class SaverModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.file(""));
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  // Times at which the held pictures' waits ended, in seconds.
  static std::vector<double> heldUntil(const HeadlessPlatform& p) {
    std::vector<double> t;
    for (const auto& r : p.returns()) {
      if (r.call == ServiceCall::WaitForKey)
        t.push_back(static_cast<double>(r.musicTicks - p.startMusicTicks()) * MusicTickSeconds);
    }
    return t;
  }

  testing::ScratchDir dir_;
  std::filesystem::path previous_;
};

TEST_F(SaverModeTest, SeededPicturesAreTheProgramsWithTheDelayBetween) {
  HeadlessPlatform platform;
  platform.setSecondsPerPicture(1);
  // The window goes away while the tenth picture is held (each takes 1 s
  // to draw and is held 3 s).
  platform.closeAt(38.5);
  EXPECT_EQ(runSaver(platform, dutchTexts(), {"", 777}, 3), 0);

  EXPECT_TRUE(platform.tones().empty());
  EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::current_path()));
  const std::vector<double> held = heldUntil(platform);
  ASSERT_GE(held.size(), 5u);
  for (size_t k = 1; k < held.size(); ++k) {
    // One picture's drawing (1 s) and the delay (3 s, in whole clock ticks).
    EXPECT_GE(held[k] - held[k - 1], 3.9) << k;
    EXPECT_LT(held[k] - held[k - 1], 4.6) << k;
  }

  // The picture held at the end is the one the render tool draws for the
  // same seed at that place: the same draws, passes and renderers.
  render::SeedDraws draws(777);
  render::PictureMaker maker;
  std::unique_ptr<Framebuffer> last;
  EXPECT_EQ(held.size(), 9u);
  for (size_t shown = 0; shown < held.size() + 1;) {
    render::PictureResult r = maker.make(draws.next());
    if (r.pass != PassResult::Drawable) continue;
    last = std::move(r.image);
    ++shown;
  }
  ASSERT_TRUE(last);
  EXPECT_TRUE(platform.framebuffer() == *last);
}

TEST_F(SaverModeTest, FileRecordsInTurnOverAndOverOnlyRead) {
  // Two records saved by the program.
  {
    HeadlessPlatform p;
    p.setSecondsPerPicture(1);
    p.keyAt(1, "x");
    p.keyAt(2, "y");
    p.keyAt(3, "\r");
    p.keyAt(4, "\r");
    p.keyAt(5, "\x1b");
    ASSERT_EQ(runMorvanel(p, dutchTexts()), 0);
  }
  const std::string bytes = readBytes("MORVANEL.txt");
  std::filesystem::rename("MORVANEL.txt", "saved.txt");
  std::filesystem::permissions("saved.txt", std::filesystem::perms::owner_read);

  HeadlessPlatform platform;
  platform.setSecondsPerPicture(0.5);
  platform.closeAt(30);
  EXPECT_EQ(runSaver(platform, dutchTexts(), {"saved.txt", std::nullopt}, 2), 0);
  EXPECT_EQ(readBytes("saved.txt"), bytes);
  EXPECT_FALSE(std::filesystem::exists("MORVANEL.txt"));
  // Records 1, 2, 1, 2, ...: each end of the file is the slideshow's, its
  // last picture once more and the closing tune of two notes (never heard
  // from the real screensaver), and then the first record again.
  EXPECT_GE(heldUntil(platform).size(), 6u);
  EXPECT_GE(platform.tones().size(), 4u);
  EXPECT_EQ(platform.tones().size() % 2, 0u);

  // The picture held at the end is one of the file's records as the render
  // tool draws it (below the slideshow's number in the top text row).
  const render::RecordsRead records = render::readRecords("saved.txt");
  ASSERT_EQ(records.records.size(), 2u);
  render::PictureMaker maker;
  bool found = false;
  for (const render::PictureJob& job : records.records) {
    const render::PictureResult r = maker.make(job);
    ASSERT_TRUE(r.image);
    const size_t below = 16 * ScreenWidth;
    found = found || std::equal(r.image->begin() + below, r.image->end(), platform.framebuffer().begin() + below);
  }
  EXPECT_TRUE(found);
}

TEST_F(SaverModeTest, FileWithoutRecordsGivesRandomPictures) {
  testing::writeBytes("empty.txt", testing::FileHeader + "\r\n\r\n");
  HeadlessPlatform platform;
  platform.setSecondsPerPicture(0.5);
  platform.closeAt(20);
  EXPECT_EQ(runSaver(platform, dutchTexts(), {"empty.txt", 5}, 2), 0);
  EXPECT_GE(heldUntil(platform).size(), 4u);
  EXPECT_EQ(readBytes("empty.txt"), testing::FileHeader + "\r\n\r\n");
}

// A damaged file ends each round where the damage is, as the file's end
// would; one that never gives a picture (a line of megabytes, a record cut
// short at the start) gives random pictures, as a file without records does.
TEST_F(SaverModeTest, DamagedFileIsPlayedUpToTheDamageOrGivesRandomPictures) {
  const std::string good =
      " 1" + std::string(" 12   2  57   8  41 .31234 .06789 47.2500 0.26180     7     1   0   5     3 14  7  0  9 11 ")
                 .substr(3);
  struct Case {
    const char* what;
    std::string content;
  };
  const Case cases[] = {
      {"a record cut short after a good one", testing::FileHeader + "\r\n\r\n" + good + "\r\n  2   1   2\r\n"},
      {"a record cut short alone", testing::FileHeader + "\r\n\r\n  2   1   2\r\n"},
      {"a line of megabytes", std::string(5 << 20, '7') + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::writeBytes("damaged.txt", c.content);
    HeadlessPlatform platform;
    platform.setSecondsPerPicture(0.5);
    platform.closeAt(20);
    EXPECT_EQ(runSaver(platform, englishTexts(), {"damaged.txt", 5}, 2), 0);
    EXPECT_GE(heldUntil(platform).size(), 4u);
    EXPECT_EQ(readBytes("damaged.txt"), c.content);
  }
}

TEST_F(SaverModeTest, MissingFileIsAnErrorReport) {
  HeadlessPlatform platform;
  platform.closeAt(30);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(runSaver(platform, englishTexts(), {"nowhere.txt", std::nullopt}, 2), 1);
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("Error 53"), std::string::npos);
  // In the program's language.
  EXPECT_NE(report.find("nowhere.txt: no such file or directory"), std::string::npos) << report;
  EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::current_path()));
}

}  // namespace
}  // namespace mv
