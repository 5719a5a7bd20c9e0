#include "services/platform/sdl/sdl_platform.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "services/platform/common/screen_fit.h"
#include "services/platform/common/signal_guard.h"
#include "services/platform/sdl/sdl_keys.h"
#include "services/platform/sdl/window_icon.h"
#include "services/platform/sdl/x11_window.h"

namespace mv {

namespace {

constexpr auto AudioStallLimit = std::chrono::seconds(1);
constexpr int AudioSampleRate = 44100;
constexpr int AudioBufferSamples = 512;
constexpr int MaxSleepMilliseconds = 10;
constexpr const char* WindowTitle = "MORVANEL";
constexpr auto TitleMessageTime = std::chrono::seconds(2);
// While a picture builds up the window shows at most 25 frames a second,
// fewer on a display that refreshes less often: enough to watch the
// build-up, at a fraction of the processor time of every refresh.
constexpr auto BuildUpFrameInterval = std::chrono::milliseconds(40);
// The pointer on the full screen: shown while the mouse moves, hidden again
// after this long without a move.
constexpr auto PointerIdleTime = std::chrono::seconds(2);
// The smallest window: a quarter of the screen's pixels.
constexpr int MinimumWidth = ScreenWidth / 2;
constexpr int MinimumHeight = ScreenHeight / 2;

// 0xAARRGGBB of the 16 colours.
constexpr std::array<uint32_t, 16> Argb = pixelTable(16, 8, 0, 0xFF000000u);

// Video drivers that show nothing anywhere: used only when SDL_VIDEODRIVER
// names them, so that a missing display ends the program instead of letting
// it run unseen.
bool invisibleDriver(const std::string& name) { return name == "offscreen" || name == "dummy" || name == "evdev"; }

const char* environment(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : nullptr;
}

// Starts SDL's video with the driver SDL_VIDEODRIVER names, or else with the
// first of SDL's drivers that reaches a real display.
bool initVideo() {
  if (environment("SDL_VIDEODRIVER") != nullptr) return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
  for (int k = 0; k < SDL_GetNumVideoDrivers(); ++k) {
    const std::string name = SDL_GetVideoDriver(k);
    if (invisibleDriver(name)) continue;
    // Without a session the Wayland library only complains on the terminal.
    if (name == "wayland" && environment("WAYLAND_DISPLAY") == nullptr && environment("XDG_RUNTIME_DIR") == nullptr) {
      continue;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, name.c_str());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) return true;
  }
  return false;
}

// ALSA writes its own complaints to the terminal ("cannot find card '0'",
// eight lines of them without a sound card) while SDL looks for a device.
// The library is loaded here first, so that SDL gets the same copy, and
// given a handler that keeps quiet; a missing sound device only means the
// tunes are silent with their timing kept.
extern "C" void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsa() {
  static bool done = false;
  if (done) return;
  done = true;
  void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (alsa == nullptr) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler"))) set(&quietAlsa);
}

}  // namespace

SdlPlatform::SdlPlatform() = default;

