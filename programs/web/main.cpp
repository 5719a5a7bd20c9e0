// The programs in a web page: one entry for all three, the program chosen
// when it is built (MORVANEL_ENGLISH, MORVANEL_CLASSIC, or the Dutch one).
#include <emscripten.h>

#include "classic/classic.h"
#include "programs/entry.h"
#include "services/platform/web/web_platform.h"

namespace {
mv::WebPlatform* g_platform = nullptr;
}  // namespace

// The page calls this once per animation frame.
extern "C" EMSCRIPTEN_KEEPALIVE void mv_web_frame() {
  if (g_platform != nullptr) g_platform->frame();
}

int main() {
  mv::WebPlatform platform;
  g_platform = &platform;
#if defined(MORVANEL_CLASSIC)
  const int status = mv::runClassic(platform);
#elif defined(MORVANEL_ENGLISH)
  const int status = mv::runMorvanel(platform, mv::englishTexts());
#else
  const int status = mv::runMorvanel(platform, mv::dutchTexts());
#endif
  g_platform = nullptr;
  platform.ended(status);
  return status;
}
