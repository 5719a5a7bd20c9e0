// morvanel-soak: the long runs behind `make soak` (soak/run-soak), and their
// short form in the test suite.
//
//   morvanel-soak session --pictures N --seed S --dir DIR [--no-memory-check]
//     The program itself on the headless backend, with keys typed at random
//     whenever it wants one (steering keys, saves, recall numbers, pauses,
//     now and then ESC, after which it starts again on the same file),
//     until N pictures were drawn. Fails on any error report, on memory
//     that grows, and when the parameter file does not read back as saved.
//
//   morvanel-soak census --seed S --count N [--jobs J]
//     What the draws of morvanel-render --seed S --count N give: pictures
//     drawn, and draws discarded because every cell was 0 or for a fault.
//
//   morvanel-soak readback --file F --count N
//     A parameter file written by morvanel-render --params: N records
//     numbered 1..N that read back, number by number, as they were written.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "paramfile/record.h"
#include "render/picture.h"
#include "render/sources.h"
#include "services/keys.h"
#include "services/platform/headless/headless.h"
#include "services/report.h"
#include "shell/program.h"

namespace mv::soak {
namespace {

// Resident memory of this process in kB.
long residentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// Reads every record of a parameter file from the start, as the program's
// readers do; `each` sees every record with its running count.
struct ReadBack {
  int status = 0;
  long read = 0;
  bool inOrder = true;
};
template <class Each>
ReadBack readRecords(const std::string& path, Each&& each) {
  HeadlessPlatform platform;
  Services svc(platform);
  ParameterFile file(svc, path);
  ReadBack r;
  r.status = runProgram(svc, [&] {
    ParameterSet p;
    ColourList colours;
    file.openForReading();
    while (!file.atEnd()) {
      file.readRecord(p, colours);
      ++r.read;
      r.inOrder = r.inOrder && file.recnr == static_cast<float>(r.read);
      each(svc, r.read, p, colours);
    }
    file.close();
  });
  return r;
}

// ---- session ----

// Keys at random, one whenever the program wants a key the buffer cannot
// give: an empty poll after a picture, a wait, the line input.
class RandomKeys : public HeadlessPlatform {
 public:
  RandomKeys(double startSeconds, std::mt19937& rng) : HeadlessPlatform(startSeconds), rng_(rng) {
    setSecondsPerPicture(0.02);
    setTimeLimit(1e12);
  }

  void keyWanted() override {
    if (scriptSpent()) typeOne();
    HeadlessPlatform::keyWanted();
  }
  // No log of service calls: a long run keeps its memory flat.
  void serviceReturned(ServiceCall) override {}

  std::map<std::string, long> typed;

 private:
  void typeOne() {
    static const std::vector<std::pair<int, std::string>> weighted = {
        {45, ""},  // Shift alone: ends a wait, queues nothing
        {10, "digit"},    {8, keys::Enter},
        {6, keys::Space}, {2, keys::F1},
        {2, keys::F2},    {2, keys::F3},
        {2, keys::F4},    {3, "b"},
        {3, "c"},         {3, "a"},
        {4, "k"},         {3, "-"},
        {3, "+"},         {1, keys::Backspace},
        {1, "x"},         {1, keys::Up},
        {1, keys::Esc},
    };
    static const int total = [] {
      int t = 0;
      for (const auto& w : weighted) t += w.first;
      return t;
    }();
    int r = std::uniform_int_distribution<int>(0, total - 1)(rng_);
    std::string key;
    for (const auto& [weight, k] : weighted) {
      if (r < weight) {
        key = k;
        break;
      }
      r -= weight;
    }
    if (key == "digit") key = std::string(1, static_cast<char>('0' + std::uniform_int_distribution<int>(0, 9)(rng_)));
    ++typed[name(key)];
    if (key.empty()) {
      modifierAt(elapsedSeconds() + 0.001);
    } else {
      keyAt(elapsedSeconds() + 0.001, key);
    }
  }

