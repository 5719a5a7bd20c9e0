// Both programs from their start, headless, in a scratch working directory:
// the parameter file they keep there, and how they end.
#include <gtest/gtest.h>

#include <filesystem>

#include "classic/classic.h"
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

// What the command line may set: the parameter file's place and the seed.
// A seeded run saves the same records every time, whatever the clock says;
// the file named is the only one written.
class RunSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.file(""));
    std::filesystem::create_directory("elders");
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  // The help pages, two saves, ESC; the classic program takes the default
  // size first. Returns the file's bytes.
  static std::string savedRecords(bool classic, const RunSettings& run, double clockSeconds) {
    HeadlessPlatform platform(clockSeconds);
    platform.setSecondsPerPicture(1);
    platform.keyAt(1, "x");
    platform.keyAt(2, "y");
    if (classic) platform.typeAt(3, "\r\r");
    platform.keyAt(5, keys::Enter);
    platform.keyAt(10, keys::Enter);
    platform.keyAt(20, keys::Esc);
    const int status = classic ? runClassic(platform, run) : runMorvanel(platform, dutchTexts(), run);
    EXPECT_EQ(status, 0);
    return readBytes(run.parameterFile.empty() ? "MORVANEL.txt" : run.parameterFile);
  }

  testing::ScratchDir dir_;
  std::filesystem::path previous_;
};

TEST_F(RunSettingsTest, SeedRepeatsTheSessionAndFileNamesThePlace) {
  for (bool classic : {false, true}) {
    SCOPED_TRACE(classic ? "classic" : "current");
    const std::string a = classic ? "elders/a.txt" : "elders/a-current.txt";
    const std::string b = classic ? "elders/b.txt" : "elders/b-current.txt";
    const std::string first = savedRecords(classic, {a, 4711}, 36000);
    const std::string again = savedRecords(classic, {b, 4711}, 50000.5);
    ASSERT_GT(first.size(), 100u);
    EXPECT_EQ(again, first);
    EXPECT_FALSE(std::filesystem::exists("MORVANEL.txt"));

    // Another seed, or none, draws other pictures.
    EXPECT_NE(savedRecords(classic, {classic ? "elders/c.txt" : "elders/c-current.txt", 4712}, 36000), first);
    EXPECT_NE(savedRecords(classic, {}, 36000), first);
    std::filesystem::remove("MORVANEL.txt");
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, ProgramsTest,
                         ::testing::Values(Language{"Dutch", &dutchTexts}, Language{"English", &englishTexts}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace mv
