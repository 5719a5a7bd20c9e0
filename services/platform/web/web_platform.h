#pragma once
// The program in a web page: the 640 x 480 screen on a canvas, keys from the
// page's keydown events, the clock from performance.now(), tones through Web
// Audio. The page's script of one run (web/run.js) does the browser side;
// this class keeps the timing, the screen and the key buffer hand-over.
//
// Waits sleep through ASYNCIFY, handing the page back to the browser. The
// grid pass and the renderers are not instrumented for that, so nothing may
// sleep while they run: a renderer's points are taken down as they come (a
// log of the pixels each batch changed) and played back on the canvas, once
// per animation frame, at the desktop's pace of about two seconds per
// picture. The first call after the renderer that may sleep waits until the
// playback has caught up, so the program goes on, and takes its keys, when
// the picture is on the screen, as on the desktop.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/platform/common/pacing.h"
#include "services/platform/common/text_mirror.h"
#include "services/platform/platform.h"

namespace mv {

class WebPlatform : public Platform {
 public:
  WebPlatform();

  // Called by the page once per animation frame: shows what is due;
  // true while more is to be shown (the page asks for frames only then,
  // and hears through Module.web.wantFrames when there is again).
  bool frame();
  // Tells the page how the program ended (0 ordinary, 1 error report).
  void ended(int status);

  // Platform
  bool openDisplay() override;
  void closeDisplay() override;
  // The page learns the record line of the picture on the screen once its
  // build-up is on the canvas (and at once that there is none), and the
  // record the recall dialog lists: what "Share" links to.
  void pictureShown(std::string_view recordLine) override;
  void recordListed(std::string_view recordLine) override;
  // The page holds the file it keeps from the start of a save until the
  // record is written; its status line tells of the save, with a
  // thumbnail of the canvas.
  void beforeSave() override;
  void recordSaved(int16_t nr, std::string_view note) override;
  // The record line of the picture the screen shows ("" on a help page or
  // a dialog): what a PNG of the screen carries.
  const std::string& shownRecord() const noexcept { return pictureLine_; }
  void screenChanged() override;
  // The screen's text, told to the page (for its live region) when the
  // program next waits: the text of one screen at once, as it is shown.
  void textWritten(int row, int column, std::string_view text) override { text_.write(row, column, text); }
  void screenCleared() override { text_.clear(); }
  void textScrolled() override { text_.scroll(); }
  void pointsDrawn(uint32_t count) override;
  void pumpEvents(KeySink& sink) override;
  bool quitRequested() const override;
  bool breakRequested() const override { return break_; }
  uint64_t nowMusicTicks() override;
  void sleepUntil(uint64_t musicTicks, KeySink& sink) override;
  void sleepUntilInput(uint64_t musicTicks, KeySink& sink) override;
  void keyWanted() override;
  void numberWanted(bool asking) override;
  void serviceReturned(ServiceCall call) override;
  void queueTone(const Tone& tone) override;
  uint64_t queuedMusicTicks() override;

 private:
  struct Batch {
    size_t end;    // log entries up to here
    double dueMs;  // page time at which they are shown
  };

  uint64_t clockNow();
  // Takes down the pixels of the framebuffer that differ from what was
  // taken down so far, to be shown at `dueMs`.
  void record(double dueMs);
  // Applies the batches due by `nowMs` to the canvas image; true if any.
  bool apply(double nowMs);
  void present();
  // Waits until every recorded batch is on the screen.
  void settle();
  int deliverKeys(KeySink& sink);
  void wait(uint64_t musicTicks, KeySink& sink, WaitEnds ends);
  // Hands the screen's text to the page if it changed since it last did.
  void tellText();

  // Clock
  double startMs_ = -1;  // page time of the clock's first reading
  uint64_t startMusicTicks_;

  // Screen: what has been taken down, the log of changes not yet shown,
  // and the canvas image (RGBA bytes).
  Framebuffer taken_{};
  std::vector<uint32_t> log_;  // pixel index << 4 | colour
  std::vector<Batch> batches_;
  size_t appliedBatches_ = 0;
  size_t appliedEntries_ = 0;
  std::vector<uint32_t> rgba_;
  bool imageChanged_ = false;
  DrawPacer pacer_;
  bool afterPoints_ = false;  // the last call was pointsDrawn (from a renderer)
  // The record line of the picture being drawn, told to the page when its
  // points are all on the canvas.
  std::string pictureLine_;
  bool pictureDue_ = false;
  bool picturePainted_ = false;  // points were drawn since pictureShown
  bool open_ = false;
  TextMirror text_;

  // Input
  bool break_ = false;

  // Sound: timed by the clock; the page sounds it when it can.
  SilentToneQueue queue_;
  uint64_t runOffset_ = 0;
  int run_ = 0;
};

}  // namespace mv
