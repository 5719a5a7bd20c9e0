#pragma once
// A shell over a recording headless platform and a scratch parameter file,
// driven pass by pass. Keys are scripted relative to the virtual clock, so
// a key typed "now" arrives while the next picture is drawn and is taken by
// that picture's key poll.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "services/keys.h"
#include "services/report.h"
#include "shell/program.h"
#include "tests/shell/support.h"

namespace mv::testing {

// What the sessions of the tests share: a recording headless platform, a
// scratch folder for the parameter file, and passes until a picture shows.
// `Self` has the Program as its member `program`.
template <class Self>
class SessionBase {
 public:
  SessionBase() {
    platform.setSecondsPerPicture(0.05);
    // Keeps the script from running dry, so an empty key poll does not end
    // the run; a wait that nothing else ends would stop here, far away.
    platform.modifierAt(Far);
  }

  // Passes until one is drawn (and its key poll ran); returns how many.
  int untilShown() {
    for (int n = 1; n <= 500; ++n) {
      if (static_cast<Self&>(*this).program.picturePass() == PassOutcome::Shown) return n;
    }
    ADD_FAILURE() << "no picture in 500 passes";
    return 0;
  }

  double now() const { return platform.elapsedSeconds(); }

  static constexpr double Far = 100000;

  ScratchDir dir;
  RecordingPlatform platform;
  Services svc{platform};
};

class Session : public SessionBase<Session> {
 public:
  explicit Session(const TextSet& texts = dutchTexts()) : program(svc, texts) {
    program.file().path = dir.file("MORVANEL.txt");
  }

  // Start-up as the program does it, with one key for each help page.
  void start() {
    program.setUpScreen();
    program.seedFromClock();
    program.allocateGrid();
    program.state().nr = program.prepareParameterFile();
    double now = platform.elapsedSeconds();
    platform.keyAt(now + 1, "x");
    platform.keyAt(now + 2, "y");
    program.showHelp();
  }

  // Types `key` now; the next drawn picture's poll takes it.
  void press(const std::string& key) {
    platform.keyAt(platform.elapsedSeconds() + 0.001, key);
    untilShown();
  }

  // One pass that runs the recall dialog, answering `typed`.
  PassOutcome recallPass(const std::string& typed) {
    double now = platform.elapsedSeconds();
    platform.keyAt(now + 1, "x");
    platform.typeAt(now + 2, typed + "\r");
    platform.keyAt(now + 3, "y");
    return program.picturePass();
  }

  // Parameters whose every pass faults: family 1, variant 3 with modulus
  // form 5 reaches values beyond 16 bits near the last columns. Growth of c
  // keeps them from pass to pass.
  void faultingPassesFromGrowth() {
    ParameterSet& p = params();
    p.fig = 1;
    p.fig2 = 3;
    p.imdl = 5;
    p.b = 0.99f;
    p.c = 0.05f;
    p.kl = 15;
    p.isw = 0;
    state().growc = 1;
  }

  ParameterSet& params() { return program.engine().params(); }
  ShellState& state() { return program.state(); }

  Program program;
};

// The top line as the picture "##    ###    ###   ###" writes small values.
inline std::string topLine(const ParameterSet& p) {
  char text[40];
  std::snprintf(text, sizeof text, "%2d    %3d    %3d   %3d", p.fig, p.fig2, p.fr, p.imdl);
  return text;
}

}  // namespace mv::testing
