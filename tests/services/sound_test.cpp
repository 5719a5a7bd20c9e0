// Beep and music notation: the exact notes queued and when the calls return.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/platform/headless/headless.h"
#include "services/services.h"

namespace mv {
namespace {

// Checks beeps and music notation by comparing the notes that reach the headless platform, and the
// music tick at which each call returns, with tables of exact numbers. Tunes go through Services
// into the platform's tone log, which the helpers turn into plain values for comparison. Tests on
// the fixture share one music state and one clock across their calls, so there the order of tunes
// matters. The notation tables start a new platform for each tune instead, which keeps one case's
// settings out of the next.
constexpr uint64_t Tick = MusicTicksPerClockTick;

// A comparable copy of a logged Tone, without its start time. Pitch is a divisor of 1193182 Hz, so
// a larger one sounds lower: 2712 is about 440 Hz. Both durations are in music ticks, and their
// sum is the time the note takes in the queue.
struct Note {
  uint32_t divisor, sound, silent;
  bool operator==(const Note&) const = default;
};

// GoogleTest uses this to print a failed comparison as numbers instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Note& n) {
  return os << "{" << n.divisor << ", " << n.sound << ", " << n.silent << "}";
}

class SoundTest : public ::testing::Test {
 protected:
  SoundTest() : hp(0.0) {
    svc.screen.setGraphicsMode();
    hp.keyAt(36000, "~");  // keeps the run going
  }

  // The log keeps growing during a test, so a caller notes its size before a tune and passes that
  // as the start to get just the later notes.
  std::vector<Note> notes(size_t from = 0) const {
    std::vector<Note> out;
    for (size_t k = from; k < hp.tones().size(); ++k) {
      const Tone& t = hp.tones()[k].tone;
      out.push_back({t.divisor, t.soundMusicTicks, t.silentMusicTicks});
    }
    return out;
  }
  // Plays a tune on an empty queue; returns the music ticks until it returned.
  uint64_t play(const std::string& tune) {
    // Without this, a foreground tune would also wait for notes left from the one before, and the
    // result would be too long.
    svc.sound.drain();
    const uint64_t start = hp.nowMusicTicks();
    svc.sound.playTune(tune);
    EXPECT_EQ(hp.returns().back().call, ServiceCall::PlayTune);
    EXPECT_EQ(hp.returns().back().musicTicks, hp.nowMusicTicks());
    return hp.nowMusicTicks() - start;
  }

