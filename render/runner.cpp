#include "render/runner.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "render/sources.h"

namespace mv::render {

namespace {

struct Slot {
  PictureJob job;
  PictureResult result;
  bool done = false;
  bool accepted = false;
  std::string label, path;
  Image thumbnail;
};

class Runner {
 public:
  explicit Runner(const RunPlan& plan)
      : plan_(plan), window_(static_cast<size_t>(plan.jobs < 1 ? 1 : plan.jobs) * 4) {}

  RunOutcome run() {
    const int jobs = plan_.jobs < 1 ? 1 : plan_.jobs;
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(jobs - 1));
    for (int t = 1; t < jobs; ++t) threads.emplace_back([this] { work(); });
    work();
    for (std::thread& t : threads) t.join();
    if (failure_) std::rethrow_exception(failure_);

    RunOutcome outcome;
    outcome.writeError = writeError_;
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
        bool ok = false;
        std::exception_ptr thrown;
        try {
          ok = emit(maker, s);
        } catch (...) {
          thrown = std::current_exception();
        }
        lock.lock();
        --busy_;
        if (thrown) fail(thrown);
        if (!ok && writeError_.empty()) {
          writeError_ = s.path;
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
          result = maker.make(s.job, plan_.keepGrid);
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

  // A file name per record number; a number met again gets -2, -3, ...
  void name(Slot& s) {
    s.label = numberLabel(s.job.recnr);
    if (plan_.outDir.empty()) {
      s.path = plan_.outFile;
      return;
    }
    std::string stem = fileStem(s.job.recnr);
    const int seen = ++stems_[stem];
    if (seen > 1) stem += "-" + std::to_string(seen);
    s.path = (std::filesystem::path(plan_.outDir) / (stem + ".png")).string();
  }

  bool emit(PictureMaker& maker, Slot& s) {
    const Framebuffer& picture = *s.result.image;
    bool ok = true;
    if (!s.path.empty()) {
      // A seeded picture carries the line its save writes (modl as the pass
      // left it), a record its own line.
      const ParameterSet& params = plan_.seeded ? s.result.params : s.job.params;
      const std::string record = maker.recordLine(s.job.recnr, params, s.job.colours);
      ok = writeImage(s.path, picture.data(), ScreenWidth, ScreenHeight, plan_.scale, record);
    }
    if (plan_.thumbnails) s.thumbnail = thumbnail(picture);
    s.result.image.reset();
    return ok;
  }

  const RunPlan& plan_;
  const size_t window_;  // how far computing may run ahead of the results taken
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::unique_ptr<Slot>> slots_;
  std::deque<size_t> writes_;
  size_t resolved_ = 0;
  long accepted_ = 0;
  int busy_ = 0;
  bool stopped_ = false;
  bool exhausted_ = false;
  std::map<std::string, int> stems_;
  std::string writeError_;
  std::exception_ptr failure_;
};

}  // namespace

RunOutcome runPictures(const RunPlan& plan) { return Runner(plan).run(); }

}  // namespace mv::render
