// The render tool: seeded pictures per second, grid pass, renderer and PNG
// file included, on one worker and on all cores.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

#include "render/runner.h"
#include "render/sources.h"

namespace {

using namespace mv;
using namespace mv::render;

class OutputDir {
 public:
  OutputDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "morvanel-render-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~OutputDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

int allCores() { return std::max(1u, std::thread::hardware_concurrency()); }

// A --seed run of 4 pictures per worker (at least 16) into a directory.
void seededPictures(benchmark::State& state, int jobs, bool files) {
  OutputDir dir;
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
    if (files) plan.outDir = dir.path();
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

void BM_RenderSeededOneWorker(benchmark::State& state) { seededPictures(state, 1, true); }
void BM_RenderSeededAllCores(benchmark::State& state) { seededPictures(state, allCores(), true); }
void BM_RenderSeededAllCoresNoFiles(benchmark::State& state) { seededPictures(state, allCores(), false); }

BENCHMARK(BM_RenderSeededOneWorker)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderSeededAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderSeededAllCoresNoFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
