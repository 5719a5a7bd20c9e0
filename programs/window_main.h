#pragma once
// The whole of a window program: its command line, then a run in the SDL
// window with what the command line set, or the screensaver mode (offered
// when the program says so and the build has X11).
#include <functional>

#include "programs/command_line.h"
#include "services/platform/platform.h"

namespace mv {

// Runs the shell over the window backend; returns the exit status.
using WindowRun = std::function<int(Platform& platform, const RunSettings& run)>;

int windowProgramMain(int argc, char** argv, const ProgramInfo& info, const WindowRun& run);

}  // namespace mv
