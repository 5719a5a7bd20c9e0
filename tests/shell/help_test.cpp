// The help screen: both pages in both languages, and how its keys act.
#include <gtest/gtest.h>

#include "tests/shell/session.h"

namespace mv {
namespace {

using testing::RecordingPlatform;
using testing::rowText;
using testing::screenText;
using testing::Session;
using testing::showsText;
using testing::tune;
using testing::tunes;

struct Language {
  const char* name;
  const TextSet& (*texts)();
  size_t helpLines;
};

const Language Languages[] = {{"Dutch", &dutchTexts, 18}, {"English", &englishTexts, 17}};

class HelpTest : public ::testing::TestWithParam<Language> {
 protected:
  // Runs the program from the start; the run ends by itself when the
  // script is spent and the program waits for a key.
  int run(Session& s) {
    return runProgram(s.svc, [&] { s.program.main(); });
  }
};

TEST_P(HelpTest, PageOneWelcomes) {
  Session s(GetParam().texts());
  // No key: the run ends in the wait of page 1, which then still shows.
  EXPECT_EQ(run(s), 0);
  const TextSet& t = GetParam().texts();
  const Framebuffer& fb = s.platform.framebuffer();
  SCOPED_TRACE(screenText(fb));
  EXPECT_TRUE(showsText(fb, 10, 1, t.welcome, 11));
  EXPECT_TRUE(showsText(fb, 12, 1, t.credit, 14));
  EXPECT_TRUE(showsText(fb, 14, 1, t.design, 2));
  EXPECT_TRUE(showsText(fb, 24, 1, t.promptPage1, 12));
  for (int row : {1, 9, 11, 13, 15, 23, 25}) EXPECT_EQ(rowText(fb, row), std::string(80, ' ')) << row;
  EXPECT_EQ(s.platform.notesSince(0), tune("beep"));
}

TEST_P(HelpTest, PageTwoListsTheKeys) {
  Session s(GetParam().texts());
  s.platform.keyAt(1, "x");
  EXPECT_EQ(run(s), 0);
  const TextSet& t = GetParam().texts();
  ASSERT_EQ(t.helpLines.size(), GetParam().helpLines);
  const Framebuffer& fb = s.platform.framebuffer();
  SCOPED_TRACE(screenText(fb));
  EXPECT_EQ(rowText(fb, 1), std::string(80, ' '));
  EXPECT_TRUE(showsText(fb, 2, 1, t.helpTitle, 11));
  EXPECT_EQ(rowText(fb, 3), std::string(80, ' '));
  int row = 4;
  for (const std::string& line : t.helpLines) EXPECT_TRUE(showsText(fb, row++, 1, line, 3)) << line;
  for (; row < 24; ++row) EXPECT_EQ(rowText(fb, row), std::string(80, ' ')) << row;
  EXPECT_TRUE(showsText(fb, 24, 1, t.promptPage2, 12));
  EXPECT_EQ(s.svc.screen.cursorRow(), 26);
  EXPECT_EQ(s.svc.screen.cursorColumn(), 14);
  EXPECT_EQ(s.platform.notesSince(0), tunes({"beep", "beep"}));
}

TEST_P(HelpTest, EscOnPageTwoEndsBeforeAnyPicture) {
  Session s(GetParam().texts());
  // ESC on page 1 only turns the page.
  s.platform.keyAt(1, keys::Esc);
  s.platform.keyAt(2, keys::Esc);
  s.platform.keyAt(3, "z");  // never reached
  EXPECT_EQ(run(s), 0);
  EXPECT_LT(s.now(), 3);
  EXPECT_TRUE(showsText(s.platform.framebuffer(), 24, 1, GetParam().texts().promptPage2, 12));
  EXPECT_EQ(s.platform.notesSince(0), tunes({"beep", "beep"}));
}

INSTANTIATE_TEST_SUITE_P(Languages, HelpTest, ::testing::ValuesIn(Languages),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(HelpKeys, KeyTypedAheadOnPageOneIsTheKeyPageTwoTests) {
  Session s;
  // Keys typed during the beep of page 1 wait in the buffer and do not end
  // the waits; each poll takes the oldest of them.
  s.platform.keyAt(0.1, "q");
  s.platform.keyAt(0.2, keys::Esc);
  s.platform.keyAt(1, "a");  // ends page 1; its poll takes "q"
  s.platform.keyAt(2, "b");  // ends page 2; its poll takes the ESC
  s.platform.keyAt(3, "z");
  EXPECT_EQ(runProgram(s.svc, [&] { s.program.main(); }), 0);
  EXPECT_LT(s.now(), 3);
}

TEST(HelpKeys, AnyOtherKeyOnPageTwoClearsTheScreenAndIsDropped) {
  Session s;
  s.start();
  EXPECT_TRUE(s.state().key.empty());
  EXPECT_TRUE(testing::screenIsBlack(s.svc.screen.framebuffer()));
  EXPECT_EQ(s.svc.screen.textColour(), 12);
  // The key that closed the help ("y") is not left for the first poll.
  EXPECT_EQ(s.svc.keyboard.pollKey(), "");
}

}  // namespace
}  // namespace mv
