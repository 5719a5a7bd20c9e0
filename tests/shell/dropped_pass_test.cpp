// A record that cannot be computed, reached by the slideshow or by a recall
// whose number is missing, with steering flags on: the cycle must neither
// spin on that record nor stop taking keys and window events.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "paramfile/record.h"
#include "tests/shell/session.h"

namespace mv {
namespace {

using testing::Note;
using testing::Session;
using testing::tune;

const std::string Crlf = "\r\n";

// Record 1 draws; record 2 is the same family 3 picture made uncomputable.
struct BadRecord {
  const char* name;
  void (*spoil)(ParameterSet& p, ColourList& c);
};

const BadRecord BadRecords[] = {
    {"KlZero", [](ParameterSet& p, ColourList&) { p.kl = 0; }},
    {"Family3RoZero", [](ParameterSet& p, ColourList&) { p.ro = 0; }},
};

const char* Family3Line =
    "  1   3  78  78  60 .45505 .16909 64.2231 0.21795    12     0   1   9     8 15 14  9  4  5  1  6  3 10 ";

// Writes the two records to the session's parameter file.
void writeFile(Session& s, const BadRecord& bad) {
  ParameterSet p;
  ColourList c;
  parseRecordLine(s.svc, Family3Line, p, c);
  const std::string good = formatRecord(s.svc.format, 1, p, c);
  bad.spoil(p, c);
  const std::string spoilt = formatRecord(s.svc.format, 2, p, c);
  testing::writeBytes(s.program.file().path, testing::FileHeader + Crlf + Crlf + good + Crlf + spoilt + Crlf);
}

// How the cycle comes to the bad record with nothing to read after it.
enum class Route { Slideshow, RecallOfAMissingNumber };

// Starts the route: the slideshow from record 1, or one recall dialog
// asking for record 9 (the file is read through to record 2).
void takeRoute(Session& s, Route route) {
  if (route == Route::Slideshow) {
    s.state().slideshow = 1;
    s.state().slidepos = 0;
  } else {
    s.state().recall = 1;
    s.recallPass("9");
  }
}

struct Steering {
  int16_t growb, growc, recolour, family;
};

std::string describe(const Steering& f) {
  return "growb " + std::to_string(f.growb) + " growc " + std::to_string(f.growc) + " recolour " +
         std::to_string(f.recolour) + " family " + std::to_string(f.family);
}

void setSteering(Session& s, const Steering& f) {
  s.state().growb = f.growb;
  s.state().growc = f.growc;
  s.state().recolour = f.recolour;
  s.state().family = f.family;
  DrawState& d = s.program.engine().draw();
  d.keepFig = d.keepFig2 = d.keepFr = d.keepImdl = f.family;
}

std::vector<Steering> everyCombination() {
  std::vector<Steering> all;
  for (int bits = 0; bits < 16; ++bits) {
    all.push_back({static_cast<int16_t>(bits & 1), static_cast<int16_t>((bits >> 1) & 1),
                   static_cast<int16_t>((bits >> 2) & 1), static_cast<int16_t>((bits >> 3) & 1)});
  }
  return all;
}

bool contains(const std::vector<Note>& notes, const std::vector<Note>& part) {
  return std::search(notes.begin(), notes.end(), part.begin(), part.end()) != notes.end();
}

class DroppedPassTest : public ::testing::TestWithParam<std::tuple<BadRecord, Route>> {};

TEST_P(DroppedPassTest, EverySteeringCombinationDrawsFreshPicturesAgainWithinAFewPasses) {
  const auto& [bad, route] = GetParam();
  for (const Steering& flags : everyCombination()) {
    SCOPED_TRACE(describe(flags));
    Session s;
    s.start();
    s.untilShown();
    writeFile(s, bad);
    setSteering(s, flags);
    const size_t mark = s.platform.toneMark();
    takeRoute(s, route);

    // Within a few passes a picture is drawn from parameters of its own, and
    // the cycle keeps drawing.
    int shownFresh = 0;
    for (int pass = 0; pass < 12 && shownFresh < 2; ++pass) {
      const PassOutcome outcome = s.program.picturePass();
      const bool fromRecords = s.state().slideshow == 1 || s.state().recall == 1;
      if (outcome == PassOutcome::Shown && !fromRecords && s.params().kl != 0 && s.params().ro != 0) ++shownFresh;
    }
    EXPECT_EQ(shownFresh, 2) << "the cycle stays on the record that cannot be computed";
    // Nothing steers from the bad record any more; each flag that was
    // dropped said so with its "off" tune.
    EXPECT_EQ(s.state().growb + s.state().growc + s.state().recolour + s.state().family, 0);
    const std::vector<Note> heard = s.platform.notesSince(mark);
    if (flags.growb + flags.growc + flags.recolour > 0) {
      EXPECT_TRUE(contains(heard, tune("o1l24c")));
    }
  }
}

TEST_P(DroppedPassTest, EscAfterTheFaultEndsTheProgramWithStatusZeroWithinOneSecond) {
  const auto& [bad, route] = GetParam();
  Session s;
  s.start();
  s.untilShown();
  writeFile(s, bad);
  setSteering(s, {1, 0, 0, 0});
  takeRoute(s, route);
  // Up to the pass in which the bad record faults for the last time (the
  // growth is dropped there), then ESC: the next picture takes it.
  for (int pass = 0; pass < 4 && s.state().growb == 1; ++pass) s.program.picturePass();
  ASSERT_EQ(s.state().growb, 0);
  const double pressed = s.now();
  s.platform.keyAt(pressed, keys::Esc);
  bool ended = true;
  EXPECT_EQ(runProgram(s.svc,
                       [&] {
                         for (int pass = 0; pass < 20; ++pass) s.program.picturePass();
                         ended = false;
                       }),
            0);
  EXPECT_TRUE(ended) << "ESC was not taken";
  EXPECT_LT(s.now() - pressed, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Files, DroppedPassTest,
                         ::testing::Combine(::testing::ValuesIn(BadRecords),
                                            ::testing::Values(Route::Slideshow, Route::RecallOfAMissingNumber)),
                         [](const auto& test) {
                           return std::string(std::get<0>(test.param).name) +
                                  (std::get<1>(test.param) == Route::Slideshow ? "Slideshow" : "RecallMissing");
                         });

// Passes that are dropped one after another (growth keeps a faulting
// picture from pass to pass) still take the window's close and the break
// combination, at once: no picture has to be drawn first.
struct WindowEvent {
  const char* name;
  void (*send)(testing::RecordingPlatform& p, double at);
};

TEST(DroppedPassEvents, CloseAndBreakEndTheProgramWhilePassesAreDropped) {
  const WindowEvent events[] = {
      {"close", [](testing::RecordingPlatform& p, double at) { p.closeAt(at); }},
      {"break", [](testing::RecordingPlatform& p, double at) { p.breakAt(at); }},
  };
  for (const WindowEvent& event : events) {
    SCOPED_TRACE(event.name);
    Session s;
    s.start();
    s.untilShown();
    s.faultingPassesFromGrowth();
    ASSERT_EQ(s.program.picturePass(), PassOutcome::Faulted);
    const double sent = s.now();
    event.send(s.platform, sent);
    int passes = 0;
    EXPECT_EQ(runProgram(s.svc,
                         [&] {
                           while (passes < 20) {
                             ++passes;
                             s.program.picturePass();
                           }
                         }),
              0);
    EXPECT_EQ(passes, 1) << "the event was not taken by the next pass";
    EXPECT_LT(s.now() - sent, 1.0);
  }
}

}  // namespace
}  // namespace mv
