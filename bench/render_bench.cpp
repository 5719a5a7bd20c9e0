// The render tool: seeded pictures per second, grid pass, renderer and PNG
// file included, on one worker and on all cores; one build-up written as an
// animated GIF.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/allocations.h"
#include "render/gif.h"
#include "render/image.h"
#include "render/runner.h"
#include "render/sources.h"
#include "tests/support/scratch.h"

namespace {

using namespace mv;
using namespace mv::render;

int allCores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

enum class Output { Files, RecordsOnly };

// A --seed run of 4 pictures per worker (at least 16), written into a
// directory or kept as records only.
void seededPictures(benchmark::State& state, int jobs, Output output) {
  testing::ScratchDir dir("morvanel-render-bench");
  const long count = std::max(16, 4 * jobs);
  long pictures = 0;
  Real seed = 36000;
  for (auto _ : state) {
    SeedDraws draws(seed);
    seed += 1;
    RunPlan plan;
    plan.seeded = true;
    plan.wanted = count;
    plan.jobs = jobs;
    if (output == Output::Files) plan.outDir = dir.path();
    plan.next = [&](PictureJob& job) {
      job = draws.next();
      return true;
    };
    const RunOutcome outcome = runPictures(plan);
    pictures += static_cast<long>(outcome.pictures.size());
    benchmark::DoNotOptimize(outcome.pictures.data());
  }
  state.counters["pictures/s"] = benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kIsRate);
  state.counters["jobs"] = jobs;
}

void BM_RenderSeededOneWorker(benchmark::State& state) { seededPictures(state, 1, Output::Files); }
void BM_RenderSeededAllCores(benchmark::State& state) { seededPictures(state, allCores(), Output::Files); }
void BM_RenderSeededAllCoresNoFiles(benchmark::State& state) { seededPictures(state, allCores(), Output::RecordsOnly); }

BENCHMARK(BM_RenderSeededOneWorker)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderSeededAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderSeededAllCoresNoFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// Heap blocks a seeded picture allocates, C and C++ alike: the grid pass
// and the finished picture (what 0), that and the picture's PNG (what 1),
// and a whole --seed run into PNG files on one worker, per picture written
// (what 2).
void BM_AllocationsPerPicture(benchmark::State& state) {
  if (!bench::counting()) {
    state.SkipWithError("allocations are not counted in this build");
    return;
  }
  const int what = static_cast<int>(state.range(0));
  testing::ScratchDir dir("morvanel-render-bench");
  PictureMaker maker;
  SeedDraws draws(36000);
  long pictures = 0;
  const bench::Allocations before = bench::allocationsSoFar();
  for (auto _ : state) {
    if (what == 2) {
      RunPlan plan;
      plan.seeded = true;
      plan.wanted = 16;
      plan.outDir = dir.path();
      plan.next = [&](PictureJob& job) {
        job = draws.next();
        return true;
      };
      pictures += static_cast<long>(runPictures(plan).pictures.size());
      continue;
    }
    const PictureResult result = maker.make(draws.next());
    if (!result.image) continue;
    ++pictures;
    if (what == 1) benchmark::DoNotOptimize(encodeImage(result.image->data(), ScreenWidth, ScreenHeight, 1, "1"));
  }
  const bench::Allocations after = bench::allocationsSoFar();
  const double n = static_cast<double>(std::max(1L, pictures));
  state.counters["blocks_per_picture"] = static_cast<double>(after.blocks - before.blocks) / n;
  state.counters["kB_per_picture"] = static_cast<double>(after.bytes - before.bytes) / n / 1000;
}
BENCHMARK(BM_AllocationsPerPicture)->ArgName("what")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// One record's build-up at 25 frames a second over 2 s as a GIF file, by
// renderer: the grid pass, the points in their order and the GIF.
void BM_RenderGifBuildUp(benchmark::State& state) {
  testing::ScratchDir dir("morvanel-render-bench");
  const std::string path = dir.path() + "/build-up.gif";
  PictureJob job = recordFromLine(
      "  6   3  57  47  30 .51631 .50361 17.8016 0.35835    13     0   0  10     7  6  9  5 12 15 11  3 10  2 14 ");
  job.draw.rend = static_cast<float>(state.range(0));
  PictureMaker maker;
  const FrameTiming timing;
  double bytes = 0;
  for (auto _ : state) {
    const PictureResult result = maker.make(job, PictureMaker::KeepGrid::No, PictureMaker::KeepOrder::Yes);
    GifAnimation gif;
    Framebuffer screen;
    screen.fill(0);
    if (!result.order || !gif.open(path) || !addBuildUp(gif, screen, *result.order, timing) || !gif.close()) {
      state.SkipWithError("cannot write the GIF");
      return;
    }
    bytes = static_cast<double>(std::filesystem::file_size(path));
  }
  state.counters["kB"] = bytes / 1000;
}
BENCHMARK(BM_RenderGifBuildUp)->DenseRange(1, 6)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
