// Keyboard buffer, key-down flag, waits in clock ticks, time of day and the
// numeric line input, driven through the headless backend.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "services/font.h"
#include "services/keys.h"
#include "services/platform/headless/headless.h"
#include "services/services.h"

namespace mv {
namespace {

// Feeds scripted keys through the headless platform into the keyboard service and checks what is
// read, how long waits last in virtual time and what ends them. Keys go from the script to the
// keyboard buffer once they fall due, and a poll or a line input takes them out, oldest first. The
// script must still hold an event wherever a test expects an empty poll or an untimed wait to go
// on, since a spent script ends the run with ProgramExit. The line input tests also read the
// framebuffer, cell by cell, to check the echo and the block cursor.
constexpr uint64_t Tick = MusicTicksPerClockTick;
constexpr double TickSeconds = ClockTickSeconds;

// Starts at midnight, on a clock-tick boundary, so times are easy to check.
class KeyboardTest : public ::testing::Test {
 protected:
  // Graphics mode is set before a test starts, so that the echoed text can be checked as pixels.
  KeyboardTest() : hp(0.0) { svc.screen.setGraphicsMode(); }

  uint64_t now() { return hp.nowMusicTicks(); }
  // Searches the log from its end, so a call made several times gives its latest return. If there
  // is none, the test is marked as failed and 0 is returned, because ADD_FAILURE does not leave
  // the function.
  uint64_t lastReturn(ServiceCall call) const {
    for (auto it = hp.returns().rbegin(); it != hp.returns().rend(); ++it) {
      if (it->call == call) return it->musicTicks;
    }
    ADD_FAILURE() << "no return of service call " << static_cast<int>(call);
    return 0;
  }
  // A late key so the run does not end.
  void keepAlive(double seconds = 3600) { hp.keyAt(seconds, "~"); }