SdlPlatform::~SdlPlatform() {
  closeDisplay();
  if (audioInit_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (SDL_WasInit(0) == 0) SDL_Quit();
}

void SdlPlatform::setSecondsPerPicture(double s) { pacer_.setSecondsPerPicture(s); }

uint64_t SdlPlatform::nowMusicTicks() { return clock_.nowMusicTicks(); }

bool SdlPlatform::openDisplay() {
  if (window_ != nullptr) return true;
  // Our own handlers turn SIGINT / SIGTERM into an ordinary end.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // From the first moment a window can show, SIGINT / SIGTERM end the
  // program ordinarily.
  signals_.install();
  if (!initVideo()) {
    closeDisplay();
    return false;
  }
  videoInit_ = true;

  int scale = 1;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    scale = openingScale(usable.w, usable.h);
  }
  frameInterval_ = BuildUpFrameInterval;
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0) {
    const auto refresh =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / mode.refresh_rate));
    frameInterval_ = std::max<Clock::duration>(frameInterval_, refresh);
  }
  const Uint32 fullScreen = fullScreenAtStart_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
  window_ = SDL_CreateWindow(WindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ScreenWidth * scale,
                             ScreenHeight * scale, SDL_WINDOW_RESIZABLE | fullScreen);
  if (window_ != nullptr) {
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (renderer_ != nullptr) {
    texture_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, ScreenWidth, ScreenHeight);
  }
  if (texture_ == nullptr) {
    closeDisplay();
    return false;
  }
  SDL_StartTextInput();
  SDL_SetWindowMinimumSize(window_, MinimumWidth, MinimumHeight);
  setWindowIcon(window_, iconPng_, iconPngSize_);
  if (fullScreenAtStart_) showPointer(Pointer::Hidden);
  x11window::install(window_);

  openAudio();
  argb_.assign(static_cast<size_t>(ScreenWidth) * ScreenHeight, Argb[0]);
  shown_.fill(0);
  dirty_ = true;
  windowDirty_ = true;
  // The texture starts as the framebuffer is: every row once.
  SDL_UpdateTexture(texture_, nullptr, argb_.data(), ScreenWidth * static_cast<int>(sizeof(uint32_t)));
  return true;
}

std::string SdlPlatform::displayName() const {
  if (const char* x = environment("DISPLAY")) return x;
  if (const char* w = environment("WAYLAND_DISPLAY")) return w;
  return {};
}

void SdlPlatform::closeDisplay() {
  closeAudio();
  // A window destroyed from outside leaves nothing to give back; taking
  // SDL's video down would flush requests about it to the X connections
  // after SDL has put Xlib's default error handler back, which ends the
  // process with status 1. The process is ending, so it stays as it is.
  const bool gone = x11window::gone();
  if (!gone) {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) {
      SDL_StopTextInput();
      SDL_DestroyWindow(window_);
      x11window::settle();
    }
  }
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  if (videoInit_) {
    if (!gone) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    videoInit_ = false;
  }
  signals_.remove();
}

// ---- sound ----

void SdlPlatform::openAudio() {
  if (audio_ != 0 || muted_) return;
  if (!audioInit_) {
    silenceAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;  // no sound; timing from the clock
    audioInit_ = true;
  }
  SDL_AudioSpec want{};
  want.freq = AudioSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = AudioBufferSamples;
  want.callback = &SdlPlatform::audioCallback;
  want.userdata = this;
  SDL_AudioSpec have{};
  synth_.reset();
  SDL_AudioDeviceID dev =
      SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (dev == 0) return;
  synth_ = std::make_unique<ToneSynth>(have.freq);
  synth_->setDeviceBuffer(have.samples);
  lastRender_ = Clock::now();
  audio_ = dev;
  lastAudioProgress_ = Clock::now();
  lastAudioSamples_ = 0;
  SDL_PauseAudioDevice(audio_, 0);
}

void SdlPlatform::closeAudio() {
  if (audio_ == 0) return;
  // Whatever is still queued goes on, silently, on the clock.
  SDL_LockAudioDevice(audio_);
  const uint64_t left = synth_->queuedMusicTicks(secondsSinceRender());
  SDL_UnlockAudioDevice(audio_);
  SDL_CloseAudioDevice(audio_);
  audio_ = 0;
  synth_.reset();
  if (left > 0) silentQueue_.continueUntil(nowMusicTicks() + left);
}

void SdlPlatform::audioCallback(void* self, Uint8* stream, int len) {
  auto* p = static_cast<SdlPlatform*>(self);
  p->synth_->render(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / sizeof(int16_t));
  p->lastRender_ = Clock::now();
}

double SdlPlatform::secondsSinceRender() const {
  return std::chrono::duration<double>(Clock::now() - lastRender_).count();
}

