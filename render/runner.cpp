#include "render/runner.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "render/gif.h"
#include "render/sources.h"

namespace mv::render {

namespace {

// Worker threads of a run. A build without threads (WebAssembly without its
// thread support) computes every picture on the calling thread.
int workerCount(int jobs) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  (void)jobs;
  return 1;
#else
  return jobs < 1 ? 1 : jobs;
#endif
}

struct Slot {
  PictureJob job;
  PictureResult result;
  bool done = false;
  bool accepted = false;
  std::string label, path, gifPath;
  std::vector<uint8_t> png;
  Image thumbnail;
};

class Runner {
 public:
  explicit Runner(const RunPlan& plan) : plan_(plan), window_(static_cast<size_t>(workerCount(plan.jobs)) * 4) {}

  RunOutcome run() {
    const int jobs = workerCount(plan_.jobs);
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(jobs - 1));
    for (int t = 1; t < jobs; ++t) threads.emplace_back([this] { work(); });
    work();
    for (std::thread& t : threads) t.join();
    if (failure_) std::rethrow_exception(failure_);

    RunOutcome outcome;
    outcome.writeError = writeError_;
    outcome.writeProblem = writeProblem_;
    for (size_t k = 0; k < resolved_; ++k) {
      Slot& s = *slots_[k];
      if (!s.accepted && (plan_.seeded || s.result.pass == PassResult::Drawable)) continue;
      RunPicture p;
      p.sourceIndex = static_cast<long>(k) + 1;
      p.job = s.job;
      p.result = std::move(s.result);
      p.result.image.reset();
      p.label = s.label;
      p.path = s.path;
      p.gifPath = s.gifPath;
      p.png = std::move(s.png);
      p.thumbnail = std::move(s.thumbnail);
      (s.accepted ? outcome.pictures : outcome.failures).push_back(std::move(p));
    }
    return outcome;
  }

 private:
  void work() {
    try {
      PictureMaker maker;
      loop(maker);
    } catch (...) {
      std::lock_guard lock(m_);
      fail(std::current_exception());
    }
  }

  // Something went wrong beyond a picture (memory ran out): the run stops
  // and run() rethrows it. Called with the lock held.
  void fail(std::exception_ptr thrown) {
    if (!failure_) failure_ = thrown;
    stopped_ = true;
    writes_.clear();
    cv_.notify_all();
  }

  void loop(PictureMaker& maker) {
    std::unique_lock lock(m_);
    for (;;) {
      if (!writes_.empty()) {
        Slot& s = *slots_[writes_.front()];
        writes_.pop_front();
        ++busy_;
        lock.unlock();
        std::string failed, problem;
        std::exception_ptr thrown;
        try {
          emit(maker, s, failed, problem);
        } catch (...) {
          thrown = std::current_exception();
        }
        lock.lock();
        --busy_;
        finished();
        if (thrown) fail(thrown);
        if (!failed.empty() && writeError_.empty()) {
          writeError_ = failed;
          writeProblem_ = problem;
          stopped_ = true;
        }
        cv_.notify_all();
        continue;
      }
      if (!stopped_ && !exhausted_ && slots_.size() < resolved_ + window_) {
        auto slot = std::make_unique<Slot>();
        if (!plan_.next(slot->job)) {
          exhausted_ = true;
          cv_.notify_all();
          continue;
        }
        Slot& s = *slot;
        slots_.push_back(std::move(slot));
        ++busy_;
        lock.unlock();
        PictureResult result;
        std::exception_ptr thrown;
        try {
          result = maker.make(s.job, plan_.keepGrid ? PictureMaker::KeepGrid::Yes : PictureMaker::KeepGrid::No,
                              animated() ? PictureMaker::KeepOrder::Yes : PictureMaker::KeepOrder::No);
        } catch (...) {
          thrown = std::current_exception();
        }
        lock.lock();
        --busy_;
        if (thrown) {
          fail(thrown);
          cv_.notify_all();
          continue;
        }
        s.result = std::move(result);
        s.done = true;
        resolve();
        cv_.notify_all();
        continue;
      }
      if (busy_ == 0) return;
      cv_.wait(lock);
    }
  }