  // Must stay ahead of svc: members are built in this order and destroyed in the reverse, and svc
  // is built on the platform.
  HeadlessPlatform hp;
  Services svc{hp};
};

// The first poll itself brings in the keys due at time 0. The fourth finds the buffer empty and
// returns an empty string instead of ending the run, because the late key is still in the script.
TEST_F(KeyboardTest, PollReturnsTheOldestKeyThenEmpty) {
  hp.keyAt(0, "a");
  hp.keyAt(0, keys::F1);
  hp.keyAt(0, "B");
  keepAlive();
  EXPECT_EQ(svc.keyboard.pollKey(), "a");
  EXPECT_EQ(svc.keyboard.pollKey(), keys::F1);
  EXPECT_EQ(svc.keyboard.pollKey(), "B");  // case kept
  EXPECT_EQ(svc.keyboard.pollKey(), "");
  EXPECT_EQ(now(), 0u);  // a poll never waits
}

// Key number k is the digit k % 10, so the polls show that the first keys were kept in order and
// the surplus ones dropped, rather than the oldest overwritten.
TEST_F(KeyboardTest, FullBufferLosesFurtherKeys) {
  for (int k = 0; k < 70; ++k) hp.keyAt(0, std::string(1, static_cast<char>('0' + k % 10)));
  keepAlive();
  svc.keyboard.waitForKey(1);  // let them arrive
  EXPECT_EQ(svc.keyboard.waitingKeys(), Keyboard::Capacity);
  for (size_t k = 0; k < Keyboard::Capacity; ++k) {
    EXPECT_EQ(svc.keyboard.pollKey(), std::string(1, static_cast<char>('0' + k % 10)));
  }
  EXPECT_EQ(svc.keyboard.pollKey(), "");
}

// The seconds are turned into clock ticks at about 18.2 a second and rounded to the nearest: 0.5 s
// is 9.1 and gives 9, 0.1 s is 1.82 and gives 2. Each wait starts on the tick boundary where the
// last one ended, so the length is exact.
TEST_F(KeyboardTest, TimedWaitWithoutKeyLastsItsTicks) {
  // clang-format off
  const struct { Real seconds; uint64_t ticks; } cases[] = {
      {1, 18}, {0.5L, 9}, {0.06L, 1}, {2, 36}, {0.1L, 2} /* 1.82 */, {0.08L, 1} /* 1.46 */};
  keepAlive();
  for (const auto& c : cases) {
    uint64_t start = now();
    svc.keyboard.waitForKey(c.seconds);
    EXPECT_EQ(now() - start, c.ticks * Tick) << static_cast<double>(c.seconds);
    EXPECT_EQ(lastReturn(ServiceCall::WaitForKey), now());
  }
}

// The part of a tick already gone counts as a whole one: the wait ends at boundary 18, not 10
// music ticks after it, and so lasts a little less than 18 full ticks.
TEST_F(KeyboardTest, TimedWaitStartedMidTickCountsBoundaries) {
  keepAlive();
  hp.sleepUntil(10, svc.keyboard);  // 10 music ticks into a clock tick
  svc.keyboard.waitForKey(1);
  EXPECT_EQ(now(), 18 * Tick);
}

// A timed wait looks for keys at tick boundaries, so a key pressed 5.5 ticks in is noticed at tick
// 6.
TEST_F(KeyboardTest, KeyEndsATimedWaitAtTheNextTick) {
  hp.keyAt(5.5 * TickSeconds, "q");
  keepAlive();
  svc.keyboard.waitForKey(1);
  EXPECT_EQ(now(), 6 * Tick);
  EXPECT_EQ(svc.keyboard.pollKey(), "q");  // the key that ended it stays queued
}

// Unlike a timed wait, this one does not run on to a tick boundary. The next boundary after 3.0 s
// is number 55, at 3.021 s, which the tolerance would not accept.
TEST_F(KeyboardTest, UntimedWaitEndsWhenTheKeyGoesDown) {
  hp.keyAt(3.0, "z");
  keepAlive();
  svc.keyboard.waitForKey(0);
  EXPECT_NEAR(hp.elapsedSeconds(), 3.0, 0.002);
  EXPECT_EQ(svc.keyboard.pollKey(), "z");
}

// The first poll brings both early keys into the buffer and leaves "2" there. Only a key that goes
// down during the wait can end it.
TEST_F(KeyboardTest, KeysAlreadyWaitingDoNotEndAWait) {
  hp.keyAt(0, "1");
  hp.keyAt(0, "2");
  hp.keyAt(4.0, "3");
  keepAlive();
  EXPECT_EQ(svc.keyboard.pollKey(), "1");
  svc.keyboard.waitForKey(0);
  EXPECT_NEAR(hp.elapsedSeconds(), 4.0, 0.002);
  EXPECT_EQ(svc.keyboard.pollKey(), "2");  // the oldest, not the one that ended the wait
  EXPECT_EQ(svc.keyboard.pollKey(), "3");
}

TEST_F(KeyboardTest, KeysTypedBeforeATimedWaitDoNotEndIt) {
  hp.keyAt(0, "x");
  keepAlive();
  hp.sleepUntil(Tick, svc.keyboard);  // delivered before the wait starts
  svc.keyboard.waitForKey(1);
  // One tick of sleep and the full 18 of the wait: the key in the buffer has shortened nothing.
  EXPECT_EQ(now(), Tick + 18 * Tick);
  EXPECT_EQ(svc.keyboard.pollKey(), "x");
}

// A modifier sets the key-down flag but puts nothing into the buffer, so the poll after it is
// empty. The poll does not end the run because "k" is still to come.
TEST_F(KeyboardTest, ShiftAloneEndsAWaitAndQueuesNothing) {
  hp.modifierAt(2.0);
  hp.keyAt(10.0, "k");
  svc.keyboard.waitForKey(0);
  EXPECT_NEAR(hp.elapsedSeconds(), 2.0, 0.002);
  EXPECT_TRUE(svc.keyboard.keyDown());
  EXPECT_EQ(svc.keyboard.pollKey(), "");
  hp.modifierAt(11.0);
  svc.keyboard.waitForKey(0);  // "k" at 10 s ends it, not the Shift at 11 s
  EXPECT_NEAR(hp.elapsedSeconds(), 10.0, 0.002);
}

// The allowed range is 0 to 86400 seconds with both ends included. NaN compares false with
// everything, so the range check must be written in a way that refuses it too.
TEST_F(KeyboardTest, WaitOutOfRangeIsError5) {
  const Real cases[] = {-0.001L, -1, 86400.001L, 1e9L, std::nanl("")};
  for (Real s : cases) {
    try {
      svc.keyboard.waitForKey(s);
      ADD_FAILURE() << "no error for " << static_cast<double>(s);
    } catch (const ErrorReport& e) {
      EXPECT_EQ(e.number, 5);
      EXPECT_EQ(e.place, place::WaitForKey);
    }
  }
  // Placed later than the 86400 s of the wait, so that no key can cut it short.
  keepAlive(100000);
  svc.keyboard.waitForKey(86400);  // the upper end is allowed: 1573040 ticks
  // The exact total also shows that the refused waits above took no time.
  EXPECT_EQ(now(), 1573040u * Tick);
}

TEST_F(KeyboardTest, SpentScriptEndsTheRunWhereAKeyIsWanted) {
  hp.keyAt(1.0, "a");
  EXPECT_EQ(svc.keyboard.pollKey(), "");  // a key is still to come
  svc.keyboard.waitForKey(0);
  EXPECT_EQ(svc.keyboard.pollKey(), "a");
  svc.keyboard.waitForKey(1);  // timed waits still run out
  EXPECT_THROW(svc.keyboard.pollKey(), ProgramExit);
}

// The key arrives as the wait begins, so it does not count as a new key. Nothing else is scripted
// that could end the wait, and the run ends with the key still in the buffer.
TEST_F(KeyboardTest, SpentScriptEndsAnUntimedWaitEvenWithKeysWaiting) {
  hp.keyAt(0, "a");
  EXPECT_THROW(svc.keyboard.waitForKey(0), ProgramExit);
  EXPECT_EQ(svc.keyboard.waitingKeys(), 1u);
}

TEST_F(KeyboardTest, ClosingTheWindowEndsWaits) {
  hp.closeAt(2.0);
  keepAlive();
  EXPECT_THROW(svc.keyboard.waitForKey(5), ProgramExit);
  // A timed wait may notice the closing only at the next tick boundary, hence a tolerance of one
  // clock tick.
  EXPECT_NEAR(hp.elapsedSeconds(), 2.0, TickSeconds + 0.001);
}

// A wait of one second takes 18 ticks, about 0.99 s, so the end of the run falls within a second
// of the limit. Only the exception leaves the loop.
TEST_F(KeyboardTest, VirtualTimeLimitEndsTheRun) {
  hp.setTimeLimit(10);
  keepAlive();
  EXPECT_THROW(
      {
        for (;;) svc.keyboard.waitForKey(1);
      },
      ProgramExit);
  EXPECT_NEAR(hp.elapsedSeconds(), 10.0, 1.0);
}

// The ticks are cut, not rounded up: 86399.9 s is tick 1573038.2 and gives 1573038. The comparison
// is exact, so the service's product has to match the one with this constant to the last bit.
TEST(KeyboardClock, TimeOfDayCountsWholeClockTicks) {
  // The start time of day is laid onto the tick counter as the day of
  // 1573040 ticks has it.
  const struct { double start; Real ticks; } cases[] = {
      {0.0, 0}, {36000.0, 655433}, {43200.0, 786520}, {86399.9, 1573038}};
  for (const auto& c : cases) {
    HeadlessPlatform hp(c.start);
    Services svc(hp);
    EXPECT_EQ(svc.timeOfDay(), c.ticks * 0.05492549321979919) << c.start;
  }
}

// The wait of 36 ticks is about 1.98 s, which leads from 86399 s to roughly one second past
// midnight.
TEST(KeyboardClock, TimeOfDayWrapsAtMidnight) {
  HeadlessPlatform hp(86399.0);
  Services svc(hp);
  hp.keyAt(3600, "~");
  svc.keyboard.waitForKey(2);
  Real t = svc.timeOfDay();
  EXPECT_LT(t, 2.0L);
  EXPECT_GE(t, 0.0L);
}

// ---- numeric line input ----

class LineInputTest : public KeyboardTest {
 protected:
  // From the second call in a test on, the clock has already passed these times. The keys are then
  // due at once and still arrive in order, Enter last.
  Real enter(const std::string& typed) {
    hp.typeAt(0.1, typed);
    hp.keyAt(0.2, keys::Enter);
    return svc.keyboard.readNumberLine("Nr? ");
  }
  // Rows and columns count from 1 and a cell is 8 x 16 pixels, so column 7 begins at x = 48.
  bool cellBlank(int row, int column) const {
    const Framebuffer& fb = svc.screen.framebuffer();
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        if (fb[static_cast<size_t>((row - 1) * 16 + y) * 640 + static_cast<size_t>((column - 1) * 8 + x)] != 0) return false;
      }
    }
    return true;
  }
  // The cell must match the glyph in full: ink in the current text colour and 0 elsewhere, so
  // remains of an older character fail the check. The top bit of a glyph row is the leftmost
  // pixel.
  bool cellShows(int row, int column, unsigned char code) const {
    const Framebuffer& fb = svc.screen.framebuffer();
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        bool ink = (font::glyphs[code][static_cast<size_t>(y)] & (0x80 >> x)) != 0;
        uint8_t v = fb[static_cast<size_t>((row - 1) * 16 + y) * 640 + static_cast<size_t>((column - 1) * 8 + x)];
        if (v != (ink ? svc.screen.textColour() : 0)) return false;
      }
    }
    return true;
  }
};

