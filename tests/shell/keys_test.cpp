// The key commands after a picture, one poll each.
#include <gtest/gtest.h>

#include <functional>

#include "tests/shell/session.h"

namespace mv {
namespace {

using testing::Note;
using testing::Session;
using testing::tune;
using testing::tunes;

// Feeds single keys to handleKey and checks the shell flags, parameters, tunes and virtual time
// that result. SetUp does only the screen and grid part of start-up, without help pages or
// parameter file, so a test that saves a record calls prepareParameterFile itself. The helper
// command queues one key, runs handleKey once and returns the notes of that call alone. State
// carries over between commands within a test, so the table-driven tests set their starting values
// again for each row.
class KeysTest : public ::testing::Test {
 protected:
  Session s;
  void SetUp() override {
    s.program.setUpScreen();
    s.program.allocateGrid();
    ParameterSet& p = s.params();
    // fig, fig2, fr and imdl all differ, so a record line that mixed up their order would show in
    // the ENTER test.
    p.fig = 2;
    p.fig2 = 3;
    p.fr = 4;
    p.imdl = 5;
    p.b = 0.5f;
    p.c = 0.25f;
    p.kl = 4;
  }
  // Puts `key` in the buffer and runs one command; returns the notes played.
  std::vector<Note> command(const std::string& key) {
    s.svc.keyboard.keyPressed(key);
    // The platform keeps the notes of earlier commands too, so the mark has to be taken before
    // handleKey runs.
    size_t mark = s.platform.toneMark();
    s.program.handleKey();
    return s.platform.notesSince(mark);
  }
  // Sets the state SPACE would leave, without its tune and its wait. The four keep flags follow
  // family, so their sum is 4 or 0.
  void familyMode(int16_t on) {
    s.state().family = on;
    DrawState& d = s.program.engine().draw();
    d.keepFig = d.keepFig2 = d.keepFr = d.keepImdl = on;
  }
};

TEST_F(KeysTest, NoKeyDoesNothing) {
  ShellState before = s.state();
  ParameterSet params = s.params();
  s.program.handleKey();
  EXPECT_TRUE(s.state().key.empty());
  EXPECT_EQ(s.state().growb, before.growb);
  EXPECT_EQ(s.params(), params);
  EXPECT_TRUE(s.platform.tones().empty());
}

TEST_F(KeysTest, MainParametersStepAndWrapInFamilyMode) {
  struct Case {
    const char* what;
    std::string key;
    int16_t fig, fig2, fr, imdl;  // before
    int16_t wantFig, wantFig2, wantFr, wantImdl;
  };
  // A step is the remainder by the limit, plus one, so a drawn value far above the limit lands
  // inside it: fig2 120 with limit 23 leaves 5 and gives 6, imdl 99 with limit 8 leaves 3 and
  // gives 4. The remainder keeps its sign, so -5 gives -4. For fig2 and fr the limit depends on
  // fig; where fig has none the value stays, yet the same note sounds.
  const Case cases[] = {
      {"F1 steps fig", keys::F1, 3, 0, 0, 0, 4, 0, 0, 0},
      {"F1 wraps after 4", keys::F1, 4, 0, 0, 0, 1, 0, 0, 0},
      {"F2 fig 1 from a drawn 120", keys::F2, 1, 120, 0, 0, 1, 6, 0, 0},
      {"F2 from 0", keys::F2, 1, 0, 0, 0, 1, 1, 0, 0},
      {"F2 fig 1 wraps after 23", keys::F2, 1, 23, 0, 0, 1, 1, 0, 0},
      {"F2 fig 2 wraps after 10", keys::F2, 2, 10, 0, 0, 2, 1, 0, 0},
      {"F2 fig 3 wraps after 5", keys::F2, 3, 5, 0, 0, 3, 1, 0, 0},
      {"F2 fig 4 up to 9", keys::F2, 4, 8, 0, 0, 4, 9, 0, 0},
      {"F2 fig 4 wraps after 9", keys::F2, 4, 9, 0, 0, 4, 1, 0, 0},
      {"F2 with a fig outside 1..4 keeps fig2", keys::F2, 7, 5, 0, 0, 7, 5, 0, 0},
      {"F3 fig 2 wraps after 11", keys::F3, 2, 0, 11, 0, 2, 0, 1, 0},
      {"F3 fig 2 from a drawn 99", keys::F3, 2, 0, 99, 0, 2, 0, 1, 0},
      {"F3 fig 3 runs 1, 2", keys::F3, 3, 0, 1, 0, 3, 0, 2, 0},
      {"F3 fig 3 wraps after 2", keys::F3, 3, 0, 2, 0, 3, 0, 1, 0},
      {"F3 fig 1 keeps fr", keys::F3, 1, 0, 7, 0, 1, 0, 7, 0},
      {"F3 fig 4 keeps fr", keys::F3, 4, 0, 7, 0, 4, 0, 7, 0},
      {"F4 wraps after 8", keys::F4, 1, 0, 0, 8, 1, 0, 0, 1},
      {"F4 from a drawn 99", keys::F4, 1, 0, 0, 99, 1, 0, 0, 4},
      {"a negative fig2 keeps its sign", keys::F2, 1, -5, 0, 0, 1, -4, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    familyMode(1);
    ParameterSet& p = s.params();
    p.fig = c.fig;
    p.fig2 = c.fig2;
    p.fr = c.fr;
    p.imdl = c.imdl;
    EXPECT_EQ(command(c.key), tune("o3l12c"));
    EXPECT_EQ(p.fig, c.wantFig);
    EXPECT_EQ(p.fig2, c.wantFig2);
    EXPECT_EQ(p.fr, c.wantFr);
    EXPECT_EQ(p.imdl, c.wantImdl);
    EXPECT_EQ(s.state().key, c.key);  // kept: the top line follows
    // A step must leave all four keep flags set, or the next draw could replace the value just
    // stepped.
    const DrawState& d = s.program.engine().draw();
    EXPECT_EQ(d.keepFig + d.keepFig2 + d.keepFr + d.keepImdl, 4);
  }
}

// Here family is still off, as the fixture leaves it. The refused key is also cleared from the
// state, so no top line follows it.
TEST_F(KeysTest, FunctionKeysOutsideFamilyModeOnlySoundLow) {
  for (const std::string& key : {keys::F1, keys::F2, keys::F3, keys::F4}) {
    ParameterSet before = s.params();
    EXPECT_EQ(command(key), tune("o1l12c"));
    EXPECT_EQ(s.params(), before);
    EXPECT_TRUE(s.state().key.empty());
  }
}

TEST_F(KeysTest, SteeringFlags) {
  struct Case {
    const char* what;
    int16_t growb, growc, recolour;  // before
    std::string key;
    int16_t wantGrowb, wantGrowc, wantRecolour;
    const char* tune;
  };
  // Growth and recolouring exclude each other: switching one on clears the other, while b and c
  // leave each other alone. The a key looks at both growths together, so with just one of them on
  // it switches both off instead of adding the second.
  const Case cases[] = {
      {"b on clears recolour", 0, 0, 1, "b", 1, 0, 0, "o3l24c"},
      {"b off", 1, 1, 0, "b", 0, 1, 0, "o1l24c"},
      {"c on clears recolour", 0, 0, 1, "c", 0, 1, 0, "o3l24c"},
      {"c off", 1, 1, 0, "c", 1, 0, 0, "o1l24c"},
      {"a switches both on", 0, 0, 1, "a", 1, 1, 0, "o3l24c"},
      {"a with one on switches both off", 1, 0, 0, "a", 0, 0, 0, "o1l24c"},
      {"a with the other on", 0, 1, 0, "a", 0, 0, 0, "o1l24c"},
      {"a with both on", 1, 1, 0, "a", 0, 0, 0, "o1l24c"},
      {"k on clears both growths", 1, 1, 0, "k", 0, 0, 1, "o3l24c"},
      {"k off", 0, 0, 1, "k", 0, 0, 0, "o1l24c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.state().growb = c.growb;
    s.state().growc = c.growc;
    s.state().recolour = c.recolour;
    EXPECT_EQ(command(c.key), tune(c.tune));
    EXPECT_EQ(s.state().growb, c.wantGrowb);
    EXPECT_EQ(s.state().growc, c.wantGrowc);
    EXPECT_EQ(s.state().recolour, c.wantRecolour);
    EXPECT_EQ(s.state().key, c.key);
  }
}

TEST_F(KeysTest, RecallAndSlideshowToggles) {
  EXPECT_EQ(command("-"), std::vector<Note>{});
  EXPECT_EQ(s.state().recall, 1);
  EXPECT_EQ(s.state().key, "-");
  EXPECT_EQ(command("-"), std::vector<Note>{});
  EXPECT_EQ(s.state().recall, 0);

  // Switching on must rewind a position left by an earlier show, here 5, because slideshowStep
  // counts on from slidepos.
  s.state().slidepos = 5;
  EXPECT_EQ(command("+"), tune("o3l12cg"));
  EXPECT_EQ(s.state().slideshow, 1);
  EXPECT_EQ(s.state().slidepos, 0);
  s.state().slidepos = 3;
  EXPECT_EQ(command("+"), tune("o1l12gc"));
  EXPECT_EQ(s.state().slideshow, 0);
  EXPECT_EQ(s.state().key, "+");
}

TEST_F(KeysTest, SpaceSwitchesFamilyModeAndWaitsOneSecond) {
  double before = s.now();
  EXPECT_EQ(command(keys::Space), tune("o3l12cg"));
  const DrawState& d = s.program.engine().draw();
  EXPECT_EQ(s.state().family, 1);
  EXPECT_EQ(d.keepFig + d.keepFig2 + d.keepFr + d.keepImdl, 4);
  EXPECT_EQ(s.state().key, keys::Space);
  // Two notes of 97 music ticks less the last 10, then 18 clock ticks.
  EXPECT_NEAR(s.now() - before, (184 + 18 * 32) * MusicTickSeconds, 2 * ClockTickSeconds);

  // Switching off plays one low note and clears the key, where switching on keeps it for the top
  // line.
  EXPECT_EQ(command(keys::Space), tune("o1l12c"));
  EXPECT_EQ(s.state().family, 0);
  EXPECT_EQ(d.keepFig + d.keepFig2 + d.keepFr + d.keepImdl, 0);
  EXPECT_TRUE(s.state().key.empty());
}

TEST_F(KeysTest, KeyDuringTheSpaceWaitEndsItAndStaysQueued) {
  double before = s.now();
  // With 18 clock ticks to about a second, the tune's 184 music ticks last about 0.32 s (184 /
  // 576), so a key at 0.5 s arrives in the wait behind it. The wait only notices the key; the poll
  // below still finds it.
  s.platform.keyAt(before + 0.5, "b");
  command(keys::Space);
  EXPECT_LT(s.now() - before, 0.6);
  EXPECT_EQ(s.svc.keyboard.pollKey(), "b");
}

TEST_F(KeysTest, SpaceSavesNothing) {
  // A save would raise nr to 5 and write the file, which this test never prepares.
  s.state().nr = 4;
  ParameterSet before = s.params();
  command(keys::Space);
  EXPECT_EQ(s.state().nr, 4);
  EXPECT_EQ(s.params(), before);
  EXPECT_FALSE(std::filesystem::exists(s.program.file().path));
}

TEST_F(KeysTest, EnterSavesTheNextNumberWithBAndCBelowOne) {
  s.program.prepareParameterFile();
  s.state().nr = 6;
  s.params().b = 1.02f;
  s.params().c = 1.0f;
  EXPECT_EQ(command(keys::Enter), std::vector<Note>{});
  EXPECT_EQ(s.state().nr, 7);
  // The cap changes the live parameters, not just the text in the file.
  EXPECT_EQ(s.params().b, 0.99999f);
  EXPECT_EQ(s.params().c, 0.99999f);
  EXPECT_EQ(s.state().key, keys::Enter);
  std::string bytes = testing::readBytes(s.program.file().path);
  // The header and its two line ends fill the first 90 bytes, so the first record starts at offset
  // 90. Its 34 characters here are nr in three columns, four numbers in four columns each, and b
  // and c.
  EXPECT_EQ(bytes.substr(90, 34), "  7   2   3   4   5 .99999 .99999 ") << bytes;
}

// The 16-bit counters wrap past 32767 instead of ending the program.
TEST_F(KeysTest, CountersWrapPastTheSixteenBitLimit) {
  s.program.prepareParameterFile();
  s.state().nr = 32767;
  command(keys::Enter);
  EXPECT_EQ(s.state().nr, -32768);
  std::string bytes = testing::readBytes(s.program.file().path);
  // A number too wide for its three columns gets a leading % and pushes the rest of the line to
  // the right.
  EXPECT_EQ(bytes.substr(90, 12), "%-32768   2 ") << bytes;

  s.state().slideshow = 1;
  s.state().slidepos = 32767;
  s.program.slideshowStep();
  EXPECT_EQ(s.state().slidepos, -32768);
  EXPECT_EQ(s.state().slideshow, 1);  // the record just saved carries -32768
}

TEST_F(KeysTest, EscBeepsAndEnds) {
  // handleKey leaves by exception here, so command could not return the notes; the test queues the
  // key itself.
  s.svc.keyboard.keyPressed(keys::Esc);
  EXPECT_THROW(s.program.handleKey(), ProgramExit);
  EXPECT_EQ(s.platform.notesSince(0), tune("beep"));
}

TEST_F(KeysTest, AnyOtherKeyPausesUntilTheNextKeyAndDropsIt) {
  // Commands are case-sensitive: "A" pauses, whereas "a" switches the growths.
  for (const std::string& key : {std::string("A"), std::string("x"), keys::extended(67), keys::Left}) {
    SCOPED_TRACE(key);
    double before = s.now();
    s.platform.keyAt(before + 30, keys::Esc);
    EXPECT_EQ(command(key), tune("beep"));
    EXPECT_NEAR(s.now(), before + 30, 0.1);
    // The ESC only ended the pause: it was dropped.
    EXPECT_TRUE(s.state().key.empty());
    EXPECT_EQ(s.svc.keyboard.pollKey(), "");
  }
}

// The pause waits for a new key but then takes the oldest one in the buffer. That is the "b",
// which is dropped without switching growb, so the ESC that ended the pause is left for the next
// handleKey and ends the program.
TEST_F(KeysTest, PauseDropsTheKeyTypedAheadAndLeavesTheEsc) {
  s.svc.keyboard.keyPressed("x");
  s.svc.keyboard.keyPressed("b");  // typed ahead
  s.platform.keyAt(s.now() + 30, keys::Esc);
  s.program.handleKey();
  EXPECT_EQ(s.state().growb, 0);
  EXPECT_THROW(s.program.handleKey(), ProgramExit);
}

TEST_F(KeysTest, ShiftEndsThePause) {
  double before = s.now();
  // A modifier puts no key in the buffer, yet it ends the pause at 10 s.
  s.platform.modifierAt(before + 10);
  command("x");
  EXPECT_NEAR(s.now(), before + 10, 0.1);
}

TEST_F(KeysTest, OptionsOfAnotherProgram) {
  s.program.options().beepOnEsc = false;
  s.program.options().spaceSaves = true;
  s.program.prepareParameterFile();
  EXPECT_EQ(command(keys::Space), tune("o3l12cg"));
  EXPECT_EQ(s.state().nr, 1);
  command(keys::Space);  // switching off saves nothing
  EXPECT_EQ(s.state().nr, 1);
  // Taken after both SPACE commands, so that their tunes do not count against the silent ESC.
  size_t mark = s.platform.toneMark();
  s.svc.keyboard.keyPressed(keys::Esc);
  EXPECT_THROW(s.program.handleKey(), ProgramExit);
  EXPECT_EQ(s.platform.notesSince(mark), std::vector<Note>{});
}

}  // namespace
}  // namespace mv
