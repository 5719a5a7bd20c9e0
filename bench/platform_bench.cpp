// Platform goals: the point primitive unpaced (target: at least 100 million
// points per second) and presenting one frame in the SDL backend (indexed
// colours -> texture -> present; target: under 5 ms).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "services/platform/headless/headless.h"
#include "services/platform/sdl/sdl_platform.h"
#include "services/services.h"

namespace {

void BM_SetPointUnpaced(benchmark::State& state) {
  mv::HeadlessPlatform hp;
  hp.setSecondsPerPicture(0);
  hp.keyAt(1e9, "~");  // the run never ends by itself here
  mv::Services svc(hp);
  svc.screen.setGraphicsMode();
  svc.screen.setWorldWindow(-319, -239, 320, 240);
  int16_t colour = 0;
  for (auto _ : state) {
    // One whole picture, in the renderers' order: column by column.
    for (int x = -319; x <= 320; ++x) {
      for (int y = 240; y >= -239; --y) svc.screen.setPoint(x, y, colour);
    }
    ++colour;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_SetPointUnpaced)->Unit(benchmark::kMillisecond);

void BM_SdlPresentFrame(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
  }
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  mv::SdlPlatform sp;
  if (!sp.openDisplay()) {
    state.SkipWithError("no display");
    return;
  }
  mv::Framebuffer fb;
  for (size_t k = 0; k < fb.size(); ++k) fb[k] = static_cast<uint8_t>((k / 7) & 15);
  // Every row changes from one frame to the next: the whole conversion and
  // upload each time (a build-up changes fewer).
  uint8_t shift = 0;
  for (auto _ : state) {
    for (size_t k = 0; k < fb.size(); ++k) fb[k] = static_cast<uint8_t>(((k / 7) + shift) & 15);
    ++shift;
    sp.presentFrame(fb);
  }
  sp.closeDisplay();
}
BENCHMARK(BM_SdlPresentFrame)->Unit(benchmark::kMillisecond);

}  // namespace
