#include "programs/window_main.h"

#include <iostream>
#include <string>
#include <vector>

#include "services/platform/sdl/sdl_platform.h"

namespace mv {

int windowProgramMain(int argc, char** argv, const ProgramInfo& info, const WindowRun& run) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  CommandLine c;
  if (std::optional<int> answered = answerCommandLine(args, info, std::cout, std::cerr, c)) return *answered;
  SdlPlatform platform;
  platform.setFullScreenAtStart(c.fullScreen);
  platform.setMuted(c.mute);
  return run(platform, c.run);
}

}  // namespace mv