void SdlPlatform::queueTone(const Tone& tone) {
  if (audio_ != 0) {
    SDL_LockAudioDevice(audio_);
    if (synth_->queuedMusicTicks() == 0) lastAudioProgress_ = Clock::now();
    synth_->queue(tone);
    SDL_UnlockAudioDevice(audio_);
    return;
  }
  silentQueue_.queue(tone, nowMusicTicks());
}

uint64_t SdlPlatform::queuedMusicTicks() {
  const uint64_t now = nowMusicTicks();
  uint64_t queued = silentQueue_.queuedMusicTicks(now);
  if (audio_ != 0) {
    SDL_LockAudioDevice(audio_);
    queued = std::max(queued, synth_->queuedMusicTicks(secondsSinceRender()));
    SDL_UnlockAudioDevice(audio_);
  }
  return queued;
}

void SdlPlatform::checkAudioStall() {
  if (audio_ == 0) return;
  SDL_LockAudioDevice(audio_);
  const uint64_t inDevice = synth_->queuedMusicTicks();
  const uint64_t samples = synth_->samplesRendered();
  SDL_UnlockAudioDevice(audio_);
  const auto t = Clock::now();
  if (samples != lastAudioSamples_) {
    lastAudioSamples_ = samples;
    lastAudioProgress_ = t;
  } else if (inDevice > 0 && t - lastAudioProgress_ > AudioStallLimit) {
    closeAudio();  // the device stopped playing: finish on the clock
  }
}

// ---- display ----