// The number is the longest valid start of the text after leading blanks; with none, the value is
// 0. D and E, large or small, both begin an exponent, and one without digits is dropped, so "4e+"
// is 4.
TEST_F(LineInputTest, NumberRule) {
  const struct { const char* typed; Real value; } cases[] = {
      {"12abc", 12}, {"", 0}, {"-7", -7}, {"3.6", 3.6L}, {"x12", 0}, {"  42", 42}, {"+5", 5},
      {".5", 0.5L}, {"5.", 5}, {"-.25", -0.25L}, {"1.5e2", 150}, {"2D1", 20}, {"1d-1", 0.1L},
      {"7E+2x", 700}, {"4e", 4}, {"4e+", 4}, {"-", 0}, {".", 0}, {"+.e5", 0}, {"1 2", 1},
      {"0012", 12}, {"1,5", 1}, {"--3", 0},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(Keyboard::parseNumber(c.typed), c.value) << '"' << c.typed << '"';
}

TEST_F(LineInputTest, TypedEntries) {
  // clang-format off
  const struct { const char* typed; Real value; } cases[] = {
      {"12abc", 12}, {"", 0}, {"-7", -7}, {"3.6", 3.6L}, {"x12", 0}};
  for (const auto& c : cases) {
    // Puts the cursor back at the top, so that the row expected below is 2 for every entry.
    svc.screen.clearScreen();
    EXPECT_EQ(enter(c.typed), c.value) << '"' << c.typed << '"';
    EXPECT_EQ(svc.screen.cursorRow(), 2);  // the line input ends the line
    EXPECT_EQ(svc.screen.cursorColumn(), 1);
  }
  EXPECT_EQ(lastReturn(ServiceCall::ReadNumberLine), now());
}

TEST_F(LineInputTest, PromptAndEchoAreWrittenWithoutTheCursor) {
  svc.screen.setTextColour(10);
  EXPECT_EQ(enter("-9"), -9);
  const char* shown = "Nr? -9";
  for (int k = 0; shown[k] != '\0'; ++k) EXPECT_TRUE(cellShows(1, k + 1, static_cast<unsigned char>(shown[k]))) << k;
  EXPECT_TRUE(cellBlank(1, 7));  // the block cursor has been removed
}

// The cursor inverts its cell by exclusive-or with 15, so colour 6 becomes 9 and background
// becomes 15. The run ends inside the input, which leaves the cursor on the screen to be looked
// at.
TEST_F(LineInputTest, BlockCursorShowsWhileWaiting) {
  svc.screen.setPoint(8 * 5 + 3, 7, 6);  // something under the cursor cell (row 1, column 6)
  hp.typeAt(0.1, "1");                   // then the script is spent
  EXPECT_THROW(svc.keyboard.readNumberLine("Nr? "), ProgramExit);
  const Framebuffer& fb = svc.screen.framebuffer();
  EXPECT_EQ(fb[7 * 640 + 8 * 5 + 3], 6 ^ 15);
  EXPECT_EQ(fb[0 * 640 + 8 * 5], 15);
  EXPECT_TRUE(cellShows(1, 5, '1'));
}

TEST_F(LineInputTest, Editing) {
  // Left removes a character just as Backspace does: 1, 2, Left, Left, 7 gives 7. Esc drops the
  // whole entry and the input goes on.
  const struct { std::vector<std::string> keys; Real value; } cases[] = {
      {{"1", "2", keys::Backspace, "3"}, 13},
      {{"1", "2", keys::Left, keys::Left, "7"}, 7},
      {{keys::Backspace, "5"}, 5},  // nothing to remove
      {{"1", "2", keys::Esc, "8"}, 8},
      {{"4", keys::Esc}, 0},
      {{"6", keys::F1, keys::Up, "1"}, 61},  // keys without a character are ignored
  };
  // clang-format on
  for (const auto& c : cases) {
    svc.screen.clearScreen();
    for (const std::string& k : c.keys) hp.keyAt(0.1, k);
    hp.keyAt(0.1, keys::Enter);
    EXPECT_EQ(svc.keyboard.readNumberLine("? "), c.value);
  }
}

TEST_F(LineInputTest, RemovedCharactersAreBlanked) {
  hp.typeAt(0.1, "123");
  hp.keyAt(0.1, keys::Backspace);
  hp.keyAt(0.1, keys::Enter);
  EXPECT_EQ(svc.keyboard.readNumberLine(""), 12);
  EXPECT_TRUE(cellShows(1, 1, '1'));
  EXPECT_TRUE(cellShows(1, 2, '2'));
  EXPECT_TRUE(cellBlank(1, 3));
}

// The four digits fill columns 79 and 80 of row 3 and the first two of row 4, so Esc has to go
// back over the row end to blank them. The 6 in column 80 moves the cursor to row 4, and Enter
// then ends that line, giving row 5.
TEST_F(LineInputTest, EditingAcrossARowBoundary) {
  svc.screen.setCursor(3, 79);
  hp.typeAt(0.1, "1234");
  hp.keyAt(0.1, keys::Esc);
  hp.typeAt(0.1, "56");
  hp.keyAt(0.1, keys::Enter);
  EXPECT_EQ(svc.keyboard.readNumberLine(""), 56);
  EXPECT_TRUE(cellShows(3, 79, '5'));
  EXPECT_TRUE(cellShows(3, 80, '6'));
  EXPECT_TRUE(cellBlank(4, 1));
  EXPECT_TRUE(cellBlank(4, 2));
  EXPECT_EQ(svc.screen.cursorRow(), 5);
}

// The three 9s after the 255 ones must be dropped; a single one let in would change the value. The
// last of them is typed at 25.8 s, before Enter at 30 s.
TEST_F(LineInputTest, AtMost255Characters) {
  // Typed one by one: the buffer holds only 64 keys at a time.
  for (int k = 0; k < 258; ++k) hp.keyAt(0.1 + 0.1 * k, k < 255 ? "1" : "9");
  hp.keyAt(30.0, keys::Enter);
  Real v = svc.keyboard.readNumberLine("");
  EXPECT_EQ(v, Keyboard::parseNumber(std::string(255, '1')));
}

// The break comes before Enter, so the input ends the program instead of returning the 1.
TEST_F(LineInputTest, BreakEndsTheInput) {
  hp.typeAt(0.1, "1");
  hp.breakAt(0.2);
  hp.keyAt(0.3, keys::Enter);
  EXPECT_THROW(svc.keyboard.readNumberLine(""), ProgramExit);
}

}  // namespace
}  // namespace mv
