#pragma once
// Timing that every real backend shares: its clock from the time of day, the
// pacing of drawing, and a tone queue that is only timed.
#include <algorithm>
#include <chrono>
#include <cstdint>

#include "services/platform/platform.h"

namespace mv {

// Seconds since local midnight, with the fraction.
double secondsSinceMidnight();

// The program's clock on a steady clock: it starts at the music tick of
// the time of day and runs at the tick rate, never backwards.
class TickClock {
 public:
  using Steady = std::chrono::steady_clock;

  TickClock() : start_(Steady::now()), startMusicTicks_(musicTicksAtTimeOfDay(secondsSinceMidnight())) {}
  uint64_t nowMusicTicks() const { return musicTicksAfter(secondsSince(start_)); }
  // The music tick `seconds` after the start.
  uint64_t musicTicksAfter(double seconds) const {
    return startMusicTicks_ + static_cast<uint64_t>(std::max(0.0, seconds) * (1.0 / MusicTickSeconds));
  }

  static double secondsSince(Steady::time_point t) { return std::chrono::duration<double>(Steady::now() - t).count(); }

 private:
  Steady::time_point start_;
  uint64_t startMusicTicks_;
};

// Paces a renderer's points so that PointsPerPicture of them take the
// picture time. Times are seconds on the backend's own clock. A burst of
// drawing that starts after a gap of more than 100 ms (or that fell that
// far behind) is paced from its own start, not from the last burst's end.
class DrawPacer {
 public:
  static constexpr double BurstGapSeconds = 0.1;

  void setSecondsPerPicture(double s) { secondsPerPoint_ = std::max(0.0, s) / PointsPerPicture; }
  // `count` points were set at `now`: the time the drawing is due to be
  // shown, until which the backend holds the program.
  double pointsDrawn(uint32_t count, double now) {
    if (due_ + BurstGapSeconds < now) due_ = now;
    due_ += count * secondsPerPoint_;
    return due_;
  }

 private:
  double secondsPerPoint_ = DefaultSecondsPerPicture / PointsPerPicture;
  double due_ = 0;
};

// When a backend shows a changed framebuffer: at once (a text, a cleared
// screen, a service call's end), or while a picture builds up only once the
// frame interval since the last frame has passed.
enum class Present { Now, WhenDue };

// What ends a backend's wait: the time only (sleepUntil), or also the first
// keyboard event (sleepUntilInput).
enum class WaitEnds { AtTime, AtTimeOrInput };

// The steady clock as DrawPacer's seconds, and back.
inline double steadySeconds(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}
inline std::chrono::steady_clock::time_point steadyTime(double seconds) {
  return std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
}

// The tone queue without a sound device: each note starts when the one
// before it ends (or now, when the queue has run out), and what is queued
// is the time until the last one ends.
class SilentToneQueue {
 public:
  void queue(const Tone& tone, uint64_t now) {
    end_ = std::max(now, end_) + tone.soundMusicTicks + tone.silentMusicTicks;
  }
  // Notes a sound device did not get to play go on silently until `end`.
  void continueUntil(uint64_t end) { end_ = std::max(end_, end); }
  uint64_t queuedMusicTicks(uint64_t now) const { return end_ > now ? end_ - now : 0; }

 private:
  uint64_t end_ = 0;
};

}  // namespace mv
