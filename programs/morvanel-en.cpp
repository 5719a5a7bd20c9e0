// The program with English texts, in a window.
#include "programs/entry.h"
#include "services/platform/sdl/sdl_platform.h"

int main() {
  mv::SdlPlatform platform;
  return mv::runMorvanel(platform, mv::englishTexts());
}
