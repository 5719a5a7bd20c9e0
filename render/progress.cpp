#include "render/progress.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace mv::render {

namespace {

constexpr double RedrawSeconds = 0.1;
// Before this much of a stretch has passed, a rate would mostly be noise.
constexpr double RateAfterSeconds = 0.5;
// Back to the start of the line, and the rest of it erased.
constexpr const char* ClearLine = "\r\033[K";

}  // namespace

Progress::Progress(std::ostream* terminal, Clock clock) : terminal_(terminal), clock_(std::move(clock)) {}

double Progress::steadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string Progress::durationText(double seconds) {
  char text[32];
  if (seconds < 59.95) {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  } else if (seconds < 3600) {
    const long s = std::lround(seconds);
    std::snprintf(text, sizeof text, "%ld min %02ld s", s / 60, s % 60);
  } else {
    const long m = std::lround(seconds / 60);
    std::snprintf(text, sizeof text, "%ld h %02ld min", m / 60, m % 60);
  }
  return text;
}

std::string Progress::lineText(const std::string& what, long done, long total, double seconds) {
  std::string text = std::to_string(done) + " of " + std::to_string(total) + " " + what;
  if (done <= 0 || seconds < RateAfterSeconds) return text;
  const double rate = static_cast<double>(done) / seconds;
  char figure[32];
  std::snprintf(figure, sizeof figure, rate < 10 ? "%.1f" : "%.0f", rate);
  text += std::string(", ") + figure + " per second";
  if (done < total) text += ", " + durationText(static_cast<double>(total - done) / rate) + " left";
  return text;
}

void Progress::begin(const std::string& what, long total) {
  std::lock_guard lock(m_);
  const double now = clock_();
  if (started_ < 0) started_ = now;
  stretch_ = now;
  what_ = what;
  total_ = total;
  done_ = 0;
  if (terminal_) draw(0, now);
}

void Progress::advance(long done) {
  done_ = done;
  if (!terminal_) return;
  std::lock_guard lock(m_);
  const double now = clock_();
  if (done < total_ && now - drawn_ < RedrawSeconds) return;
  draw(done, now);
}

void Progress::draw(long done, double now) {
  *terminal_ << '\r' << lineText(what_, done, total_, now - stretch_) << "\033[K" << std::flush;
  drawn_ = now;
  onScreen_ = true;
}

void Progress::clear() {
  if (!terminal_) return;
  std::lock_guard lock(m_);
  if (onScreen_) *terminal_ << ClearLine << std::flush;
  onScreen_ = false;
}

std::string Progress::stoppedText(const std::string& before) {
  std::lock_guard lock(m_);
  if (what_.empty()) return "";
  return (onScreen_ ? ClearLine : "") + before + std::to_string(done_.load()) + " of " + std::to_string(total_.load()) +
         " " + what_ + "\n";
}

void Progress::finish(const std::string& written) {
  if (!terminal_) return;
  clear();
  std::lock_guard lock(m_);
  const double seconds = started_ < 0 ? 0 : clock_() - started_;
  *terminal_ << written << " in " << durationText(seconds) << '\n' << std::flush;
}

}  // namespace mv::render
