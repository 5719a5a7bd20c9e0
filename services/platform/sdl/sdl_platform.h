#pragma once
// The real program's platform: an SDL2 window showing the 640 x 480 screen
// enlarged by a whole factor, the keyboard, the clock, and square-wave tones
// through SDL audio (or silence with the same timing when there is no audio
// device).
//
// The picture is presented at the display's refresh while anything draws,
// and drawing is paced so that a whole picture of 307 200 points takes about
// two seconds; the pacing sleeps, it never spins.
#include <SDL.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "services/platform/common/pacing.h"
#include "services/platform/common/screen_fit.h"
#include "services/platform/common/signal_guard.h"
#include "services/platform/platform.h"
#include "services/platform/sdl/sdl_keys.h"
#include "services/platform/sdl/tone_synth.h"

namespace mv {

class SdlPlatform : public Platform {
 public:
  SdlPlatform();
  ~SdlPlatform() override;
  SdlPlatform(const SdlPlatform&) = delete;
  SdlPlatform& operator=(const SdlPlatform&) = delete;

  // Drawing time of PointsPerPicture points (2 s by default).
  void setSecondsPerPicture(double s);
  // Before openDisplay: the window starts on the full screen; no audio
  // device is opened (tunes keep their timing on the clock).
  void setFullScreenAtStart(bool on) noexcept { fullScreenAtStart_ = on; }
  void setMuted(bool on) noexcept { muted_ = on; }
  // PrintScreen hands the screen and the shown picture's record line (empty
  // on a help page or a dialog) to the program, whose answer the window
  // title shows for two seconds (nothing when it is empty). Without a
  // handler PrintScreen does nothing.
  // Before openDisplay: the window's icon as PNG bytes, kept by the caller.
  void setIconPng(const uint8_t* png, size_t size) noexcept {
    iconPng_ = png;
    iconPngSize_ = size;
  }
  using PrintScreen = std::function<std::string(const Framebuffer& fb, std::string_view recordLine)>;
  void setPrintScreen(PrintScreen handler) { printScreen_ = std::move(handler); }
  // An error report is also shown in a message box with this title, whose
  // OK button ENTER presses, for a program started where its standard error
  // goes unseen; empty: no box.
  void setErrorBox(std::string title) { errorBoxTitle_ = std::move(title); }
  bool audioOpen() const noexcept { return audio_ != 0; }
  // Shows the framebuffer now: palette lookup and texture upload of the
  // rows that changed since the last frame, then the present. Nothing at
  // all when no row changed and the window needs no new frame.
  void presentFrame(const Framebuffer& fb);

  // What the window was sent: frames presented and picture rows uploaded.
  struct PresentCounts {
    uint64_t frames = 0;
    uint64_t rows = 0;
  };
  PresentCounts presentCounts() const noexcept { return counts_; }

  // Platform
  bool openDisplay() override;
  void closeDisplay() override;
  void pictureShown(std::string_view recordLine) override;
  // The title says for two seconds which record ENTER saved.
  void recordSaved(int16_t nr, std::string_view note) override;
  std::string displayName() const override;
  void screenChanged() override;
  void pointsDrawn(uint32_t count) override;
  void pumpEvents(KeySink& sink) override;
  bool quitRequested() const override;
  bool breakRequested() const override { return break_; }
  uint64_t nowMusicTicks() override;
  void sleepUntil(uint64_t musicTicks, KeySink& sink) override;
  void sleepUntilInput(uint64_t musicTicks, KeySink& sink) override;
  void serviceReturned(ServiceCall call) override;
  void errorReported(const std::string& reportLine, const std::string& words) override;
  void queueTone(const Tone& tone) override;
  uint64_t queuedMusicTicks() override;

 private:
  using Clock = std::chrono::steady_clock;

  int handleEvent(const SDL_Event& e, KeySink& sink);  // returns 1 for a keyboard event
  void presentIfDirty(Present when);
  void toggleFullScreen();
  void savePicture();
  // A message in the window title for two seconds (a PrintScreen's, a
  // save's); nothing for an empty one.
  void showTitle(const std::string& title);
  void restoreTitle();  // after the two seconds of a title message
  bool fullScreen() const;
  enum class Pointer { Hidden, Shown };
  void showPointer(Pointer pointer);
  void hideIdlePointer();
  void openAudio();
  void closeAudio();
  // Closes a device that has stopped taking samples; the queue then runs
  // out on the clock.
  void checkAudioStall();
  void wait(uint64_t musicTicks, KeySink& sink, WaitEnds ends);
  static void audioCallback(void* self, Uint8* stream, int len);
  // Seconds since the audio callback last rendered; under the device lock.
  double secondsSinceRender() const;

  // Display
  bool fullScreenAtStart_ = false;
  const uint8_t* iconPng_ = nullptr;
  size_t iconPngSize_ = 0;
  std::string errorBoxTitle_;
  bool videoInit_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool dirty_ = false;       // the framebuffer may have changed
  bool windowDirty_ = true;  // the window needs a frame (new, exposed, resized)
  Clock::duration frameInterval_ = std::chrono::milliseconds(40);
  Clock::time_point lastPresent_{};
  // The framebuffer as the texture holds it, and the texture's pixels.
  Framebuffer shown_{};
  std::vector<uint32_t> argb_;
  PresentCounts counts_;

  DrawPacer pacer_;
  TickClock clock_;

  // PrintScreen: the shown picture's record line, what to do, and until
  // when the title tells what happened.
  std::string record_;
  PrintScreen printScreen_;
  Clock::time_point titleUntil_{};
  Clock::time_point pointerMovedAt_{};

  // Input
  sdlkeys::ModifierTaps taps_;
  bool quit_ = false;
  bool break_ = false;
  SignalGuard signals_;

  // Sound: through the audio device, or timed by the clock without one.
  bool muted_ = false;
  SDL_AudioDeviceID audio_ = 0;
  bool audioInit_ = false;
  std::unique_ptr<ToneSynth> synth_;
  Clock::time_point lastAudioProgress_{};
  Clock::time_point lastRender_{};  // written by the audio callback
  uint64_t lastAudioSamples_ = 0;
  SilentToneQueue silentQueue_;  // without an audio device
};

}  // namespace mv
