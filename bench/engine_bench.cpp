// Pattern engine: the grid pass per field family over drawn parameter sets,
// and one renderer pass into a plain array and into the screen.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/engine.h"

#include "services/platform/headless/headless.h"
#include "services/services.h"

namespace {

using namespace mv;

constexpr size_t SetsPerFamily = 20;
constexpr size_t MixedSets = 100;
constexpr int CellsPerPicture = 321 * 241;

// Parameter sets of normal pictures from a fixed seed: for fig 1..4 the
// first 20 of that family, for fig 0 the first 100 of any family, in the
// mix the draw gives.
const std::vector<ParameterSet>& drawnSets(int fig) {
  static const auto sets = [] {
    std::array<std::vector<ParameterSet>, 5> byFamily;
    FaultState faults;
    Numeric num(faults);
    Random rng;
    rng.setState(20240611u);
    Engine e(num, rng);
    auto full = [&] {
      for (size_t f = 1; f <= 4; ++f)
        if (byFamily[f].size() < SetsPerFamily) return false;
      return true;
    };
    while (!full() || byFamily[0].size() < MixedSets) {
      e.parameterDraw();
      if (e.draw().pictureMode != 1) continue;
      auto& list = byFamily[static_cast<size_t>(e.params().fig)];
      if (list.size() < SetsPerFamily) list.push_back(e.params());
      if (byFamily[0].size() < MixedSets) byFamily[0].push_back(e.params());
    }
    return byFamily;
  }();
  return sets[static_cast<size_t>(fig)];
}

// One grid pass per iteration, cycling through the sets; fig 0 is the
// average drawn picture.
void BM_GridPass(benchmark::State& state) {
  const auto& sets = drawnSets(static_cast<int>(state.range(0)));
  FaultState faults;
  Numeric num(faults);
  Random rng;
  Engine e(num, rng);
  e.draw().pictureMode = 1;
  size_t next = 0;
  for (auto _ : state) {
    e.params() = sets[next];
    next = (next + 1) % sets.size();
    e.resetRange();
    faults.clear();
    benchmark::DoNotOptimize(e.gridPass());
    benchmark::ClobberMemory();
  }
  const double pictures = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * CellsPerPicture);
  // Seconds per cell and per picture, shown with SI prefixes (n, m).
  state.counters["s_per_cell"] =
      benchmark::Counter(pictures * CellsPerPicture, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["s_per_picture"] =
      benchmark::Counter(pictures, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GridPass)->ArgName("fig")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// A plain 640 x 480 array behind the world window of the current program.
struct ArraySink {
  std::array<uint8_t, 640 * 480> pixels{};
  void setPoint(Real x, Real y, int16_t colour) {
    const long column = static_cast<long>(x) + 319;
    const long row = 240 - static_cast<long>(y);
    pixels[static_cast<size_t>(row * 640 + column)] = static_cast<uint8_t>(colour & 15);
  }
};

void preparePicture(Engine& e) {
  e.params() = drawnSets(1)[3];
  e.draw().pictureMode = 1;
  e.draw().dir = 1;
  e.randomColourList();
  e.gridPass();
}

void BM_RenderArray(benchmark::State& state) {
  FaultState faults;
  Numeric num(faults);
  Random rng;
  Engine e(num, rng);
  preparePicture(e);
  auto sink = std::make_unique<ArraySink>();
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    e.renderInto(n, *sink);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 307200);
}
BENCHMARK(BM_RenderArray)->ArgName("renderer")->DenseRange(1, 6)->Unit(benchmark::kMillisecond);

// Into the screen of the headless backend with drawing time 0: the cost of
// the point primitive itself, unpaced.
void BM_RenderScreen(benchmark::State& state) {
  HeadlessPlatform platform;
  platform.setSecondsPerPicture(0);
  Services svc(platform);
  svc.screen.setGraphicsMode();
  svc.screen.setWorldWindow(-319, -239, 320, 240);
  Engine e(svc.num, svc.rng);
  preparePicture(e);
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    e.renderInto(n, svc.screen);
    svc.screen.flushPoints();
  }
  state.SetItemsProcessed(state.iterations() * 307200);
}
BENCHMARK(BM_RenderScreen)->ArgName("renderer")->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace
