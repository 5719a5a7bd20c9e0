#pragma once
// The classic program: the shell of the current program with the classic's
// switches, started differently. After the help screen a size dialog asks
// for the extent of the quarter picture; the world window, the ValueGrid,
// the formulas, the sweeps and the renderers all follow that extent.
//
//   HeadlessPlatform platform;  Services svc(platform);
//   ClassicProgram classic(svc);
//   runProgram(svc, [&] { classic.main(); });
#include "engine/state.h"
#include "services/platform/platform.h"
#include "services/services.h"
#include "shell/program.h"
#include "shell/texts/texts.h"

namespace mv {

// The extent of the quarter picture as the user typed it, and the origin of
// the world window that places it on the screen.
struct ClassicState {
  float hPix = 0, vPix = 0;  // 100..640 x 100..480, product at most 220000
  float winX = 0, winY = 0;  // max(320, hPix - 1), max(240, vPix - 1)
};

// Whether the size dialog accepts the extents: the product first, then the
// horizontal range, then the vertical one.
bool sizeAccepted(const Extents& e);

// The size dialog. Asks for both extents until they pass the checks; a
// rejected pair gives one beep and the whole dialog again. 0, an empty or an
// unreadable entry stands for 320 (240). Fractions are kept as typed.
Extents askGridSize(Services& svc);

// The options of the shell that make it the classic program, with what the
// command line set.
ShellOptions classicOptions(const RunSettings& run = {});

class ClassicProgram {
 public:
  explicit ClassicProgram(Services& svc, const RunSettings& run = {});

  // Start-up, then the picture cycle; leaves only through ProgramExit or
  // ErrorReport.
  [[noreturn]] void main();

  // The start-up alone: graphics mode, the help screen with the size
  // dialog, the world window, the seed and the grid.
  void startUp();

  Services& svc;
  Program program;
  ClassicState state;
};

// The classic program over a backend, through the single end path.
// Returns the exit status (0 after ESC, 1 after an error report).
int runClassic(Platform& platform, const RunSettings& run = {});

}  // namespace mv