void SdlPlatform::presentFrame(const Framebuffer& fb) {
  if (texture_ == nullptr) return;
  // Runs of rows that differ from what the texture holds are converted and
  // uploaded; the rest of the texture stays as it is.
  bool changed = false;
  constexpr int Pitch = ScreenWidth * static_cast<int>(sizeof(uint32_t));
  int runStart = -1;
  for (int y = 0; y <= ScreenHeight; ++y) {
    const size_t at = static_cast<size_t>(y) * ScreenWidth;
    const bool differs = y < ScreenHeight && std::memcmp(fb.data() + at, shown_.data() + at, ScreenWidth) != 0;
    if (differs) {
      const uint8_t* src = fb.data() + at;
      uint32_t* row = argb_.data() + at;
      for (int x = 0; x < ScreenWidth; ++x) row[x] = Argb[src[x] & 15u];
      std::memcpy(shown_.data() + at, src, ScreenWidth);
      if (runStart < 0) runStart = y;
      changed = true;
      ++counts_.rows;
    } else if (runStart >= 0) {
      const SDL_Rect rows{0, runStart, ScreenWidth, y - runStart};
      SDL_UpdateTexture(texture_, &rows, argb_.data() + static_cast<size_t>(runStart) * ScreenWidth, Pitch);
      runStart = -1;
    }
  }
  dirty_ = false;
  if (!changed && !windowDirty_) return;
  windowDirty_ = false;
  int outW = 0, outH = 0;
  if (SDL_GetRendererOutputSize(renderer_, &outW, &outH) != 0) {
    outW = ScreenWidth;
    outH = ScreenHeight;
  }
  const PictureArea area = pictureArea(outW, outH);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  // Whole enlargements stay sharp; a window made smaller is smoothed.
  SDL_SetTextureScaleMode(texture_, area.width >= ScreenWidth ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  const SDL_Rect dst{area.x, area.y, area.width, area.height};
  SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  SDL_RenderPresent(renderer_);
  ++counts_.frames;
  lastPresent_ = Clock::now();
}

void SdlPlatform::presentIfDirty(Present when) {
  if ((!dirty_ && !windowDirty_) || texture_ == nullptr) return;
  if (when == Present::WhenDue && Clock::now() - lastPresent_ < frameInterval_) return;
  presentFrame(framebuffer());
}

void SdlPlatform::screenChanged() {
  dirty_ = true;
  presentIfDirty(Present::Now);
}

void SdlPlatform::pointsDrawn(uint32_t count) {
  dirty_ = true;
  const double now = steadySeconds(Clock::now());
  const double due = pacer_.pointsDrawn(count, now);
  presentIfDirty(Present::WhenDue);
  if (due > now) std::this_thread::sleep_until(steadyTime(due));
}

void SdlPlatform::serviceReturned(ServiceCall) { presentIfDirty(Present::Now); }

void SdlPlatform::errorReported(const std::string& reportLine, const std::string& words) {
  if (errorBoxTitle_.empty()) return;
  const std::string text = reportLine + "\n\n" + words;
  SDL_MessageBoxButtonData ok{};
  ok.flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
  ok.buttonid = 0;
  ok.text = "OK";
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_ERROR;
  box.window = nullptr;  // the window is closed by now
  box.title = errorBoxTitle_.c_str();
  box.message = text.c_str();
  box.numbuttons = 1;
  box.buttons = &ok;
  int pressed = -1;
  // Without a display there is no box; standard error has the report.
  SDL_ShowMessageBox(&box, &pressed);
}

bool SdlPlatform::fullScreen() const {
  return window_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void SdlPlatform::showPointer(Pointer pointer) {
  SDL_ShowCursor(pointer == Pointer::Shown ? SDL_ENABLE : SDL_DISABLE);
  pointerMovedAt_ = Clock::now();
}

void SdlPlatform::hideIdlePointer() {
  if (fullScreen() && SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE && Clock::now() - pointerMovedAt_ > PointerIdleTime) {
    SDL_ShowCursor(SDL_DISABLE);
  }
}

void SdlPlatform::toggleFullScreen() {
  if (window_ == nullptr) return;
  const bool full = fullScreen();
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  showPointer(full ? Pointer::Shown : Pointer::Hidden);  // hidden on the full screen until the mouse moves
  windowDirty_ = true;
}

void SdlPlatform::pictureShown(std::string_view recordLine) { record_ = recordLine; }

void SdlPlatform::savePicture() {
  if (!printScreen_) return;
  showTitle(printScreen_(framebuffer(), record_));
}

void SdlPlatform::recordSaved(int16_t nr, std::string_view note) {
  (void)nr;
  showTitle(std::string(note));
}

void SdlPlatform::showTitle(const std::string& title) {
  if (window_ == nullptr || title.empty()) return;
  SDL_SetWindowTitle(window_, title.c_str());
  x11window::setTitle(title.c_str());
  titleUntil_ = Clock::now() + TitleMessageTime;
}

void SdlPlatform::restoreTitle() {
  if (titleUntil_ == Clock::time_point{} || Clock::now() < titleUntil_) return;
  titleUntil_ = {};
  if (window_ == nullptr) return;
  SDL_SetWindowTitle(window_, WindowTitle);
  x11window::setTitle(WindowTitle);
}

// ---- input ----

int SdlPlatform::handleEvent(const SDL_Event& e, KeySink& sink) {
  switch (e.type) {
    case SDL_QUIT: quit_ = true; return 1;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) quit_ = true;
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) taps_.forget();
      // Whatever happened to the window, it gets a whole frame again: a
      // window manager may have laid it out anew (these come rarely).
      windowDirty_ = true;
      return 0;
    case SDL_KEYUP:
      // Only a tap of a modifier counts, and only while the window has the
      // keyboard (SDL releases every key when the focus goes elsewhere).
      if (!taps_.keyUp(e.key.keysym.sym) || SDL_GetKeyboardFocus() != window_) return 0;
      sink.keyPressed(std::string());
      return 1;
    case SDL_KEYDOWN: {
      const SDL_Keysym& ks = e.key.keysym;
      taps_.keyDown(ks.sym, e.key.repeat != 0);
      // The window's own combinations never reach the program.
      if ((ks.sym == SDLK_RETURN || ks.sym == SDLK_KP_ENTER) && (ks.mod & KMOD_ALT) != 0) {
        toggleFullScreen();
        return 0;
      }
      const bool ctrl = (ks.mod & KMOD_CTRL) != 0;
      // Ctrl+S does what PrintScreen does, for desktops that keep
      // PrintScreen for their own screenshot tool.
      if (ks.sym == SDLK_PRINTSCREEN || (ctrl && ks.sym == SDLK_s && (ks.mod & (KMOD_ALT | KMOD_GUI)) == 0)) {
        if (e.key.repeat == 0) savePicture();
        return 0;
      }
      if (ctrl && (ks.sym == SDLK_c || ks.sym == SDLK_PAUSE || ks.sym == SDLK_CANCEL)) {
        break_ = true;
        sink.keyPressed(std::string());
        return 1;
      }
      sdlkeys::KeyResult r = sdlkeys::keyDown(ks);
      if (r.action == sdlkeys::KeyAction::Modifier) return 0;  // counted when released
      sink.keyPressed(r.action == sdlkeys::KeyAction::Key ? r.keyText : std::string());
      return 1;
    }
    case SDL_TEXTINPUT: {
      if (sdlkeys::textSuppressed(static_cast<Uint16>(SDL_GetModState()))) return 0;
      const std::string codes = sdlkeys::textToCp437(e.text.text);
      for (char c : codes) sink.keyPressed(std::string(1, c));
      return codes.empty() ? 0 : 1;
    }
    case SDL_MOUSEMOTION:
      if (fullScreen()) showPointer(Pointer::Shown);
      return 0;
    case SDL_SYSWMEVENT:
      if (e.syswm.msg == nullptr) return 0;
      switch (x11window::classify(*e.syswm.msg)) {
        case x11window::Event::KeyboardLeft: taps_.forget(); return 0;
        case x11window::Event::Destroyed: quit_ = true; return 1;
        case x11window::Event::Other: return 0;
      }
      return 0;
    case SDL_AUDIODEVICEREMOVED:
      if (e.adevice.iscapture == 0 && e.adevice.which == audio_) closeAudio();
      return 0;
    default: return 0;
  }
}

