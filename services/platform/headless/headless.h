#pragma once
// A platform without a window: a framebuffer to read, a virtual clock whose
// waits pass instantly, keys scripted at virtual times, and logs of every
// tone and of the times at which service calls returned.
//
// The run ends by itself, so no test can hang: once every scripted event has
// been delivered and the program wants a key the buffer cannot give, or once
// the virtual clock passes its limit (48 hours by default), quitRequested()
// turns true and the services throw ProgramExit. Timed waits, beeps and
// tunes still run out normally.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "services/platform/platform.h"

namespace mv {

class HeadlessPlatform : public Platform {
 public:
  explicit HeadlessPlatform(double startSecondsSinceMidnight = 36000.0);

  // Script. Times are seconds of virtual time since construction; events at
  // the same time arrive in the order they were added.
  void keyAt(double seconds, const std::string& keyText);
  void typeAt(double seconds, std::string_view characters);  // one key per character
  void modifierAt(double seconds);                           // Shift alone
  void closeAt(double seconds);                              // the window is closed
  void breakAt(double seconds);                              // Ctrl+Break
  // Drawing time of PointsPerPicture points (2 s by default; 0 draws instantly).
  void setSecondsPerPicture(double s);
  // The run ends when the virtual clock passes this many seconds.
  void setTimeLimit(double seconds);
  // Makes openDisplay fail, as on a machine without a usable screen.
  void setDisplayAvailable(bool available) { displayAvailable_ = available; }

  // What the program showed: framebuffer(), and one pixel of it.
  uint8_t pixel(int column, int row) const;
  // Writes what the program showed as an indexed PNG; false on failure.
  bool savePng(const std::string& path) const;

  struct ToneRecord {
    Tone tone;
    uint64_t startMusicTicks;  // when it begins to sound
  };
  const std::vector<ToneRecord>& tones() const { return tones_; }

  struct ReturnRecord {
    ServiceCall call;
    uint64_t musicTicks;
  };
  const std::vector<ReturnRecord>& returns() const { return returns_; }

  double elapsedSeconds() const;
  uint64_t startMusicTicks() const { return start_; }
  uint64_t nowMusicTicks() override { return now_; }
  bool displayOpen() const { return open_; }
  // Every scripted event has been delivered.
  bool scriptSpent() const { return events_.empty(); }

  // Platform
  bool openDisplay() override;
  void closeDisplay() override;
  void screenChanged() override {}
  void pointsDrawn(uint32_t count) override;
  void pumpEvents(KeySink& sink) override;
  bool quitRequested() const override;
  bool breakRequested() const override { return break_; }
  void sleepUntil(uint64_t musicTicks, KeySink& sink) override;
  void sleepUntilInput(uint64_t musicTicks, KeySink& sink) override;
  void keyWanted() override;
  void serviceReturned(ServiceCall call) override;
  void queueTone(const Tone& tone) override;
  uint64_t queuedMusicTicks() override;

 private:
  enum class EventKind { Key, Close, Break };
  struct Event {
    EventKind kind;
    std::string keyText;  // empty for a modifier alone
  };

  uint64_t at(double seconds) const;
  void add(double seconds, EventKind kind, std::string keyText);
  void deliver(const Event& e, KeySink& sink);
  int deliverDue(KeySink& sink);  // the events due by now; returns how many
  void advanceTo(uint64_t musicTicks);

  uint64_t start_;
  uint64_t now_;
  uint64_t limit_;
  double musicTicksPerPoint_;
  double drawRemainder_ = 0;  // music ticks of drawing not yet taken off the clock
  std::multimap<uint64_t, Event> events_;
  bool displayAvailable_ = true;
  bool open_ = false;
  bool closed_ = false;
  bool break_ = false;
  bool scriptEnded_ = false;
  bool timeUp_ = false;

  uint64_t queueEnd_ = 0;  // when the last queued note has finished
  std::vector<ToneRecord> tones_;
  std::vector<ReturnRecord> returns_;
};

}  // namespace mv
