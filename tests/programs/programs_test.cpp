// Both programs from their start, headless, in a scratch working directory:
// the parameter file they keep there, and how they end.
#include <gtest/gtest.h>

#include <filesystem>

#include "programs/entry.h"
#include "services/keys.h"
#include "tests/shell/support.h"

namespace mv {
namespace {

using testing::FileHeader;
using testing::readBytes;
using testing::tunes;

struct Language {
  const char* name;
  const TextSet& (*texts)();
};

class ProgramsTest : public ::testing::TestWithParam<Language> {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.file(""));
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  // One run: the help pages, two saves, ESC. A key after the ESC shows
  // whether the program ended by it.
  int session(HeadlessPlatform& platform) {
    platform.setSecondsPerPicture(1);
    platform.keyAt(1, "x");
    platform.keyAt(2, "y");
    platform.keyAt(4, keys::Enter);
    platform.keyAt(7, keys::Enter);
    platform.keyAt(10, keys::Esc);
    platform.keyAt(100, "z");
    return runMorvanel(platform, GetParam().texts());
  }

 private:
  testing::ScratchDir dir_;
  std::filesystem::path previous_;
};

TEST_P(ProgramsTest, SavesInTheWorkingDirectoryAndContinuesTheNumbering) {
  HeadlessPlatform first;
  EXPECT_EQ(session(first), 0);
  EXPECT_FALSE(first.scriptSpent());  // ESC ended it
  EXPECT_FALSE(first.displayOpen());
  std::vector<testing::Note> notes;
  for (const auto& t : first.tones()) notes.emplace_back(t.tone.divisor, t.tone.soundMusicTicks);
  EXPECT_EQ(notes, tunes({"beep", "beep", "beep"}));

  std::string bytes = readBytes("MORVANEL.txt");
  ASSERT_GE(bytes.size(), 90u);
  EXPECT_EQ(bytes.substr(0, 90), FileHeader + "\r\n\r\n");
  size_t second = bytes.find("\r\n", 90) + 2;
  EXPECT_EQ(bytes.substr(90, 4), "  1 ");
  EXPECT_EQ(bytes.substr(second, 4), "  2 ");
  EXPECT_EQ(bytes.find("\r\n", second) + 2, bytes.size());

  // The second run appends records 3 and 4 behind the first two.
  HeadlessPlatform again;
  EXPECT_EQ(session(again), 0);
  std::string more = readBytes("MORVANEL.txt");
  EXPECT_EQ(more.substr(0, bytes.size()), bytes);
  EXPECT_EQ(more.substr(bytes.size(), 4), "  3 ");
}

TEST_P(ProgramsTest, FileThatEndsInsideARecordIsReported) {
  const std::string content = FileHeader + "\r\n\r\n  1   2  57   8  41 .31234";
  testing::writeBytes("MORVANEL.txt", content);
  HeadlessPlatform platform;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(session(platform), 1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Error 62 at pgm-ctr:"), std::string::npos);
  EXPECT_EQ(readBytes("MORVANEL.txt"), content);
}

INSTANTIATE_TEST_SUITE_P(Languages, ProgramsTest,
                         ::testing::Values(Language{"Dutch", &dutchTexts}, Language{"English", &englishTexts}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mv
