// The picture cycle: top line, growth, colour variation, the source of each
// pass, and passes that cannot be computed.
#include <gtest/gtest.h>

#include "paramfile/record.h"
#include "tests/shell/session.h"

namespace mv {
namespace {

using testing::Note;
using testing::Session;
using testing::topLine;
using testing::tune;
using testing::tunes;

const std::string Crlf = "\r\n";

class CycleTest : public ::testing::Test {
 protected:
  Session s;
  void SetUp() override { s.start(); }
};

TEST_F(CycleTest, TopLineFollowsAKeptKeyOnly) {
  s.untilShown();
  s.press("b");
  size_t mark = s.platform.topTexts.size();
  s.untilShown();
  // The values of the picture the key acted on, in the colour of the help's prompt.
  EXPECT_TRUE(s.platform.topShowed(mark, topLine(s.params()), 12));

  // Keys that empty the key text leave no top line.
  for (const std::string& key : {keys::F1, std::string("Q")}) {
    if (key == "Q") s.platform.keyAt(s.now() + 5, "w");  // ends the pause
    s.press(key);
    mark = s.platform.topTexts.size();
    s.untilShown();
    EXPECT_EQ(s.platform.topTexts.size(), mark) << key;
  }
  // Nor does a pass without a key.
  mark = s.platform.topTexts.size();
  s.untilShown();
  EXPECT_EQ(s.platform.topTexts.size(), mark);
}

TEST_F(CycleTest, GrowthCapsAtTheSixtySecondStep) {
  struct Case {
    const char* what;
    int16_t growb, growc;
    std::vector<Note> capTunes;
  };
  const Case cases[] = {
      {"b", 1, 0, tune("o1l24c")},
      {"c", 0, 1, tune("o1l12c")},
      {"both, b first", 1, 1, tunes({"o1l24c", "o1l12c"})},
  };
  s.untilShown();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.state().growb = c.growb;
    s.state().growc = c.growc;
    ParameterSet& p = s.params();
    p.b = c.growb ? 0.05f : 0.3f;
    p.c = c.growc ? 0.05f : 0.3f;
    p.kl = 0;  // nothing to compute: every pass is dropped at once, growth goes on
    size_t mark = s.platform.toneMark();
    for (int step = 1; step <= 61; ++step) s.program.picturePass();
    EXPECT_EQ(s.platform.notesSince(mark), std::vector<Note>{});
    if (c.growb) {
      EXPECT_NEAR(p.b, 0.98065, 1e-5);
    }
    if (c.growc) {
      EXPECT_NEAR(p.c, 0.98065, 1e-5);
    }
    if (c.growb + c.growc == 1) {
      EXPECT_EQ(c.growb ? p.c : p.b, 0.3f);  // the other one stays
    }
    s.program.picturePass();
    EXPECT_EQ(s.platform.notesSince(mark), c.capTunes);
    EXPECT_EQ(p.b, c.growb ? 0.05f : 0.3f);
    EXPECT_EQ(p.c, c.growc ? 0.05f : 0.3f);
  }
}

TEST_F(CycleTest, ColourVariationKeepsThePictureButItsColours) {
  s.untilShown();
  s.press("k");
  ParameterSet before = s.params();
  bool klChanged = false;
  for (int pass = 0; pass < 12; ++pass) {
    s.program.picturePass();
    ParameterSet now = s.params();
    EXPECT_GE(now.kl, 2);
    EXPECT_LE(now.kl, 16);
    klChanged = klChanged || now.kl != before.kl;
    now.kl = before.kl;
    now.modl = before.modl;  // set anew by every computed cell
    EXPECT_EQ(now, before);
  }
  EXPECT_TRUE(klChanged);
}

TEST_F(CycleTest, FaultingPassDrawsNothingPollsNothingAndTheCycleGoesOn) {
  s.untilShown();
  s.faultingPassesFromGrowth();
  s.svc.keyboard.keyPressed("b");
  Framebuffer before = s.svc.screen.framebuffer();
  size_t mark = s.platform.toneMark();
  for (int pass = 0; pass < 3; ++pass) {
    EXPECT_EQ(s.program.picturePass(), PassOutcome::Faulted);
    EXPECT_EQ(s.svc.faults.pending(), 0);
    EXPECT_EQ(s.program.engine().lo(), 0);
    EXPECT_EQ(s.program.engine().hi(), 0);
  }
  EXPECT_TRUE(s.svc.screen.framebuffer() == before);
  EXPECT_EQ(s.platform.notesSince(mark), std::vector<Note>{});
  EXPECT_EQ(s.state().growb, 0);  // the waiting key was not taken

  // Free draws again: the next picture comes and takes the key.
  s.state().growc = 0;
  s.untilShown();
  EXPECT_EQ(s.state().growb, 1);
}

class FileCycleTest : public CycleTest {
 protected:
  // Saves the next three pictures as records 1, 2, 3 and returns their lines.
  std::vector<std::string> saveThree() {
    std::vector<std::string> lines;
    for (int k = 0; k < 3; ++k) {
      s.press(keys::Enter);
      lines.push_back(formatRecord(s.svc.format, s.state().nr, s.params(), s.program.engine().colours()));
    }
    return lines;
  }
  ParameterSet fromLine(const std::string& line) {
    ParameterSet p;
    ColourList c;
    parseRecordLine(s.svc, line, p, c);
    return p;
  }
  // The parameters as a record gives them back; modl is set anew by the cells.
  static ParameterSet withoutModl(ParameterSet p) {
    p.modl = 0;
    p.nr = 0;
    return p;
  }
};

TEST_F(FileCycleTest, SlideshowGoesFirstAndRecallFollowsWhenItEnds) {
  s.untilShown();
  std::vector<std::string> lines = saveThree();
  s.state().recall = 1;
  s.state().slideshow = 1;
  s.state().slidepos = 0;
  for (int k = 0; k < 3; ++k) {
    size_t mark = s.platform.toneMark();
    s.program.picturePass();
    EXPECT_EQ(s.platform.notesSince(mark), std::vector<Note>{});  // no dialog beep
    EXPECT_EQ(withoutModl(s.params()), withoutModl(fromLine(lines[static_cast<size_t>(k)])));
  }
  size_t mark = s.platform.toneMark();
  s.program.picturePass();  // looks for 4: the show ends
  EXPECT_EQ(s.platform.notesSince(mark), tune("o1l12gc"));
  EXPECT_EQ(s.state().slideshow, 0);
  EXPECT_EQ(s.state().recall, 1);
  mark = s.platform.toneMark();
  s.recallPass("1");
  EXPECT_EQ(s.platform.notesSince(mark), tune("beep"));
  EXPECT_EQ(withoutModl(s.params()), withoutModl(fromLine(lines[0])));
}

TEST_F(FileCycleTest, RecordThatCannotBeComputedIsSkippedWithTheLowTune) {
  s.untilShown();
  std::vector<std::string> lines = saveThree();
  // Records 2 and 4 edited by hand to kl = 0, with their one colour entry.
  auto klZero = [](const std::string& line) { return line.substr(0, 67) + " 0    " + " 3 "; };
  std::string four = klZero(lines[2]);
  four.replace(0, 3, "  4");
  testing::writeBytes(s.program.file().path, testing::FileHeader + Crlf + Crlf + lines[0] + Crlf + klZero(lines[1]) +
                                                 Crlf + lines[2] + Crlf + four + Crlf);

  // Recall: the dialog comes again after the skipped pass.
  s.state().recall = 1;
  size_t mark = s.platform.toneMark();
  EXPECT_EQ(s.recallPass("2"), PassOutcome::Faulted);
  EXPECT_EQ(s.platform.notesSince(mark), tunes({"beep", "o1l12c"}));
  EXPECT_EQ(s.state().recall, 1);
  EXPECT_EQ(s.svc.faults.pending(), 0);
  EXPECT_TRUE(testing::screenIsBlack(s.svc.screen.framebuffer()));  // the dialog cleared it; nothing drawn
  EXPECT_EQ(s.recallPass("3"), PassOutcome::Shown);
  // Not found: the last record, which cannot be computed either, is skipped.
  mark = s.platform.toneMark();
  EXPECT_EQ(s.recallPass("8"), PassOutcome::Faulted);
  EXPECT_EQ(s.platform.notesSince(mark), tunes({"beep", "o1l12c", "o1l12c"}));
  EXPECT_EQ(s.state().recall, 0);

  // Slideshow: a record that cannot be computed is skipped and the show
  // moves on to the next number.
  s.state().slideshow = 1;
  s.state().slidepos = 0;
  struct Step {
    PassOutcome outcome;
    std::vector<Note> notes;
  };
  const Step steps[] = {
      {PassOutcome::Shown, {}},
      {PassOutcome::Faulted, tune("o1l12c")},
      {PassOutcome::Shown, {}},
      {PassOutcome::Faulted, tune("o1l12c")},
      {PassOutcome::Faulted, tunes({"o1l12gc", "o1l12c"})},  // 5 is missing: the show ends on record 4
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(s.state().slidepos + 1);
    mark = s.platform.toneMark();
    EXPECT_EQ(s.program.picturePass(), step.outcome);
    EXPECT_EQ(s.platform.notesSince(mark), step.notes);
  }
  EXPECT_EQ(s.state().slideshow, 0);
  EXPECT_EQ(s.state().slidepos, 5);
  s.untilShown();  // free draws again
}

}  // namespace
}  // namespace mv
