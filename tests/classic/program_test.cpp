// The classic program from its start, headless, in a scratch working
// directory: the records it writes there over two runs, and how it ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "classic/classic.h"
#include "services/keys.h"
#include "tests/shell/support.h"

namespace mv {
namespace {

using testing::Note;
using testing::readBytes;
using testing::tunes;

class ClassicProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.file(""));
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  static std::vector<Note> notes(const HeadlessPlatform& platform) {
    std::vector<Note> out;
    for (const auto& t : platform.tones()) out.emplace_back(t.tone.divisor, t.tone.soundMusicTicks);
    return out;
  }

 private:
  testing::ScratchDir dir_;
  std::filesystem::path previous_;
};

TEST_F(ClassicProgramTest, EveryRunNumbersItsRecordsFromOneWithoutHeader) {
  // One run: the help pages, the default size, one save, ESC. A key after
  // the ESC shows whether the program ended by it.
  auto run = [](HeadlessPlatform& platform, const std::string& save) {
    platform.setSecondsPerPicture(1);
    platform.keyAt(1, "x");
    platform.keyAt(2, "y");
    platform.typeAt(3, "\r\r");
    platform.keyAt(4, save);
    platform.keyAt(20, keys::Esc);
    platform.keyAt(100, "z");
    return runClassic(platform);
  };

  HeadlessPlatform first;
  EXPECT_EQ(run(first, keys::Enter), 0);
  EXPECT_FALSE(first.scriptSpent());
  EXPECT_FALSE(first.displayOpen());
  EXPECT_EQ(notes(first), tunes({"beep", "beep"}));  // ENTER and ESC are silent
  std::string bytes = readBytes("MORVANEL.txt");
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(0, 4), "  1 ");
  EXPECT_EQ(bytes.find("\r\n"), bytes.size() - 2);

  // SPACE switching family mode on saves as ENTER does; the numbering
  // starts again.
  HeadlessPlatform second;
  EXPECT_EQ(run(second, keys::Space), 0);
  EXPECT_FALSE(second.scriptSpent());
  EXPECT_EQ(notes(second), tunes({"beep", "beep", "o3l12cg"}));
  std::string both = readBytes("MORVANEL.txt");
  ASSERT_GT(both.size(), bytes.size());
  EXPECT_EQ(both.substr(0, bytes.size()), bytes);
  EXPECT_EQ(both.substr(bytes.size(), 4), "  1 ");
  EXPECT_EQ(both.find("\r\n", bytes.size()), both.size() - 2);
}

TEST_F(ClassicProgramTest, EscOnTheHelpEndsBeforeTheSizeDialog) {
  HeadlessPlatform platform;
  platform.keyAt(1, "x");
  platform.keyAt(2, keys::Esc);
  platform.keyAt(100, "z");
  EXPECT_EQ(runClassic(platform), 0);
  EXPECT_FALSE(platform.scriptSpent());
  for (const auto& r : platform.returns()) EXPECT_NE(r.call, ServiceCall::ReadNumberLine);
  EXPECT_FALSE(std::filesystem::exists("MORVANEL.txt"));
}

}  // namespace
}  // namespace mv
