// The classic program with Dutch texts, in a window.
#include "classic/classic.h"
#include "services/platform/sdl/sdl_platform.h"

int main() {
  mv::SdlPlatform platform;
  return mv::runClassic(platform);
}
