// Speed of the foundation services: one record line through formatNumber,
// one random draw, and reading a parameter file number by number.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "services/platform/headless/headless.h"
#include "services/services.h"

namespace mv {
namespace {

// The record line of the parameter file: 19 numbers through three pictures.
std::string recordLine(NumberFormat& f, int nr) {
  std::string line;
  f.setPicture("### ### ### ### ### ");
  for (Real v : {Real(nr), Real(2), Real(57), Real(8), Real(41)}) line += f.formatNumber(v);
  f.setPicture(".##### .##### ##.#### #.##### #####    ##  ##  ##    ");
  for (Real v : {Real(0.31234f), Real(0.06789f), Real(47.25f), Real(0.2618f), Real(7), Real(1), Real(0), Real(5)}) {
    line += f.formatNumber(v);
  }
  f.setPicture("## ");
  for (int colour : {3, 14, 7, 0, 9, 11}) line += f.formatNumber(colour);
  return line;
}

void BM_FormatRecordLine(benchmark::State& state) {
  HeadlessPlatform platform;
  Services svc(platform);
  int nr = 1;
  for (auto _ : state) {
    std::string line = recordLine(svc.format, nr);
    benchmark::DoNotOptimize(line);
    nr = nr % 999 + 1;
  }
  state.SetItemsProcessed(state.iterations() * 19);  // numbers formatted
}
BENCHMARK(BM_FormatRecordLine);

void BM_NextRandom(benchmark::State& state) {
  Random rng;
  rng.seedRandom(36000.25L);
  for (auto _ : state) benchmark::DoNotOptimize(rng.nextRandom());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NextRandom);

// A parameter file of `records` lines, read from the start as the slideshow
// does: two header lines, then every number of every record.
void BM_ReadParameterFile(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  HeadlessPlatform platform;
  Services svc(platform);
  const std::string path =
      (std::filesystem::temp_directory_path() / ("morvanel-bench-" + std::to_string(::getpid()) + ".txt")).string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "nr  fig fig2 fr imdl   b     c     ro     bet       modl  irev isw kl :   paletkleuren\r\n\r\n";
    for (int nr = 1; nr <= records; ++nr) out << recordLine(svc.format, nr) << "\r\n";
  }
  int64_t numbers = 0;
  for (auto _ : state) {
    svc.file.openInput(path);
    svc.file.readFileLine();
    svc.file.readFileLine();
    while (!svc.file.atEnd()) {
      benchmark::DoNotOptimize(svc.file.readFileNumber());
      ++numbers;
    }
    svc.file.closeFile();
  }
  state.SetItemsProcessed(numbers);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
  std::filesystem::remove(path);
}
BENCHMARK(BM_ReadParameterFile)->Arg(100)->Arg(1000);

}  // namespace
}  // namespace mv
