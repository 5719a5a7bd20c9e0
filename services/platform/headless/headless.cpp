/*
 * Simulates a backend on a virtual clock counted in music ticks. Scripted events wait in a map
 * ordered by due tick; pumps and waits take them out and either pass them to the sink or turn them
 * into flags. The clock moves only through advanceTo, which drawing and the two waits call, so a
 * run's timing does not depend on real time. Tones and service returns are logged with ticks of
 * that clock.
 */
#include "services/platform/headless/headless.h"

#include <algorithm>
#include <cmath>

#include "image/png_writer.h"

namespace mv {

namespace {
constexpr double DefaultTimeLimitSeconds = 48.0 * 3600.0;
}  // namespace

// The clock starts at the given time of day and runs at the tick rate.
HeadlessPlatform::HeadlessPlatform(double startSecondsSinceMidnight)
    : start_(musicTicksAtTimeOfDay(startSecondsSinceMidnight)), now_(start_),
      limit_(start_ + static_cast<uint64_t>(std::llround(DefaultTimeLimitSeconds / MusicTickSeconds))),
      musicTicksPerPoint_(DefaultSecondsPerPicture / MusicTickSeconds / PointsPerPicture) {}

uint64_t HeadlessPlatform::at(double seconds) const {
  return start_ + static_cast<uint64_t>(std::llround(std::max(0.0, seconds) / MusicTickSeconds));
}

void HeadlessPlatform::add(double seconds, EventKind kind, std::string keyText) {
  // Times count from start_, not from now_, so an event scripted for a moment already passed is
  // due at the next pump.
  events_.emplace(at(seconds), Event{kind, std::move(keyText)});
  // A new event revives a run that had ended for lack of keys; a close or the time limit still
  // holds.
  scriptEnded_ = false;
}

void HeadlessPlatform::keyAt(double seconds, const std::string& keyText) { add(seconds, EventKind::Key, keyText); }

void HeadlessPlatform::typeAt(double seconds, std::string_view characters) {
  for (char c : characters) add(seconds, EventKind::Key, std::string(1, c));
}

void HeadlessPlatform::modifierAt(double seconds) { add(seconds, EventKind::Key, std::string()); }
void HeadlessPlatform::closeAt(double seconds) { add(seconds, EventKind::Close, std::string()); }
void HeadlessPlatform::breakAt(double seconds) { add(seconds, EventKind::Break, std::string()); }

void HeadlessPlatform::setSecondsPerPicture(double s) {
  musicTicksPerPoint_ = std::max(0.0, s) / MusicTickSeconds / PointsPerPicture;
}

void HeadlessPlatform::setTimeLimit(double seconds) { limit_ = at(seconds); }

uint8_t HeadlessPlatform::pixel(int column, int row) const {
  if (column < 0 || column >= ScreenWidth || row < 0 || row >= ScreenHeight) return 0;
  return framebuffer()[static_cast<size_t>(row) * ScreenWidth + static_cast<size_t>(column)];
}

bool HeadlessPlatform::savePng(const std::string& path) const { return writePng(path, framebuffer()).ok(); }

double HeadlessPlatform::elapsedSeconds() const { return static_cast<double>(now_ - start_) * MusicTickSeconds; }

bool HeadlessPlatform::openDisplay() {
  if (!displayAvailable_) return false;
  open_ = true;
  return true;
}

void HeadlessPlatform::closeDisplay() { open_ = false; }

void HeadlessPlatform::deliver(const Event& e, KeySink& sink) {
  switch (e.kind) {
    case EventKind::Key: sink.keyPressed(e.keyText); break;
    case EventKind::Close: closed_ = true; break;
    case EventKind::Break: break_ = true; break;
  }
}

void HeadlessPlatform::advanceTo(uint64_t musicTicks) {
  // An earlier target leaves the clock where it is, but the limit is checked all the same.
  if (musicTicks > now_) now_ = musicTicks;
  if (now_ >= limit_) timeUp_ = true;
}

int HeadlessPlatform::deliverDue(KeySink& sink) {
  int delivered = 0;
  while (!events_.empty() && events_.begin()->first <= now_) {
    Event e = std::move(events_.begin()->second);
    // The event leaves the map before it is delivered, so the loop still holds if the sink scripts
    // another one.
    events_.erase(events_.begin());
    deliver(e, sink);
    ++delivered;
  }
  return delivered;
}

void HeadlessPlatform::pumpEvents(KeySink& sink) { deliverDue(sink); }

void HeadlessPlatform::pointsDrawn(uint32_t count) {
  // By default a point costs about 0.0038 ticks, so fractions are carried from call to call; about
  // 264 points make one tick.
  drawRemainder_ += static_cast<double>(count) * musicTicksPerPoint_;
  if (drawRemainder_ >= 1.0) {
    double whole = std::floor(drawRemainder_);
    drawRemainder_ -= whole;
    advanceTo(now_ + static_cast<uint64_t>(whole));
  }
  // The keys that arrived meanwhile are delivered by the caller's next pump.
}

void HeadlessPlatform::sleepUntil(uint64_t musicTicks, KeySink& sink) {
  while (!events_.empty() && events_.begin()->first <= musicTicks) {
    // The clock stops at each event on the way, so the sink sees the event's own time and not the
    // end of the wait.
    advanceTo(events_.begin()->first);
    deliverDue(sink);
    if (closed_) return;  // the window closed: the program ends at once
  }
  advanceTo(musicTicks);
}

void HeadlessPlatform::sleepUntilInput(uint64_t musicTicks, KeySink& sink) {
  // Events already due end the wait without moving the clock.
  if (deliverDue(sink) > 0) return;
  if (!events_.empty() && events_.begin()->first <= musicTicks) {
    advanceTo(events_.begin()->first);
    deliverDue(sink);
    return;
  }
  advanceTo(musicTicks);
}

bool HeadlessPlatform::quitRequested() const { return closed_ || scriptEnded_ || timeUp_; }

void HeadlessPlatform::keyWanted() {
  if (events_.empty()) scriptEnded_ = true;
}

void HeadlessPlatform::serviceReturned(ServiceCall call) { returns_.push_back(ReturnRecord{call, now_}); }

void HeadlessPlatform::queueTone(const Tone& tone) {
  // With the clock at 100 and the queue ending at 130, a note of 20 + 10 ticks starts at 130 and
  // moves the end to 160.
  uint64_t start = std::max(now_, queueEnd_);
  queueEnd_ = start + tone.soundMusicTicks + tone.silentMusicTicks;
  tones_.push_back(ToneRecord{tone, start});
}

uint64_t HeadlessPlatform::queuedMusicTicks() { return queueEnd_ > now_ ? queueEnd_ - now_ : 0; }

}  // namespace mv
