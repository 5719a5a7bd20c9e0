#pragma once
// What both programs do: build the services over a backend, the shell with
// one text set, and run it through the single end path.
#include "services/files/file_system.h"
#include "services/platform/platform.h"
#include "shell/program.h"
#include "shell/texts/texts.h"

namespace mv {

// Returns the exit status (0 after ESC, 1 after an error report).
int runMorvanel(Platform& platform, const TextSet& texts, const RunSettings& run = {},
                FileSystem& files = systemFileSystem());

}  // namespace mv
