// The size dialog of the classic program: its answers, its checks in turn,
// the beep and the whole dialog again, and what it shows where.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classic/classic.h"
#include "tests/shell/support.h"

namespace mv {
namespace {

using testing::RecordingPlatform;
using testing::screenIsBlack;
using testing::screenText;
using testing::showsText;
using testing::tune;

class SizeDialogTest : public ::testing::Test {
 protected:
  RecordingPlatform platform;
  Services svc{platform};

  void SetUp() override {
    platform.setSecondsPerPicture(0);
    svc.screen.setGraphicsMode();
  }

  // Types one answer per prompt, each while the dialog waits for it. A
  // dialog that asks more often than answers are given ends the run.
  Extents ask(const std::vector<std::string>& answers) {
    double t = platform.elapsedSeconds();
    for (const std::string& a : answers) platform.typeAt(t += 1, a + "\r");
    return askGridSize(svc);
  }
};

bool rowIsBlack(const Framebuffer& fb, int row) {
  for (int y = (row - 1) * 16; y < row * 16; ++y)
    for (int x = 0; x < ScreenWidth; ++x)
      if (fb[static_cast<size_t>(y * ScreenWidth + x)] != 0) return false;
  return true;
}

TEST_F(SizeDialogTest, AnswersAndChecks) {
  struct Case {
    const char* what;
    std::vector<std::string> answers;  // two per round
    float hPix, vPix;
  };
  const Case cases[] = {
      {"ENTER twice gives the default", {"", ""}, 320, 240},
      {"0 means the default", {"0", "0"}, 320, 240},
      {"unreadable entries mean the default", {"x12", "abc"}, 320, 240},
      {"a product below the limit", {"640", "343"}, 640, 343},
      {"a product equal to the limit", {"500", "440"}, 500, 440},
      {"a fraction is kept as typed", {"250.5", "240"}, 250.5f, 240},
      {"the smallest extents", {"100", "100"}, 100, 100},
      {"a product above the limit", {"640", "344", "", ""}, 320, 240},
      {"horizontal below 100", {"99", "240", "100", "240"}, 100, 240},
      {"horizontal above 640", {"640.5", "200", "640", "200"}, 640, 200},
      {"negative horizontal", {"-5", "240", "", ""}, 320, 240},
      {"negative vertical", {"320", "-5", "", ""}, 320, 240},
      {"vertical above 480", {"200", "481", "200", "480"}, 200, 480},
      {"vertical below 100", {"320", "99.9", "320", "100"}, 320, 100},
      {"too large for a single", {"1e40", "240", "", ""}, 320, 240},
      {"two rejections in a row", {"99", "99", "700", "100", "", ""}, 320, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size_t mark = platform.toneMark();
    const Extents e = ask(c.answers);
    EXPECT_EQ(e.hPix, c.hPix);
    EXPECT_EQ(e.vPix, c.vPix);
    // One beep for every rejected round, and nothing left pending.
    std::vector<testing::Note> beeps;
    for (size_t round = 1; round < c.answers.size() / 2; ++round) beeps.push_back(tune("beep")[0]);
    EXPECT_EQ(platform.notesSince(mark), beeps);
    EXPECT_EQ(svc.faults.pending(), 0);
    EXPECT_TRUE(platform.scriptSpent());
  }
}

TEST_F(SizeDialogTest, RowsColoursAndTheDialogAgain) {
  const std::string horizontal = classictexts::SizePromptHorizontal;
  const std::string vertical = classictexts::SizePromptVertical;
  svc.screen.setTextColour(12);
  svc.screen.writeText("left over");
  ask({"640", "344", "250.5", "240"});

  // What the screen showed as each line input returned.
  ASSERT_EQ(platform.shots.size(), 4u);
  const Framebuffer& first = platform.shots[0].screen;
  EXPECT_TRUE(rowIsBlack(first, 1)) << screenText(first);
  EXPECT_TRUE(showsText(first, 8, 1, classictexts::SizeTitle, 3)) << screenText(first);
  EXPECT_TRUE(showsText(first, 9, 1, classictexts::SizeProduct, 3));
  EXPECT_TRUE(rowIsBlack(first, 10));
  EXPECT_TRUE(showsText(first, 11, 1, horizontal + "640", 3));
  EXPECT_TRUE(rowIsBlack(first, 12));

  const Framebuffer& second = platform.shots[1].screen;
  EXPECT_TRUE(showsText(second, 11, 1, horizontal + "640", 3));
  EXPECT_TRUE(rowIsBlack(second, 12));
  EXPECT_TRUE(showsText(second, 13, 1, vertical + "344", 3)) << screenText(second);

  // The rejected pair cleared the screen and the dialog started afresh.
  const Framebuffer& again = platform.shots[2].screen;
  EXPECT_TRUE(showsText(again, 8, 1, classictexts::SizeTitle, 3));
  EXPECT_TRUE(showsText(again, 11, 1, horizontal + "250.5", 3)) << screenText(again);
  EXPECT_TRUE(rowIsBlack(again, 13));

  // Accepted: the screen is cleared, the text colour stays cyan.
  EXPECT_TRUE(screenIsBlack(svc.screen.framebuffer()));
  EXPECT_EQ(svc.screen.cursorRow(), 1);
  EXPECT_EQ(svc.screen.cursorColumn(), 1);
  EXPECT_EQ(svc.screen.textColour(), 3);
}

}  // namespace
}  // namespace mv
