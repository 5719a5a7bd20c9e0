#pragma once
// The screensaver mode: picture after picture as the picture cycle draws
// them when no key is pressed, each finished one shown for a while; no help
// screen, and no parameter file created or written. With a parameter file
// it plays the file's records in turn, over and over, only reading it.
#include "services/platform/platform.h"
#include "shell/program.h"
#include "shell/texts/texts.h"

namespace mv {

// Returns the exit status: 0 when the platform ends the run (a signal, the
// window gone), 1 after an error report.
int runSaver(Platform& platform, const TextSet& texts, const RunSettings& run, double delaySeconds);

}  // namespace mv
