#pragma once
// The classic program over a recording headless platform and a scratch
// parameter file, started with scripted answers and driven pass by pass
// (the shared part in tests/shell/session.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "classic/classic.h"
#include "services/keys.h"
#include "tests/shell/session.h"

namespace mv::testing {

class ClassicSession : public SessionBase<ClassicSession> {
 public:
  ClassicSession() { program.file().path = dir.file("MORVANEL.txt"); }

  // Start-up with one key for each help page and the two size answers.
  void start(const std::string& horizontal = "", const std::string& vertical = "") {
    double t = now();
    platform.keyAt(t + 1, "x");
    platform.keyAt(t + 2, "y");
    platform.typeAt(t + 3, horizontal + "\r");
    platform.typeAt(t + 4, vertical + "\r");
    classic.startUp();
  }

  // One pass that runs the recall dialog, answering `typed`; `during` is
  // typed while the dialog's closing one-second wait runs.
  PassOutcome recallPass(const std::string& typed, const std::string& during = "") {
    program.state().recall = 1;
    double t = now();
    platform.keyAt(t + 1, "x");
    platform.typeAt(t + 2, typed + "\r");
    if (!during.empty()) platform.keyAt(t + 2.5, during);
    return program.picturePass();
  }

  Engine& engine() { return program.engine(); }

  ClassicProgram classic{svc};
  Program& program = classic.program;
};

// A record line as the program writes it: number, fig, kl = 2 and the
// colours 3 14 7.
inline std::string recordLine(int nr, int fig) {
  char line[200];
  std::snprintf(line, sizeof line,
                "%3d %3d  57   8  41 .31234 .06789 47.2500 0.26180     7     1   0   2     3 14  7 \r\n", nr, fig);
  return line;
}

// The first row (1..30) that shows `text` from column 1 in `colour`, or 0.
inline int rowShowing(const Framebuffer& fb, const std::string& text, int colour) {
  for (int row = 1; row <= 30; ++row) {
    if (showsText(fb, row, 1, text, colour)) return row;
  }
  return 0;
}

}  // namespace mv::testing
