#pragma once
// How far a long run is, on the terminal it was started from: one line that
// is rewritten in place (pictures done of the total, pictures a second,
// the time left), cleared when the work is done, and a last line that says
// what was written and how long it took. Without a terminal it shows
// nothing, so scripts see only the tool's messages.
#include <atomic>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>

namespace mv::render {

class Progress {
 public:
  using Clock = std::function<double()>;  // seconds, from any start

  // `terminal` null: nothing is ever shown.
  explicit Progress(std::ostream* terminal, Clock clock = steadySeconds);

  bool shown() const { return terminal_ != nullptr; }

  // A stretch of work of `total` pictures; `what` names it on the line
  // ("pictures", "slideshow").
  void begin(const std::string& what, long total);
  // `done` of the total are finished. The line is rewritten at most ten
  // times a second, and always when all are done. Any thread may call it.
  void advance(long done);
  // Clears the line, so that messages can follow.
  void clear();
  // Clears the line and writes "`written` in 5.1 s", the time since the
  // first begin().
  void finish(const std::string& written);

  // Pictures done and the total of the current stretch, counted with or
  // without a terminal.
  long done() const { return done_.load(); }
  long total() const { return total_.load(); }
  // For a run that is stopped part-way: `before` and how far the current
  // stretch got ("12 of 3000 pictures"), on a line of its own (the progress
  // line cleared first); empty before the first begin().
  std::string stoppedText(const std::string& before);

  // The text of the line for `done` of `total` after `seconds`.
  static std::string lineText(const std::string& what, long done, long total, double seconds);
  // "0.4 s", "5.1 s", "2 min 05 s", "1 h 03 min".
  static std::string durationText(double seconds);

  static double steadySeconds();

 private:
  void draw(long done, double now);

  std::ostream* terminal_;
  Clock clock_;
  std::mutex m_;
  std::string what_;
  std::atomic<long> done_{0};
  std::atomic<long> total_{0};
  double started_ = -1;  // the first begin()
  double stretch_ = 0;   // the current begin()
  double drawn_ = -1;    // when the line was last written
  bool onScreen_ = false;
};

}  // namespace mv::render