void SdlPlatform::pumpEvents(KeySink& sink) {
  checkAudioStall();
  if (!videoInit_) return;
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) handleEvent(e, sink);
  restoreTitle();
  hideIdlePointer();
  presentIfDirty(Present::WhenDue);
}

bool SdlPlatform::quitRequested() const { return quit_ || SignalGuard::signalled() || x11window::gone(); }

void SdlPlatform::wait(uint64_t musicTicks, KeySink& sink, WaitEnds ends) {
  for (;;) {
    checkAudioStall();
    int keyboardEvents = 0;
    if (videoInit_) {
      SDL_Event e;
      while (SDL_PollEvent(&e) != 0) keyboardEvents += handleEvent(e, sink);
      restoreTitle();
      hideIdlePointer();
    }
    presentIfDirty(Present::Now);
    // A plain sleep runs its course even after the window closed (it is
    // never longer than the rest of a tune), so the end path's wait for the
    // sound sleeps instead of spinning.
    if (ends == WaitEnds::AtTimeOrInput && (keyboardEvents > 0 || quitRequested())) return;
    const uint64_t now = nowMusicTicks();
    if (now >= musicTicks) return;
    const double ms = static_cast<double>(musicTicks - now) * MusicTickSeconds * 1000.0;
    const int sleepMs = std::clamp(static_cast<int>(std::ceil(ms)), 1, MaxSleepMilliseconds);
    if (videoInit_) {
      SDL_WaitEventTimeout(nullptr, sleepMs);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    }
  }
}

void SdlPlatform::sleepUntil(uint64_t musicTicks, KeySink& sink) { wait(musicTicks, sink, WaitEnds::AtTime); }
void SdlPlatform::sleepUntilInput(uint64_t musicTicks, KeySink& sink) {
  wait(musicTicks, sink, WaitEnds::AtTimeOrInput);
}

}  // namespace mv
