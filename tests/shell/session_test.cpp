// A whole session, key by key, in both languages: the state after each
// command, the tunes in order, the top line and the parameter file.
#include <gtest/gtest.h>

#include "paramfile/record.h"
#include "tests/shell/session.h"

namespace mv {
namespace {

using testing::Note;
using testing::Session;
using testing::topLine;
using testing::tune;

const std::string Crlf = "\r\n";

class SessionTest : public ::testing::TestWithParam<const TextSet* (*)()> {};

const TextSet* dutch() { return &dutchTexts(); }
const TextSet* english() { return &englishTexts(); }

TEST_P(SessionTest, WholeSession) {
  const TextSet& texts = *GetParam()();
  Session s(texts);
  std::vector<Note> expected;
  auto expect = [&](std::initializer_list<const char*> names) {
    for (const char* n : names) {
      auto t = tune(n);
      expected.insert(expected.end(), t.begin(), t.end());
    }
  };
  auto tonesSoFar = [&] { return s.platform.notesSince(0); };
  ShellState& st = s.state();

  // Help pages, then the first picture.
  s.start();
  ParameterSet& p = s.params();
  const DrawState& draw = s.program.engine().draw();
  expect({"beep", "beep"});
  ASSERT_GE(s.platform.shots.size(), 2u);
  EXPECT_TRUE(testing::showsText(s.platform.shots[0].screen, 10, 1, texts.welcome, 11));
  EXPECT_TRUE(testing::showsText(s.platform.shots[1].screen, 2, 1, texts.helpTitle, 11));
  s.untilShown();

  // SPACE: family mode on; F1 to F4 step the main parameters.
  s.press(keys::Space);
  expect({"o3l12cg"});
  EXPECT_EQ(st.family, 1);
  EXPECT_EQ(draw.keepFig + draw.keepFig2 + draw.keepFr + draw.keepImdl, 4);
  ParameterSet kept = p;
  size_t topMark = s.platform.topTexts.size();
  s.untilShown();
  EXPECT_TRUE(s.platform.topShowed(topMark, topLine(kept), 12));
  // The family stays while the rest is drawn afresh.
  EXPECT_EQ(p.fig, kept.fig);
  EXPECT_EQ(p.fig2, kept.fig2);
  EXPECT_EQ(p.fr, kept.fr);
  EXPECT_EQ(p.imdl, kept.imdl);

  for (const std::string& key : {keys::F1, keys::F2, keys::F3, keys::F4}) {
    s.press(key);
    expect({"o3l12c"});
    EXPECT_EQ(st.key, key);
    topMark = s.platform.topTexts.size();
    ParameterSet stepped = p;
    s.untilShown();
    EXPECT_TRUE(s.platform.topShowed(topMark, topLine(stepped), 12));
    EXPECT_EQ(p.fig, stepped.fig);  // kept by the next draw
  }

  // SPACE again: free draws; F1 now only sounds low.
  s.press(keys::Space);
  expect({"o1l12c"});
  EXPECT_EQ(st.family, 0);
  EXPECT_EQ(draw.keepFig + draw.keepFig2 + draw.keepFr + draw.keepImdl, 0);
  s.press(keys::F1);
  expect({"o1l12c"});
  EXPECT_TRUE(st.key.empty());
  topMark = s.platform.topTexts.size();
  s.untilShown();
  EXPECT_EQ(s.platform.topTexts.size(), topMark);  // no top line

  // The steering flags, taken by the cycle's key poll (what each one sets
  // is in the key tests); the tunes are checked with all the others.
  for (const char* key : {"b", "c", "a", "k"}) s.press(key);
  expect({"o3l24c", "o3l24c", "o1l24c", "o3l24c"});
  s.press("b");
  expect({"o3l24c"});
  EXPECT_EQ(st.growb, 1);

  // Growth of b from 0.05: the 62nd step caps it, sounds, and starts again.
  // Meanwhile the picture cannot be computed (kl 0): each pass is dropped,
  // nothing is drawn, no key is taken, and the cycle goes on.
  p.b = 0.05f;
  int16_t kl = p.kl;
  p.kl = 0;
  s.svc.keyboard.keyPressed("c");
  EXPECT_EQ(s.program.picturePass(), PassOutcome::Faulted);  // shows the top line for "b"
  Framebuffer screen = s.svc.screen.framebuffer();
  for (int step = 2; step <= 61; ++step) EXPECT_EQ(s.program.picturePass(), PassOutcome::Faulted);
  EXPECT_NEAR(p.b, 0.98065, 1e-5);
  EXPECT_TRUE(s.svc.screen.framebuffer() == screen);
  EXPECT_EQ(st.growc, 0);
  p.kl = kl;
  EXPECT_NE(s.program.picturePass(), PassOutcome::Faulted);
  expect({"o1l24c"});
  EXPECT_EQ(p.b, 0.05f);
  s.untilShown();  // takes the waiting "c"
  expect({"o3l24c"});
  EXPECT_EQ(st.growc, 1);
  s.press("c");
  expect({"o1l24c"});
  s.press("b");
  expect({"o1l24c"});
  EXPECT_EQ(st.growb, 0);

  // ENTER twice: two pictures under consecutive numbers.
  std::vector<std::string> lines;
  for (int k = 0; k < 2; ++k) {
    ParameterSet previous = p;
    s.press(keys::Enter);
    if (k == 1) {
      EXPECT_FALSE(p == previous);
    }  // a new picture came between
    lines.push_back(formatRecord(s.svc.format, st.nr, p, s.program.engine().colours()));
  }
  EXPECT_EQ(st.nr, 2);
  EXPECT_EQ(lines[0].substr(0, 3), "  1");
  EXPECT_EQ(lines[1].substr(0, 3), "  2");
  std::string file = testing::FileHeader + Crlf + Crlf + lines[0] + Crlf + lines[1] + Crlf;
  EXPECT_EQ(testing::readBytes(s.program.file().path), file);

  // '-': a found number, then one no record carries, then 0 and 99999.
  s.press("-");
  EXPECT_EQ(s.recallPass("1"), PassOutcome::Shown);
  expect({"beep"});
  EXPECT_EQ(st.recall, 1);
  ParameterSet one, scratch;
  ColourList colours;
  parseRecordLine(s.svc, lines[0], one, colours);
  EXPECT_EQ(p.fig2, one.fig2);
  EXPECT_EQ(p.b, one.b);
  for (int k = 0; k <= one.kl && k < 16; ++k)
    EXPECT_EQ(colourAt(s.program.engine().colours(), k), colourAt(colours, k));
  EXPECT_EQ(s.svc.screen.textColour(), 15);
  s.recallPass("7");
  expect({"beep", "o1l12c"});
  EXPECT_EQ(st.recall, 0);
  parseRecordLine(s.svc, lines[1], scratch, colours);
  EXPECT_EQ(p.b, scratch.b);  // the last record is drawn
  for (const char* typed : {"0", "99999"}) {
    s.press("-");
    ParameterSet shown = p;
    topMark = s.platform.topTexts.size();
    s.recallPass(typed);
    expect({"beep", "o1l12c"});
    EXPECT_EQ(st.recall, 0) << typed;
    EXPECT_TRUE(s.platform.topShowed(topMark, topLine(shown), 15)) << "after a dialog the top line is white";
  }

  // '+' through a file numbered 1, 2, 4.
  std::string four = lines[1];
  four.replace(0, 3, "  4");
  four.replace(20, 6, ".50000");
  file += four + Crlf;
  testing::writeBytes(s.program.file().path, file);
  s.press("+");
  expect({"o3l12cg"});
  EXPECT_EQ(st.slideshow, 1);
  s.program.picturePass();
  EXPECT_EQ(p.b, one.b);
  s.program.picturePass();
  EXPECT_EQ(p.b, scratch.b);
  s.program.picturePass();
  expect({"o1l12gc"});
  EXPECT_EQ(st.slideshow, 0);
  EXPECT_EQ(p.b, 0.5f);  // record 4, the last in the file

  // A pause that ESC ends; the program goes on. Then ESC ends it.
  s.platform.keyAt(s.now() + 5, keys::Esc);
  s.press("x");
  expect({"beep"});
  EXPECT_TRUE(st.key.empty());
  s.untilShown();
  s.platform.keyAt(s.now() + 0.001, keys::Esc);
  EXPECT_THROW(s.untilShown(), ProgramExit);
  expect({"beep"});

  EXPECT_EQ(tonesSoFar(), expected);
  EXPECT_EQ(testing::readBytes(s.program.file().path), file);  // reading changed nothing
}

INSTANTIATE_TEST_SUITE_P(Languages, SessionTest, ::testing::Values(&dutch, &english),
                         [](const auto& test) { return test.index == 0 ? "Dutch" : "English"; });

}  // namespace
}  // namespace mv
