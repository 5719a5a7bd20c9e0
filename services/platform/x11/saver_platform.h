#pragma once
// The screensaver's platform: the 640 x 480 screen drawn straight into an X
// window with Xlib - the root window, a window another program made (the
// screensaver daemon's, a preview), or a window of its own - placed as the
// window program places it (pictureArea), following the window's size.
//
// It takes no input at all: it listens to the window only for its size,
// for exposure and for its end. Drawing is paced like the window
// program's, and only the rows that changed since the last frame are sent
// to the X server, a few times a second at most. Tones are timed on the
// clock and never heard.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "services/platform/common/pacing.h"
#include "services/platform/common/screen_fit.h"
#include "services/platform/common/signal_guard.h"
#include "services/platform/platform.h"

namespace mv {

struct SaverWindow {
  enum class Kind { Own, Root, Existing };
  Kind kind = Kind::Own;
  unsigned long id = 0;              // the existing window
  std::string program = "morvanel";  // the window of its own's WM_CLASS
};

class X11SaverPlatform : public Platform {
 public:
  explicit X11SaverPlatform(SaverWindow where);
  // The picture goes to the server through shared memory (MIT-SHM).
  bool sendsThroughSharedMemory() const noexcept { return shm_ != nullptr; }
  ~X11SaverPlatform() override;
  X11SaverPlatform(const X11SaverPlatform&) = delete;
  X11SaverPlatform& operator=(const X11SaverPlatform&) = delete;

  // Drawing time of PointsPerPicture points (2 s by default).
  void setSecondsPerPicture(double s);

  // Platform
  bool openDisplay() override;
  void closeDisplay() override;
  std::string displayName() const override;
  bool windowMissing() const override { return windowMissing_; }
  void screenChanged() override;
  void pointsDrawn(uint32_t count) override;
  void pumpEvents(KeySink& sink) override;
  bool quitRequested() const override;
  bool breakRequested() const override { return false; }
  uint64_t nowMusicTicks() override;
  void sleepUntil(uint64_t musicTicks, KeySink& sink) override;
  void serviceReturned(ServiceCall call) override;
  void queueTone(const Tone& tone) override;
  uint64_t queuedMusicTicks() override;

 private:
  using Clock = std::chrono::steady_clock;

  void pumpX();
  void relayout(int width, int height);
  void present(Present when);
  void putRows(int firstRow, int rowCount);
  bool sharedImage();
  void dropImage();
  void waitUntil(Clock::time_point until);
  // The framebuffer row under a row of the picture shown.
  int sourceRow(int row) const { return row * ScreenHeight / layout_.height; }

  SaverWindow where_;
  // Xlib's types stay out of this header.
  void* display_ = nullptr;  // Display*
  unsigned long window_ = 0;
  void* gc_ = nullptr;         // GC
  void* image_ = nullptr;      // XImage*
  void* shm_ = nullptr;        // XShmSegmentInfo* of a shared image_
  bool sharedMemory_ = false;  // the server offers MIT-SHM
  void* visual_ = nullptr;     // Visual*
  int depth_ = 0;
  unsigned long colormap_ = 0;
  unsigned long deleteAtom_ = 0;
  bool ownWindow_ = false;
  std::vector<unsigned long> pixels_;  // X pixel of each colour number
  PictureArea layout_ = pictureArea(ScreenWidth, ScreenHeight);
  std::vector<int> sourceColumns_;
  int windowWidth_ = 0, windowHeight_ = 0;
  bool windowGone_ = false;
  bool windowMissing_ = false;  // the window asked for was not there at the start

  // What the window shows, to send only rows that changed.
  Framebuffer shown_{};
  bool wholeWindow_ = true;  // borders and every row, after a size change or exposure
  bool dirty_ = false;
  Clock::time_point lastPresent_{};

  DrawPacer pacer_;
  TickClock clock_;
  SilentToneQueue silentQueue_;
  SignalGuard signals_;
};

}  // namespace mv
