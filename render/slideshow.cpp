#include "render/slideshow.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace mv::render {

namespace {

// One picture on its way through the pool: computed (its points in their
// order, none when it is not drawable), given the screen its build-up
// starts from, encoded, written.
struct Slide {
  bool computed = false;
  std::shared_ptr<const PaintOrder> order;
  std::unique_ptr<Framebuffer> start;
  bool encoded = false;
  bool encodedOk = false;
  std::unique_ptr<GifFrames> frames;
};

class Slideshow {
 public:
  Slideshow(GifAnimation& gif, const std::vector<PictureJob>& jobs, const SlideshowPlan& plan)
      : gif_(gif), jobs_(jobs), plan_(plan), window_(std::max<size_t>(1, plan.window)), slides_(jobs.size()) {}

  bool run() {
    std::vector<std::thread> threads;
    bool ok = false;
    try {
      for (int t = 0; t < plan_.threads; ++t) threads.emplace_back([this] { work(); });
      ok = lead();
    } catch (...) {
      std::lock_guard lock(m_);
      fail(std::current_exception());
    }
    {
      std::lock_guard lock(m_);
      stopped_ = true;
      cv_.notify_all();
    }
    for (std::thread& t : threads) t.join();
    if (failure_) std::rethrow_exception(failure_);
    return ok;
  }

 private:
  // Called with the lock held.
  void fail(std::exception_ptr thrown) {
    if (!failure_) failure_ = thrown;
    stopped_ = true;
    cv_.notify_all();
  }

  // The calling thread's part, in the pictures' order: the screen each
  // build-up starts from (the one before painted over the screen before
  // it), and the writing of the encoded frames.
  bool lead() {
    const size_t count = slides_.size();
    Framebuffer screen;
    screen.fill(0);
    std::unique_lock lock(m_);
    while (written_ < count) {
      if (stopped_) return false;
      if (written_ < chained_ && slides_[written_].encoded) {
        Slide& s = slides_[written_];
        const std::unique_ptr<GifFrames> frames = std::move(s.frames);
        const bool encoded = s.encodedOk;
        lock.unlock();
        const bool ok = encoded && gif_.addFrames(*frames);
        if (ok && plan_.progress) plan_.progress(static_cast<long>(written_) + 1);
        lock.lock();
        if (!ok) return false;
        ++written_;
        cv_.notify_all();
        continue;
      }
      if (chained_ < count && slides_[chained_].computed) {
        Slide& s = slides_[chained_];
        if (!s.order) return false;  // not drawable: no build-up to show
        const std::shared_ptr<const PaintOrder> order = s.order;
        lock.unlock();
        auto start = std::make_unique<Framebuffer>(screen);
        paint(screen, *order, 0, order->size());
        lock.lock();
        s.start = std::move(start);
        encodes_.push_back(chained_++);
        cv_.notify_all();
        continue;
      }
      cv_.wait(lock);
    }
    return true;
  }

  // A thread of the pool: encodes the build-ups whose start is known, the
  // earliest first, and otherwise computes the next picture while the
  // window has room.
  void work() {
    try {
      PictureMaker maker;
      std::unique_lock lock(m_);
      const size_t count = slides_.size();
      for (;;) {
        if (stopped_) return;
        if (!encodes_.empty()) {
          const size_t k = encodes_.front();
          encodes_.pop_front();
          Slide& s = slides_[k];
          lock.unlock();
          auto frames = std::make_unique<GifFrames>(plan_.scale, *s.start, k == 0);
          const bool ok = addBuildUp(*frames, *s.start, *s.order, plan_.timing);
          lock.lock();
          s.frames = std::move(frames);
          s.encodedOk = ok;
          s.encoded = true;
          s.start.reset();
          s.order.reset();
          cv_.notify_all();
          continue;
        }
        if (computing_ < count && computing_ < written_ + window_) {
          const size_t k = computing_++;
          lock.unlock();
          PictureResult result = maker.make(jobs_[k], PictureMaker::KeepGrid::No, PictureMaker::KeepOrder::Yes);
          lock.lock();
          slides_[k].order = std::move(result.order);
          slides_[k].computed = true;
          cv_.notify_all();
          continue;
        }
        if (chained_ == count) return;  // everything is computed and encoded or being encoded
        cv_.wait(lock);
      }
    } catch (...) {
      std::lock_guard lock(m_);
      fail(std::current_exception());
    }
  }

  GifAnimation& gif_;
  const std::vector<PictureJob>& jobs_;
  const SlideshowPlan& plan_;
  const size_t window_;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Slide> slides_;
  std::deque<size_t> encodes_;  // started, not yet taken by a thread
  size_t computing_ = 0;        // pictures taken for computing
  size_t chained_ = 0;          // pictures whose start is known
  size_t written_ = 0;
  bool stopped_ = false;
  std::exception_ptr failure_;
};

// On the calling thread alone.
bool addInTurn(GifAnimation& gif, const std::vector<PictureJob>& jobs, const SlideshowPlan& plan) {
  PictureMaker maker;
  Framebuffer screen;
  screen.fill(0);
  long written = 0;
  for (const PictureJob& job : jobs) {
    const PictureResult result = maker.make(job, PictureMaker::KeepGrid::No, PictureMaker::KeepOrder::Yes);
    if (!result.order) return false;
    GifFrames frames(plan.scale, screen, written == 0);
    if (!addBuildUp(frames, screen, *result.order, plan.timing) || !gif.addFrames(frames)) return false;
    if (plan.progress) plan.progress(++written);
  }
  return true;
}

}  // namespace

bool addSlideshow(GifAnimation& gif, const std::vector<PictureJob>& jobs, const SlideshowPlan& plan) {
  int threads = plan.threads;
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  threads = 1;  // no threads in this build
#endif
  if (threads <= 1 || jobs.size() <= 1) return addInTurn(gif, jobs, plan);
  SlideshowPlan pooled = plan;
  pooled.threads = static_cast<int>(std::min<size_t>(static_cast<size_t>(threads), jobs.size()));
  return Slideshow(gif, jobs, pooled).run();
}

}  // namespace mv::render