  static std::string name(const std::string& key) {
    if (key.empty()) return "Shift";
    if (key == keys::Enter) return "ENTER";
    if (key == keys::Esc) return "ESC";
    if (key == keys::Space) return "SPACE";
    if (key == keys::Backspace) return "Backspace";
    if (key.size() == 2) return "extended";
    return key;
  }

  std::mt19937& rng_;
};

struct SessionCounts {
  long shown = 0, empty = 0, faulted = 0;
  long saved = 0, recalled = 0, slides = 0;
  long runs = 0;
};

int session(long pictures, uint32_t seed, const std::string& dir, bool memoryCheck) {
  const std::string path = dir + "/MORVANEL.txt";
  std::remove(path.c_str());
  std::mt19937 rng(seed);
  SessionCounts n;
  std::map<std::string, long> typed;
  long rssWarm = 0;

  while (n.shown < pictures) {
    ++n.runs;
    // Each run starts at another time of day, and so with other pictures.
    RandomKeys platform(std::uniform_real_distribution<double>(0, 86399)(rng), rng);
    Services svc(platform);
    Program program(svc, n.runs % 2 == 0 ? englishTexts() : dutchTexts());
    program.file().path = path;
    const int status = runProgram(svc, [&] {
      program.setUpScreen();
      program.seedFromClock();
      program.allocateGrid();
      program.state().nr = program.prepareParameterFile();
      program.showHelp();
      while (n.shown < pictures) {
        const ShellState before = program.state();
        const PassOutcome o = program.picturePass();
        const ShellState& after = program.state();
        switch (o) {
          case PassOutcome::Shown: ++n.shown; break;
          case PassOutcome::Empty: ++n.empty; break;
          case PassOutcome::Faulted: ++n.faulted; break;
        }
        n.saved += after.nr - before.nr;
        if (before.slideshow == 1 && after.slideshow == 1) ++n.slides;
        if (before.slideshow == 0 && before.recall == 1 && after.recall == 1) ++n.recalled;
        if (n.shown == 200 && o == PassOutcome::Shown) rssWarm = residentKb();
      }
    });
    for (const auto& [k, v] : platform.typed) typed[k] += v;
    if (status != 0) {
      std::cerr << "session: the program ended with an error report after " << n.shown << " pictures\n";
      return 1;
    }
  }
  const long rssEnd = residentKb();

  // The file reads back as saved: records 1, 2, ... in order.
  const ReadBack back = readRecords(path, [](Services&, long, const ParameterSet&, const ColourList&) {});
  const int status = back.status;
  const long read = back.read;
  const bool inOrder = back.inOrder;

  std::printf(
      "session: %ld pictures drawn, %ld passes discarded with every cell 0, %ld discarded for a fault; "
      "%ld records saved, %ld read back by recall and %ld by the slideshow; %ld runs of the program\n",
      n.shown, n.empty, n.faulted, n.saved, n.recalled, n.slides, n.runs);
  std::printf("session: keys typed:");
  for (const auto& [k, v] : typed) std::printf(" %s %ld", k.c_str(), v);
  std::printf("\nsession: resident memory %ld kB after 200 pictures, %ld kB at the end\n", rssWarm, rssEnd);

  bool ok = true;
  if (status != 0 || read != n.saved || !inOrder) {
    std::printf("session: FAILED: the file holds %ld records%s, %ld were saved\n", read, inOrder ? "" : " out of order",
                n.saved);
    ok = false;
  }
  if (memoryCheck && rssWarm > 0 && rssEnd > rssWarm + 16 * 1024) {
    std::printf("session: FAILED: memory grew by %ld kB\n", rssEnd - rssWarm);
    ok = false;
  }
  return ok ? 0 : 1;
}

// ---- census ----

int census(Real seed, long count, int jobs) {
  render::SeedDraws draws(seed);
  std::mutex m;
  std::vector<PassResult> results;  // by draw, in order
  std::map<int, long> faultNumbers;
  std::atomic<long> drawable{0};
  auto work = [&] {
    render::PictureMaker maker;
    for (;;) {
      render::PictureJob job;
      size_t index;
      {
        std::lock_guard lock(m);
        if (drawable.load() >= count) return;
        job = draws.next();
        index = results.size();
        results.push_back(PassResult::Empty);
      }
      const render::PictureResult r = maker.make(job);
      std::lock_guard lock(m);
      results[index] = r.pass;
      if (r.pass == PassResult::Drawable) ++drawable;
      if (r.pass == PassResult::Faulted) ++faultNumbers[r.errorNumber];
    }
  };
  std::vector<std::thread> threads;
  for (int t = 1; t < jobs; ++t) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();

  // Counted in draw order up to the count-th picture, as the tool takes them.
  long shown = 0, empty = 0, faulted = 0;
  for (PassResult r : results) {
    if (shown >= count) break;
    if (r == PassResult::Drawable) ++shown;
    if (r == PassResult::Empty) ++empty;
    if (r == PassResult::Faulted) ++faulted;
  }
  std::printf(
      "census: seed %s: %ld pictures drawn from %ld draws, %ld discarded with every cell 0, %ld discarded "
      "for a fault",
      render::numberLabel(static_cast<float>(seed)).c_str(), shown, shown + empty + faulted, empty, faulted);
  if (!faultNumbers.empty()) {
    std::printf(" (error numbers:");
    for (const auto& [number, times] : faultNumbers) std::printf(" %d x%ld", number, times);
    std::printf(" among all computed)");
  }
  std::printf("\n");
  return shown == count ? 0 : 1;
}

// ---- readback ----

int readback(const std::string& path, long count) {
  // The record lines as they stand in the file.
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  long same = 0;
  const ReadBack back =
      readRecords(path, [&](Services& svc, long read, const ParameterSet& p, const ColourList& colours) {
        const size_t at = static_cast<size_t>(read) + 1;
        if (at < lines.size() && formatRecord(svc.format, static_cast<int16_t>(read), p, colours) == lines[at]) ++same;
      });
  const int status = back.status;
  const long read = back.read;
  const bool inOrder = back.inOrder;
  std::printf("readback: %s: %ld records read back, %s, %ld of them written again to the same line\n", path.c_str(),
              read, inOrder ? "numbered in order" : "OUT OF ORDER", same);
  return status == 0 && read == count && inOrder && same == count ? 0 : 1;
}

std::string option(std::vector<std::string>& args, const std::string& name, const std::string& fallback = "") {
  auto it = std::find(args.begin(), args.end(), name);
  if (it == args.end() || it + 1 == args.end()) return fallback;
  return *(it + 1);
}

}  // namespace
}  // namespace mv::soak

int main(int argc, char** argv) {
  using namespace mv::soak;
  std::vector<std::string> args(argv + 1, argv + argc);
  const std::string mode = args.empty() ? "" : args[0];
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (mode == "session") {
    return session(std::atol(option(args, "--pictures", "5000").c_str()),
                   static_cast<uint32_t>(std::atol(option(args, "--seed", "1").c_str())), option(args, "--dir", "."),
                   std::find(args.begin(), args.end(), "--no-memory-check") == args.end());
  }
  if (mode == "census") {
    return census(std::strtold(option(args, "--seed", "1").c_str(), nullptr),
                  std::atol(option(args, "--count", "1000").c_str()),
                  std::atoi(option(args, "--jobs", std::to_string(cores)).c_str()));
  }
  if (mode == "readback") {
    return readback(option(args, "--file"), std::atol(option(args, "--count", "0").c_str()));
  }
  std::cerr << "usage: morvanel-soak session --pictures N --seed S --dir DIR [--no-memory-check]\n"
               "       morvanel-soak census --seed S --count N [--jobs J]\n"
               "       morvanel-soak readback --file F --count N\n";
  return 2;
}
