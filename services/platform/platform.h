#pragma once
// The one small interface between the services and a platform backend
// (SDL2 for the window programs, Xlib for the screensaver, the web page's,
// and headless for tests and the render tool; common/ holds what the real
// ones share).
// A backend knows pixels, key events, time and tones; nothing of carpets.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "pixels/framebuffer.h"

namespace mv {

// Time is counted in music ticks of 2048 / 1193182 s; a clock tick
// (65536 / 1193182 s, about 54.9 ms) is 32 music ticks.
inline constexpr uint64_t MusicTicksPerClockTick = 32;
inline constexpr double MusicTickSeconds = 2048.0 / 1193182.0;
inline constexpr double ClockTickSeconds = 65536.0 / 1193182.0;
inline constexpr uint64_t MusicTicksPerDay = 1573040ull * 32ull;  // 0x1800B0 clock ticks
// The time of day and the waits count clock ticks at 18.20648193359375 per
// second (1193180 / 65536, exact in binary), a hair slower than the clock
// runs: a counted tick is 0.05492549321979919 s.
inline constexpr long double CountedClockTicksPerSecond = 18.20648193359375L;

// The music tick at which a clock started at this local time of day stands:
// the day of 1573040 clock ticks laid onto the seconds since midnight.
inline uint64_t musicTicksAtTimeOfDay(double secondsSinceMidnight) {
  const double s = secondsSinceMidnight < 0 ? 0 : secondsSinceMidnight > 86399.999 ? 86399.999 : secondsSinceMidnight;
  return static_cast<uint64_t>(std::llround(s * static_cast<double>(MusicTicksPerDay) / 86400.0));
}

// A renderer sets 4 x 320 x 240 points per picture; the backends pace
// drawing so that this many take the picture time (2 s by default).
inline constexpr uint32_t PointsPerPicture = 4u * 320u * 240u;
inline constexpr double DefaultSecondsPerPicture = 2.0;

// One queued note: tone of 1193182 / divisor Hz, then silence.
struct Tone {
  uint32_t divisor = 0;
  uint32_t soundMusicTicks = 0;
  uint32_t silentMusicTicks = 0;
};

// The service calls whose return the backend hears of (serviceReturned).
enum class ServiceCall { Beep, PlayTune, WaitForKey, PollKey, ReadNumberLine, Drain };

// Receives keyboard events from the backend. An empty text is a key that
// only goes down (Shift, Ctrl, Alt): it sets the key-down flag and queues
// nothing.
class KeySink {
 public:
  virtual ~KeySink() = default;
  virtual void keyPressed(const std::string& keyText) = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // The screen's pixels. The platform owns them for its whole life; the
  // screen service draws into them and says when there is something to show
  // (screenChanged, pointsDrawn). A backend reads them from here whenever it
  // presents, so it never keeps a pointer of its own.
  Framebuffer& framebuffer() noexcept { return framebuffer_; }
  const Framebuffer& framebuffer() const noexcept { return framebuffer_; }

  // Display. openDisplay returns false when no 640 x 480 screen can be had.
  virtual bool openDisplay() = 0;
  virtual void closeDisplay() = 0;  // restores the display; safe to repeat
  // The display the backend opens (or tried to), for the words of the error
  // report; empty when none was named.
  virtual std::string displayName() const { return {}; }
  // Whether openDisplay failed because the window it was to draw into does
  // not exist; displayName then names that window and its display.
  virtual bool windowMissing() const { return false; }
  // The screen shows the picture of this record line (empty: a help page,
  // a dialog, a cleared screen); a saved screenshot carries it.
  virtual void pictureShown(std::string_view recordLine) { (void)recordLine; }
  // The recall dialog lists the record of this line, found in the file: the
  // picture it draws next.
  virtual void recordListed(std::string_view recordLine) { (void)recordLine; }
  // ENTER is about to save the shown picture: the record's number may be
  // read from the parameter file next, and the record is appended to it
  // before the program waits again. A backend whose file other programs
  // change meanwhile (pages of one browser sharing the file they keep)
  // brings the file in step here and keeps the others out until then.
  virtual void beforeSave() {}
  // ENTER appended the shown picture to the parameter file as record `nr`.
  // The screen and the sound say nothing of it; `note` says it in the
  // program's language (UTF-8) for a line outside the 640 x 480 screen,
  // such as the window title or the page's status line.
  virtual void recordSaved(int16_t nr, std::string_view note) {
    (void)nr;
    (void)note;
  }
  // The framebuffer changed (text, clear, scroll): show it soon.
  virtual void screenChanged() = 0;
  // What the screen's text grid says, for a backend that tells a reader of
  // the screen (the page's live region): `text`, in code page 437, was
  // written from this row and column (1-based) on, all within that row; the
  // whole screen was cleared; the text rows moved up one. Called before the
  // framebuffer shows it, with screenChanged after.
  virtual void textWritten(int row, int column, std::string_view text) {
    (void)row;
    (void)column;
    (void)text;
  }
  virtual void screenCleared() {}
  virtual void textScrolled() {}
  // `count` points were set since the last call: show the build-up and pace it.
  virtual void pointsDrawn(uint32_t count) = 0;

  // Delivers waiting keyboard and window events to the sink, and notices a
  // sound device that stopped playing. Never blocks.
  virtual void pumpEvents(KeySink& sink) = 0;
  // The window was closed (or the headless script ended the run).
  virtual bool quitRequested() const = 0;
  // Ctrl+Break / Ctrl+C was pressed in the window.
  virtual bool breakRequested() const = 0;

  // Clock: music ticks since the midnight before the program started. It
  // never runs backwards and does not wrap at the next midnight (the time of
  // day takes it modulo MusicTicksPerDay).
  virtual uint64_t nowMusicTicks() = 0;
  // Blocks until the given time, delivering keyboard events meanwhile.
  virtual void sleepUntil(uint64_t musicTicks, KeySink& sink) = 0;
  // Like sleepUntil, but also returns as soon as at least one keyboard event
  // (a key, a modifier, the window closing, the break combination) has been
  // delivered.
  virtual void sleepUntilInput(uint64_t musicTicks, KeySink& sink) { sleepUntil(musicTicks, sink); }

  // The program ended with this error report (its report line and its line
  // in words), already written to standard error with the display restored.
  // A backend that can show it where a user looks does so here before the
  // program ends.
  virtual void errorReported(const std::string& reportLine, const std::string& words) {
    (void)reportLine;
    (void)words;
  }

  // The program wants a key the buffer cannot give: an empty poll, an
  // untimed wait, the line input waiting. The headless backend ends its run
  // here once its script is spent (quitRequested() turns true).
  virtual void keyWanted() {}
  // The line input starts asking for a number (true) or has its answer
  // (false): the page shows its number pad meanwhile.
  virtual void numberWanted(bool asking) { (void)asking; }
  // A service call returns now. The headless backend logs the time.
  virtual void serviceReturned(ServiceCall call) { (void)call; }

  // Sound: notes play one after another from a queue in the background.
  virtual void queueTone(const Tone& tone) = 0;
  // Music ticks still to play of all queued notes, the sounding one included.
  virtual uint64_t queuedMusicTicks() = 0;

 private:
  Framebuffer framebuffer_{};
};

}  // namespace mv