  // Takes the finished slots in source order: numbers and names the
  // pictures and queues them for writing.
  void resolve() {
    while (!stopped_ && resolved_ < slots_.size() && slots_[resolved_]->done) {
      Slot& s = *slots_[resolved_];
      const bool drawable = s.result.pass == PassResult::Drawable;
      if (plan_.seeded) {
        if (drawable) s.job.recnr = static_cast<float>(++accepted_);
      } else if (drawable) {
        ++accepted_;
      }
      if (drawable || !plan_.seeded) name(s);
      if (drawable) {
        s.accepted = true;
        writes_.push_back(resolved_);
      } else {
        s.result.image.reset();
        if (!plan_.seeded) finished();
      }
      ++resolved_;
      if (plan_.wanted > 0 && accepted_ >= plan_.wanted) stopped_ = true;
    }
    if (stopped_) {
      // What lies beyond the last picture taken is not needed.
      for (size_t k = resolved_; k < slots_.size(); ++k) {
        if (slots_[k]->done) slots_[k]->result.image.reset();
      }
    }
  }

  // One more picture is done with. Called with the lock held.
  void finished() {
    ++finished_;
    if (plan_.progress) plan_.progress(finished_);
  }

  bool animated() const { return !plan_.gifDir.empty() || !plan_.gifFile.empty(); }

  // A file name per record number; a number met again gets -2, -3, ...
  void name(Slot& s) {
    s.label = numberLabel(s.job.recnr);
    std::string stem = fileStem(s.job.recnr);
    const int seen = ++stems_[stem];
    if (seen > 1) stem += "-" + std::to_string(seen);
    auto inDir = [&](const std::string& dir, const char* ext) {
      return (std::filesystem::path(dir) / (stem + ext)).string();
    };
    s.path = plan_.outDir.empty() ? plan_.outFile : inDir(plan_.outDir, ".png");
    s.gifPath = plan_.gifDir.empty() ? plan_.gifFile : inDir(plan_.gifDir, ".gif");
  }

  // Writes the picture's files; names the one that failed, and why.
  void emit(PictureMaker& maker, Slot& s, std::string& failed, std::string& problem) {
    const Framebuffer& picture = *s.result.image;
    if (!s.path.empty()) {
      // A seeded picture carries its values with modl as the pass left it
      // (the modl its saved record holds), a record the values it was read
      // with; both in the exact form, which gives the same cells again.
      const ParameterSet& params = plan_.seeded ? s.result.params : s.job.params;
      const std::string record = maker.recordLine(s.job.recnr, params, s.job.colours);
      Image wall;
      const bool wallpaper = plan_.wallpaperWidth > 0;
      if (wallpaper) wall = wallpaperImage(picture, plan_.wallpaperWidth, plan_.wallpaperHeight, plan_.wallpaperScale);
      const uint8_t* pixels = wallpaper ? wall.pixels.data() : picture.data();
      const int width = wallpaper ? wall.width : ScreenWidth;
      const int height = wallpaper ? wall.height : ScreenHeight;
      const int scale = wallpaper ? 1 : plan_.scale;
      if (s.path == "-") {
        s.png = encodeImage(pixels, width, height, scale, record);
        if (s.png.empty()) failed = "standard output";
      } else if (int error = 0; !writeImage(s.path, pixels, width, height, scale, record, &error)) {
        failed = s.path;
        problem = std::strerror(error);
      }
    }
    if (failed.empty() && !s.gifPath.empty() && s.result.order) {
      GifAnimation gif(plan_.scale);
      Framebuffer screen;
      screen.fill(0);
      const bool ok = gif.open(s.gifPath) && addBuildUp(gif, screen, *s.result.order, plan_.timing) && gif.close();
      if (!ok) {
        failed = s.gifPath;
        problem = gif.problem();
      }
    }
    if (plan_.thumbnails) s.thumbnail = thumbnail(picture);
    maker.recycle(std::move(s.result.image));
    s.result.order.reset();
  }

  const RunPlan& plan_;
  const size_t window_;  // how far computing may run ahead of the results taken
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::unique_ptr<Slot>> slots_;
  std::deque<size_t> writes_;
  size_t resolved_ = 0;
  long accepted_ = 0;
  long finished_ = 0;
  int busy_ = 0;
  bool stopped_ = false;
  bool exhausted_ = false;
  std::map<std::string, int> stems_;
  std::string writeError_, writeProblem_;
  std::exception_ptr failure_;
};

}  // namespace

RunOutcome runPictures(const RunPlan& plan) { return Runner(plan).run(); }

}  // namespace mv::render
