#include "classic/classic.h"

#include <string_view>

#include "pixels/palette.h"
#include "services/report.h"
#include "shell/texts/texts.h"

namespace mv {

namespace {

// A typed extent held as a single; 0 stands for the default. A number too
// large for a single becomes infinity, which the checks reject like any
// other size out of range, so a typing slip leaves no fault behind.
float typedExtent(Real typed, float standard) {
  const float v = static_cast<float>(typed);
  return v == 0 ? standard : v;
}

}  // namespace

bool sizeAccepted(const Extents& e) {
  const Real h = e.hPix;
  const Real v = e.vPix;
  if (!(h * v <= 220000)) return false;
  if (!(h >= 100 && h <= 640)) return false;
  if (!(v >= 100 && v <= 480)) return false;
  return true;
}

Extents askGridSize(Services& svc) {
  Screen& screen = svc.screen;
  Keyboard& keyboard = svc.keyboard;
  for (;;) {
    screen.clearScreen();
    screen.setTextColour(colour::Cyan);
    screen.setCursor(8);
    screen.writeLine(classictexts::SizeTitle);
    screen.writeLine(classictexts::SizeProduct);
    screen.endLine();

    Extents e;
    e.hPix = typedExtent(keyboard.readNumberLine(classictexts::SizePromptHorizontal), 320);
    screen.endLine();
    e.vPix = typedExtent(keyboard.readNumberLine(classictexts::SizePromptVertical), 240);

    if (sizeAccepted(e)) {
      screen.clearScreen();
      return e;
    }
    svc.sound.beep();
  }
}

ShellOptions classicOptions(const RunSettings& run) {
  ShellOptions o;
  o.run = run;
  o.prepareFileAtStart = false;
  o.waitAfterKeySeconds = 3;
  o.beepOnEsc = false;
  o.spaceSaves = true;
  o.recall.shortEnding = true;
  o.recall.notFoundPicture = classictexts::RecallNotFound;
  return o;
}

ClassicProgram::ClassicProgram(Services& services, const RunSettings& run)
    : svc(services), program(services, dutchTexts(), classicOptions(run)) {
  program.options().afterHelp = [this] {
    const Extents e = askGridSize(svc);
    state.hPix = e.hPix;
    state.vPix = e.vPix;
    program.options().extents = e;
  };
  // The file is never prepared: it may be missing, or hold fewer lines
  // than the two that the readers skip.
  program.file().unpreparedReadsEmpty = true;
}

void ClassicProgram::main() {
  startUp();
  program.pictureCycle();
}

void ClassicProgram::startUp() {
  Numeric& num = svc.num;
  svc.screen.setGraphicsMode();
  program.showHelp();  // ends with the size dialog

  state.winX = num.toSingle(num.max(320, Real(state.hPix) - 1));
  state.winY = num.toSingle(num.max(240, Real(state.vPix) - 1));
  svc.screen.setWorldWindow(-state.winX, -state.winY, num.toSingle(639 - Real(state.winX)),
                            num.toSingle(479 - Real(state.winY)));
  program.seedFromClock();
  program.allocateGrid();
  // A numeric fault stops the grid pass right after the cell that caused it.
  program.engine().setCheckEachCell(true);
}

int runClassic(Platform& platform, const RunSettings& run) {
  Services svc(platform);
  ClassicProgram classic(svc, run);
  return runProgram(svc, [&] { classic.main(); });
}

}  // namespace mv