  // Declared before the services, which are built on it: members are constructed in this order and
  // destroyed in reverse.
  HeadlessPlatform hp;
  Services svc{hp};
};

// A note's silent part is an eighth of its length rounded down, and the rest sounds: 97 ticks give
// 12 silent and 85 sounding. Two such notes last 194 ticks, so the call returns after 184.
TEST_F(SoundTest, TheSystemsTunes) {
  const struct {
    const char* tune;
    std::vector<Note> notes;
    uint64_t returnsAfter;  // music ticks: all but the last 10
  } cases[] = {
      {"o1l24c", {{9039, 42, 6}}, 38},
      {"o1l12c", {{9039, 85, 12}}, 87},
      {"o3l12cg", {{2259, 85, 12}, {1506, 85, 12}}, 184},
      {"o3l12c", {{2259, 85, 12}}, 87},
      {"o1l12gc", {{6026, 85, 12}, {9039, 85, 12}}, 184},
      {"o3l24c", {{2259, 42, 6}}, 38},
  };
  for (const auto& c : cases) {
    const size_t from = hp.tones().size();
    // Draining before reading the clock makes this tick the start of the first note; the drain
    // inside play then has nothing left to wait for.
    svc.sound.drain();
    const uint64_t start = hp.nowMusicTicks();
    EXPECT_EQ(play(c.tune), c.returnsAfter) << c.tune;
    EXPECT_EQ(notes(from), c.notes) << c.tune;
    // The notes follow each other without a gap.
    uint64_t t = start;
    for (size_t k = from; k < hp.tones().size(); ++k) {
      EXPECT_EQ(hp.tones()[k].startMusicTicks, t) << c.tune;
      t += hp.tones()[k].tone.soundMusicTicks + hp.tones()[k].tone.silentMusicTicks;
    }
  }
}

// The hold ends on a clock tick boundary counted from the clock's zero, not eight full ticks after
// the call: a beep begun at 5 still returns at 8 * Tick. The sound itself ends earlier, at 5 + 144
// = 149.
TEST_F(SoundTest, BeepHoldsUntilTheEighthClockTick) {
  hp.sleepUntil(5, svc.keyboard);  // mid-tick
  svc.sound.beep();
  EXPECT_EQ(notes(), (std::vector<Note>{{1492, 144, 0}}));
  EXPECT_EQ(hp.tones()[0].startMusicTicks, 5u);
  EXPECT_EQ(hp.nowMusicTicks(), 8 * Tick);
  EXPECT_EQ(hp.returns().back().call, ServiceCall::Beep);
  EXPECT_EQ(hp.returns().back().musicTicks, 8 * Tick);
  EXPECT_EQ(hp.queuedMusicTicks(), 0u);  // it sounded in the background meanwhile
}

TEST_F(SoundTest, BeepQueuesBehindABackgroundTune) {
  svc.sound.playTune("MBl1c");
  svc.sound.beep();
  EXPECT_EQ(hp.tones()[1].startMusicTicks, 1165u);
  EXPECT_EQ(hp.nowMusicTicks(), 8 * Tick);  // the hold counts from the call
}

// The notes of one tune played by a fresh program (the initial music state).
std::vector<Note> tonesOf(const std::string& tune) {
  HeadlessPlatform hp(0.0);
  Services svc(hp);
  svc.sound.playTune(tune);
  std::vector<Note> out;
  for (const auto& r : hp.tones()) out.push_back({r.tone.divisor, r.tone.soundMusicTicks, r.tone.silentMusicTicks});
  return out;
}

// Each step rounds down: the whole note, its division by the length, then the dots. The silent
// part is an eighth in normal style, nothing in legato and half in staccato, so 291 ticks split
// into 255 + 36, 291 + 0 or 146 + 145.
TEST(SoundNotation, LengthsDotsTempoAndArticulation) {
  // clang-format off
  const struct { const char* tune; std::vector<Note> notes; } cases[] = {
      {"c", {{1129, 255, 36}}},           // octave 4, quarter: 1165 / 4 = 291
      {"L4C", {{1129, 255, 36}}},
      {"l1c", {{1129, 1020, 145}}},       // the whole note, 1165
      {"c8", {{1129, 127, 18}}},          // 145
      {"c64", {{1129, 16, 2}}},           // 18
      {"c4.", {{1129, 382, 54}}},         // 291 x 1.5 = 436.5 -> 436
      {"c4..", {{1129, 446, 63}}},        // 291 x 1.75 = 509.25 -> 509
      {"c8c", {{1129, 127, 18}, {1129, 255, 36}}},  // the length applies to one note
      {"T255c4", {{1129, 120, 17}}},      // floor(139825 / 255) = 548, 137
      {"t32l1c", {{1129, 3823, 546}}},    // 4369
      {"MLc", {{1129, 291, 0}}},
      {"MSc", {{1129, 146, 145}}},
      {"MLMNc", {{1129, 255, 36}}},
      {"c;d,e", {{1129, 255, 36}, {1004, 255, 36}, {903, 255, 36}}},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(tonesOf(c.tune), c.notes) << c.tune;
}

// Each octave halves the octave 0 divisor by a right shift: 18078 >> 4 is 1129 for c in octave 4.
// Stepping past octave 0 or 6 stays at the limit, so four steps up from 4 still give 282. Numbered
// notes count semitones from 1, twelve to an octave, so n49 is c in octave 4.
TEST(SoundNotation, PitchesOctavesNumbersAndRests) {
  // clang-format off
  const struct { const char* tune; uint32_t divisor; } cases[] = {
      {"c#", 17016 >> 4}, {"C+", 17016 >> 4}, {"d-", 17016 >> 4}, {"e-", 15225 >> 4},
      {"a", 10847 >> 4}, {"a#", 10220 >> 4}, {"b", 9642 >> 4}, {"g-", 12761 >> 4},
      {"f#", 12761 >> 4}, {"c-", 0}, {"o0c", 18078}, {"O6b", 150}, {"o6c", 282},
      {"o2e", 14463 >> 2}, {"o6>c", 282}, {"o0<c", 18078}, {"o3>c", 1129}, {"<c", 2259},
      {">>>>c", 282}, {"n1", 18078}, {"N13", 9039}, {"n49", 1129}, {"n84", 150},
      {"n12", 9642}, {"n0", 36}, {"p4", 36},
  };
  // clang-format on
  for (const auto& c : cases) {
    if (c.divisor == 0) continue;  // (errors are tested below)
    auto n = tonesOf(c.tune);
    ASSERT_EQ(n.size(), 1u) << c.tune;
    EXPECT_EQ(n[0].divisor, c.divisor) << c.tune;
  }
  // A rest is queued as a note with divisor 36 and is split into two parts like any other; n0
  // takes its length from the current l setting.
  EXPECT_EQ(tonesOf("p1"), (std::vector<Note>{{36, 1020, 145}}));
  EXPECT_EQ(tonesOf("l8n0"), (std::vector<Note>{{36, 127, 18}}));
}

// Tunes such as "cdefgx" begin with valid notes and must still leave the log empty, so the whole
// string has to be checked before anything is queued. The long octave number doesn't fit in 64
// bits and must be rejected, not wrapped round into range.
TEST(SoundNotation, ErrorsAre5AndQueueNothing) {
  // clang-format off
  const char* cases[] = {
      "x", "c d", "h", "e#", "E+", "b#", "c-", "F-", "o7", "o", "ox", "l0", "l65", "l", "t31",
      "t256", "t", "n85", "n", "p0", "p65", "p", "c0", "c65", "m", "mx", "mb1", ".", "#", "-",
      "o99999999999999999999", "cdefgx", "cdefg$", "c\x80",
  };
  // clang-format on
  for (const char* tune : cases) {
    HeadlessPlatform hp(0.0);
    Services svc(hp);
    try {
      svc.sound.playTune(tune);
      ADD_FAILURE() << "no error for \"" << tune << '"';
    } catch (const ErrorReport& e) {
      EXPECT_EQ(e.number, 5) << tune;
      EXPECT_EQ(e.place, place::PlayTune) << tune;
    }
    EXPECT_TRUE(hp.tones().empty()) << tune;
  }
}

TEST_F(SoundTest, MusicStatePersistsBetweenTunes) {
  svc.sound.playTune("o2l8t240ms");
  EXPECT_TRUE(hp.tones().empty());
  svc.sound.playTune("c");
  // floor(139825 / 240) = 582, / 8 = 72, staccato 36 + 36.
  EXPECT_EQ(notes(), (std::vector<Note>{{18078 >> 2, 36, 36}}));
  const auto& st = svc.sound.musicState();
  EXPECT_EQ(st.octave, 2);
  EXPECT_EQ(st.length, 8);
  EXPECT_EQ(st.tempo, 240);
  EXPECT_EQ(st.articulation, Sound::Articulation::Staccato);
}

// The foreground wait covers the whole queue, not just its own tune: five whole notes make 5825
// ticks, so the last call returns at 5815.
TEST_F(SoundTest, BackgroundPlayReturnsAtOnceAndDrainWaits) {
  svc.sound.playTune("mbl1cde");
  EXPECT_EQ(hp.nowMusicTicks(), 0u);
  EXPECT_EQ(hp.queuedMusicTicks(), 3u * 1165u);
  svc.sound.playTune("c");  // still background, still whole notes: the state persists
  EXPECT_EQ(hp.nowMusicTicks(), 0u);
  svc.sound.playTune("mfc");  // foreground again: waits for everything queued
  EXPECT_EQ(hp.nowMusicTicks(), 5u * 1165u - 10u);
  svc.sound.drain();
  EXPECT_EQ(hp.queuedMusicTicks(), 0u);
  EXPECT_EQ(hp.nowMusicTicks(), 5u * 1165u);
  EXPECT_EQ(hp.returns().back().call, ServiceCall::Drain);
}

TEST_F(SoundTest, ShortTuneReturnsWhenAtMostTenTicksAreLeft) {
  EXPECT_EQ(play("c64"), 8u);       // 18 ticks
  // The tempo gives a whole note of 548 ticks, and 548 / 64 rounds down to 8, already within the
  // 10 that may remain.
  EXPECT_EQ(play("t255l64c"), 0u);  // 8 ticks: nothing to wait for
  EXPECT_EQ(play("o4l4"), 0u);      // no notes
}

// The key arrives 0.05 s into a note of about 2 s, so it has to be collected while playTune waits.
TEST_F(SoundTest, KeysTypedDuringATuneAreBuffered) {
  hp.keyAt(0.05, "a");
  svc.sound.playTune("l1c");
  EXPECT_EQ(svc.keyboard.waitingKeys(), 1u);
  EXPECT_EQ(svc.keyboard.pollKey(), "a");
}

// The exception has to break off the wait at the moment of closing, about 0.5 s into a tune of
// some 4 s, which leaves notes in the queue for the drain to finish.
TEST(SoundEnd, ClosingTheWindowEndsATune) {
  HeadlessPlatform hp(0.0);
  Services svc(hp);
  hp.closeAt(0.5);
  EXPECT_THROW(svc.sound.playTune("l1cc"), ProgramExit);
  EXPECT_NEAR(hp.elapsedSeconds(), 0.5, 0.01);
  svc.sound.drain();  // the way out: never throws, lets the queue finish
  EXPECT_EQ(hp.queuedMusicTicks(), 0u);
}

}  // namespace
}  // namespace mv
