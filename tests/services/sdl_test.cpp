// The SDL backend: key mapping, the tone synthesiser, and a smoke test of
// the window and audio with SDL's dummy drivers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "services/keys.h"
#include "services/platform/sdl/sdl_keys.h"
#include "services/platform/sdl/sdl_platform.h"
#include "services/platform/sdl/tone_synth.h"
#include "services/platform/sdl/x11_window.h"
#include "services/services.h"

namespace mv {
namespace {

SDL_Keysym keysym(SDL_Keycode sym, Uint16 mod = KMOD_NONE, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
  SDL_Keysym k{};
  k.sym = sym;
  k.mod = mod;
  k.scancode = scancode;
  return k;
}

TEST(SdlKeys, KeysWithFixedTexts) {
  const struct {
    SDL_Keycode sym;
    std::string text;
  } cases[] = {
      {SDLK_RETURN, "\r"},
      {SDLK_KP_ENTER, "\r"},
      {SDLK_ESCAPE, "\x1b"},
      {SDLK_BACKSPACE, "\b"},
      {SDLK_TAB, "\t"},
      {SDLK_F1, keys::F1},
      {SDLK_F2, keys::F2},
      {SDLK_F3, keys::F3},
      {SDLK_F4, keys::F4},
      {SDLK_F5, keys::extended(63)},
      {SDLK_F10, keys::extended(68)},
      {SDLK_F11, keys::extended(133)},
      {SDLK_F12, keys::extended(134)},
      {SDLK_UP, keys::Up},
      {SDLK_LEFT, keys::Left},
      {SDLK_RIGHT, keys::Right},
      {SDLK_DOWN, keys::Down},
      {SDLK_HOME, keys::extended(71)},
      {SDLK_END, keys::extended(79)},
      {SDLK_PAGEUP, keys::extended(73)},
      {SDLK_PAGEDOWN, keys::extended(81)},
      {SDLK_INSERT, keys::extended(82)},
      {SDLK_DELETE, keys::extended(83)},
  };
  for (const auto& c : cases) {
    sdlkeys::KeyResult r = sdlkeys::keyDown(keysym(c.sym));
    EXPECT_EQ(r.action, sdlkeys::KeyAction::Key) << c.sym;
    EXPECT_EQ(r.keyText, c.text) << c.sym;
  }
}

TEST(SdlKeys, ModifiersOnlySetTheFlagAndCharactersComeAsText) {
  for (SDL_Keycode m : {SDLK_LSHIFT, SDLK_RSHIFT, SDLK_LCTRL, SDLK_RCTRL, SDLK_LALT, SDLK_RALT}) {
    EXPECT_EQ(sdlkeys::keyDown(keysym(m)).action, sdlkeys::KeyAction::Modifier) << m;
  }
  for (SDL_Keycode k : {SDLK_a, SDLK_z, SDLK_1, SDLK_SPACE, SDLK_MINUS, SDLK_PLUS}) {
    EXPECT_EQ(sdlkeys::keyDown(keysym(k)).action, sdlkeys::KeyAction::None) << k;
    EXPECT_EQ(sdlkeys::keyDown(keysym(k, KMOD_LSHIFT)).action, sdlkeys::KeyAction::None) << k;
  }
  EXPECT_EQ(sdlkeys::keyDown(keysym(SDLK_KP_5, KMOD_NUM)).action, sdlkeys::KeyAction::None);
  EXPECT_EQ(sdlkeys::keyDown(keysym(SDLK_q, KMOD_RALT)).action, sdlkeys::KeyAction::None);  // AltGr
}

// A modifier's release is a tap only when no other key went down while it
// was held, and not after the window lost the keyboard.
TEST(SdlKeys, ModifierTapsCountOnlyPlainTaps) {
  enum Kind { Down, Repeat, Up, FocusLost };
  struct Step {
    Kind kind;
    SDL_Keycode key;
  };
  const struct {
    const char* what;
    std::vector<Step> steps;
    int taps;
  } cases[] = {
      {"Shift tapped", {{Down, SDLK_LSHIFT}, {Up, SDLK_LSHIFT}}, 1},
      {"Shift held with repeats",
       {{Down, SDLK_LSHIFT}, {Repeat, SDLK_LSHIFT}, {Repeat, SDLK_LSHIFT}, {Up, SDLK_LSHIFT}},
       1},
      {"Alt+Enter", {{Down, SDLK_LALT}, {Down, SDLK_RETURN}, {Up, SDLK_RETURN}, {Up, SDLK_LALT}}, 0},
      {"Alt+Enter twice",
       {{Down, SDLK_LALT},
        {Down, SDLK_RETURN},
        {Up, SDLK_RETURN},
        {Up, SDLK_LALT},
        {Down, SDLK_LALT},
        {Down, SDLK_RETURN},
        {Up, SDLK_RETURN},
        {Up, SDLK_LALT}},
       0},
      {"Ctrl+C", {{Down, SDLK_LCTRL}, {Down, SDLK_c}, {Up, SDLK_c}, {Up, SDLK_LCTRL}}, 0},
      {"PrintScreen with Shift", {{Down, SDLK_LSHIFT}, {Down, SDLK_PRINTSCREEN}, {Up, SDLK_LSHIFT}}, 0},
      {"Alt, then the focus goes to another window", {{Down, SDLK_LALT}, {FocusLost, 0}, {Up, SDLK_LALT}}, 0},
      {"Shift and Ctrl, Ctrl released first",
       {{Down, SDLK_LSHIFT}, {Down, SDLK_LCTRL}, {Up, SDLK_LCTRL}, {Up, SDLK_LSHIFT}},
       1},
      {"a letter is no modifier", {{Down, SDLK_a}, {Up, SDLK_a}}, 0},
      {"a release without its press", {{Up, SDLK_RSHIFT}}, 0},
      {"Super tapped", {{Down, SDLK_LGUI}, {Up, SDLK_LGUI}}, 1},
  };
  for (const auto& c : cases) {
    sdlkeys::ModifierTaps taps;
    int count = 0;
    for (const Step& s : c.steps) {
      switch (s.kind) {
        case Down: taps.keyDown(s.key, false); break;
        case Repeat: taps.keyDown(s.key, true); break;
        case Up: count += taps.keyUp(s.key) ? 1 : 0; break;
        case FocusLost: taps.forget(); break;
      }
    }
    EXPECT_EQ(count, c.taps) << c.what;
  }
}

// The title X keeps as STRING is Latin-1: what Latin-1 has stays (as one
// byte), dashes become '-', anything else and broken UTF-8 '?'.
TEST(SdlWindow, TitleInLatin1) {
  const struct {
    const char* utf8;
    std::string latin1;
  } cases[] = {
      {"MORVANEL", "MORVANEL"},
      {"MORVANEL \xe2\x80\x94 saved MORVANEL-0004.png", "MORVANEL - saved MORVANEL-0004.png"},
      {"toegang geweigerd: \xc3\xa9\xc3\xab", "toegang geweigerd: \xe9\xeb"},
      {"\xe2\x82\xac 5", "? 5"},    // the euro sign is beyond Latin-1
      {"\xf0\x9f\x98\x80!", "?!"},  // so is anything past the basic plane
      {"a\xff"
       "b\xc3",
       "a?b?"},  // not UTF-8, cut off at the end
      {"\xe2\x80"
       "x",
       "??x"},  // a sequence broken off by a plain character
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(x11window::latin1(c.utf8), c.latin1) << c.utf8;
}

TEST(SdlKeys, OtherKeysGiveAnExtendedCode) {
  const SDL_Keysym cases[] = {keysym(SDLK_a, KMOD_LCTRL), keysym(SDLK_x, KMOD_LALT),
                              keysym(SDLK_MENU),          keysym(SDLK_F13, KMOD_NONE, SDL_SCANCODE_F13),
                              keysym(SDLK_KP_8),          keysym(SDLK_1, KMOD_LALT)};
  for (const SDL_Keysym& k : cases) {
    sdlkeys::KeyResult r = sdlkeys::keyDown(k);
    EXPECT_EQ(r.action, sdlkeys::KeyAction::Key) << k.sym;
    ASSERT_FALSE(r.keyText.empty());
    if (r.keyText.size() == 2) {
      EXPECT_EQ(r.keyText[0], '\0');
      EXPECT_NE(r.keyText[1], '\0');
    }
  }
  EXPECT_EQ(sdlkeys::keyDown(keysym(SDLK_a, KMOD_LCTRL)).keyText, "\x01");
  EXPECT_EQ(sdlkeys::keyDown(keysym(SDLK_KP_8)).keyText, keys::Up);
}

TEST(SdlKeys, TextToCodePage437) {
  const struct {
    const char* utf8;
    std::string codes;
  } cases[] = {
      {"a", "a"},           {"Z", "Z"}, {"7", "7"}, {"+-", "+-"}, {" ", " "}, {"\xc3\xa9", "\x82"},  // e acute
      {"\xc3\x84", "\x8e"},                                                                          // A diaeresis
      {"\xc2\xa3", "\x9c"},                                                                          // pound sign
      {"\xe2\x82\xac", ""},  // the euro sign is not in the set
      {"\xce\xb1", "\xe0"},  // alpha
      {"\x80x", "x"},        // stray continuation byte
  };
  for (const auto& c : cases) EXPECT_EQ(sdlkeys::textToCp437(c.utf8), c.codes) << c.utf8;
  EXPECT_TRUE(sdlkeys::textSuppressed(KMOD_LCTRL));
  EXPECT_TRUE(sdlkeys::textSuppressed(KMOD_LALT));
  EXPECT_FALSE(sdlkeys::textSuppressed(KMOD_RALT | KMOD_LCTRL));  // AltGr as Ctrl+Alt
  EXPECT_FALSE(sdlkeys::textSuppressed(KMOD_LSHIFT));
}

// ---- tone synthesiser ----

std::vector<int16_t> renderAll(ToneSynth& s, size_t count) {
  std::vector<int16_t> out(count);
  s.render(out.data(), count);
  return out;
}

TEST(ToneSynth, NotesLastTheirMusicTicksInSamples) {
  ToneSynth s(48000);
  // 1165 + 1165 music ticks = 2 x 1.99966 s at 48 kHz.
  s.queue({9039, 1020, 145});
  s.queue({2259, 1165, 0});
  EXPECT_EQ(s.queuedMusicTicks(), 2330u);
  const double samplesPerTick = 48000 * MusicTickSeconds;
  renderAll(s, static_cast<size_t>(1165 * samplesPerTick));
  EXPECT_NEAR(static_cast<double>(s.queuedMusicTicks()), 1165.0, 1.0);
  renderAll(s, static_cast<size_t>(1165 * samplesPerTick) + 2);
  EXPECT_EQ(s.queuedMusicTicks(), 0u);
}

// A device that asks for `buffer` samples at a time and plays each sample
// one buffer after it asked for it: the listener hears sample n at
// (n + buffer) / rate seconds. A foreground tune's wait (queued at most 10
// music ticks, sleeping towards that in steps of 1 to 10 ms as the window
// backend's waits do) must end when 10 music ticks are left of what the
// listener hears, whatever the buffer and wherever between two renders.
TEST(ToneSynth, ForegroundTuneReturnsWithTenMusicTicksLeftToHear) {
  struct Case {
    int rate;
    size_t buffer;
    double phase;  // where the tune is queued between two renders, 0..1
  };
  const Case cases[] = {
      {44100, 512, 0.0}, {44100, 512, 0.5}, {44100, 512, 0.9}, {48000, 1024, 0.3}, {44100, 4096, 0.7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, buffer " + std::to_string(c.buffer) + ", phase " +
                 std::to_string(c.phase));
    ToneSynth s(c.rate);
    s.setDeviceBuffer(c.buffer);
    std::vector<int16_t> out(c.buffer);
    const double bufferSeconds = static_cast<double>(c.buffer) / c.rate;
    double lastRender = 0;
    double nextRender = 0;
    double t = 0;
    auto renderDue = [&] {
      for (; nextRender <= t; nextRender += bufferSeconds) {
        s.render(out.data(), c.buffer);
        lastRender = nextRender;
      }
    };
    t = c.phase * bufferSeconds;
    renderDue();
    // The tune begins with the next rendered sample.
    const double begins = static_cast<double>(s.samplesRendered() + c.buffer) / c.rate;
    s.queue({2259, 42, 6});  // "o3l24c": 48 music ticks
    for (;;) {
      renderDue();
      const uint64_t queued = s.queuedMusicTicks(t - lastRender);
      if (queued <= 10) break;
      const double ms = std::ceil(static_cast<double>(queued - 10) * MusicTickSeconds * 1000);
      t += std::clamp(ms, 1.0, 10.0) / 1000;
    }
    const double leftMs = (begins + 48 * MusicTickSeconds - t) * 1000;
    RecordProperty("left_ms", std::to_string(leftMs));
    // 10 music ticks are 17.2 ms; the wait's last step may overshoot by
    // up to one sleep of 2 ms.
    EXPECT_LE(leftMs, 10 * MusicTickSeconds * 1000 + 0.05);
    EXPECT_GE(leftMs, 10 * MusicTickSeconds * 1000 - 2.5);
  }
}

TEST(ToneSynth, RunOfShortNotesDoesNotDrift) {
  ToneSynth s(44100);
  for (int k = 0; k < 1000; ++k) s.queue({2259, 3, 2});  // 5 music ticks = 378.6 samples each
  const auto total = static_cast<size_t>(std::llround(5000 * 44100 * MusicTickSeconds));
  renderAll(s, total - 1);
  EXPECT_GT(s.queuedMusicTicks(), 0u);
  renderAll(s, 1);
  EXPECT_EQ(s.queuedMusicTicks(), 0u);
}

TEST(ToneSynth, SquareWaveAtTheNoteFrequencyAndModestVolume) {
  ToneSynth s(44100);
  s.queue({2712, 582, 0});  // 440 Hz for one second
  std::vector<int16_t> out = renderAll(s, 44100);
  int crossings = 0;
  int16_t peak = 0;
  for (size_t k = 1; k < out.size(); ++k) {
    if ((out[k - 1] < 0) != (out[k] < 0)) ++crossings;
    peak = std::max<int16_t>(peak, out[k]);
  }
  EXPECT_NEAR(crossings / 2.0, 1193182.0 / 2712.0, 3.0);
  EXPECT_GT(peak, 2000);
  EXPECT_LT(peak, 8000);
}

TEST(ToneSynth, RestsAndSilentPartsAreQuietAndNotesFadeInAndOut) {
  ToneSynth s(44100);
  s.queue({36, 100, 0});  // a rest: divisor 36 is far above hearing
  s.queue({1129, 100, 100});
  std::vector<int16_t> out = renderAll(s, static_cast<size_t>(300 * 44100 * MusicTickSeconds) + 200);
  const size_t restEnd = static_cast<size_t>(100 * 44100 * MusicTickSeconds);
  for (size_t k = 0; k < restEnd; ++k) ASSERT_EQ(out[k], 0) << k;
  // The envelope never jumps: from one sample to the next the amplitude
  // changes by at most one ramp step, plus the square wave's own edges.
  int16_t peak = 0;
  for (int16_t v : out) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(v)));
  EXPECT_LT(std::abs(out[restEnd]), peak / 10);  // fading in
  const size_t soundEnd = static_cast<size_t>(200 * 44100 * MusicTickSeconds);
  EXPECT_LT(std::abs(out[soundEnd + 80]), peak / 10);  // faded out 2 ms later
  EXPECT_EQ(out.back(), 0);
}

// ---- the window and audio, with SDL's dummy drivers ----

TEST(SdlPlatformSmoke, OpensDrawsPlaysAndCloses) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlPlatform sp;
  sp.setSecondsPerPicture(0.2);
  {
    Services svc(sp);
    svc.screen.setGraphicsMode();
    svc.screen.setWorldWindow(-319, -239, 320, 240);
    const uint64_t before = sp.nowMusicTicks();
    for (int x = -319; x <= 320; ++x) {
      for (int y = -239; y <= 240; ++y) svc.screen.setPoint(x, y, static_cast<int16_t>(x & 15));
    }
    svc.screen.flushPoints();
    const double seconds = static_cast<double>(sp.nowMusicTicks() - before) * MusicTickSeconds;
    EXPECT_GT(seconds, 0.15);  // paced: 0.2 s for the whole screen
    svc.screen.writeText("MORVANEL");
    svc.screen.endLine();
    sp.presentFrame(svc.screen.framebuffer());
    EXPECT_EQ(svc.keyboard.pollKey(), "");
    const uint64_t t0 = sp.nowMusicTicks();
    svc.sound.playTune("o3l24c");  // 48 music ticks, returns with 10 left
    const uint64_t played = sp.nowMusicTicks() - t0;
    EXPECT_GE(played, 30u);
    svc.sound.drain();
    EXPECT_EQ(sp.queuedMusicTicks(), 0u);
    EXPECT_FALSE(sp.quitRequested());
    EXPECT_FALSE(sp.breakRequested());
  }
  sp.closeDisplay();
  sp.closeDisplay();              // idempotent
  EXPECT_TRUE(sp.openDisplay());  // and it can be opened again
  sp.closeDisplay();
}

// The window is sent only what changed: no frame when nothing did, one
// row's upload for one changed row, and while a picture builds up at most
// one frame per 40 ms however many points come.
TEST(SdlPlatformSmoke, PresentsOnlyWhatChangedAndAtMostTwentyFiveFramesASecond) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlPlatform sp;
  sp.setMuted(true);
  sp.setSecondsPerPicture(0.5);
  ASSERT_TRUE(sp.openDisplay());
  Services svc(sp);
  svc.screen.setGraphicsMode();
  svc.screen.setWorldWindow(-319, -239, 320, 240);
  sp.presentFrame(sp.framebuffer());  // the new window's first frame
  SdlPlatform::PresentCounts before = sp.presentCounts();
  sp.presentFrame(sp.framebuffer());
  EXPECT_EQ(sp.presentCounts().frames, before.frames) << "a frame although nothing changed";
  EXPECT_EQ(sp.presentCounts().rows, before.rows);

  sp.framebuffer()[100 * ScreenWidth + 7] = 12;
  sp.presentFrame(sp.framebuffer());
  EXPECT_EQ(sp.presentCounts().frames, before.frames + 1);
  EXPECT_EQ(sp.presentCounts().rows, before.rows + 1);

  // A whole picture in the renderers' order, column by column, paced.
  before = sp.presentCounts();
  const auto start = std::chrono::steady_clock::now();
  for (int x = -319; x <= 320; ++x) {
    for (int y = 240; y >= -239; --y) svc.screen.setPoint(x, y, static_cast<int16_t>((x + y) & 15));
  }
  svc.screen.flushPoints();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const uint64_t frames = sp.presentCounts().frames - before.frames;
  EXPECT_GE(frames, 2u) << "the build-up is not shown while it runs";
  EXPECT_LE(static_cast<double>(frames), seconds / 0.040 + 1) << frames << " frames in " << seconds << " s";
  // A band of text rows: only its 16 pixel rows go to the texture.
  sp.presentFrame(sp.framebuffer());
  before = sp.presentCounts();
  svc.screen.setCursor(10, 1);
  svc.screen.writeText(std::string(80, '#'));
  sp.presentFrame(sp.framebuffer());
  EXPECT_EQ(sp.presentCounts().rows - before.rows, 16u);
  sp.closeDisplay();
}

// Muted: no audio device is opened, and a tune still takes its time.
TEST(SdlPlatformSmoke, MutedPlaysTunesSilentlyWithTheirTiming) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlPlatform sp;
  sp.setMuted(true);
  Services svc(sp);
  svc.screen.setGraphicsMode();
  EXPECT_FALSE(sp.audioOpen());
  const uint64_t t0 = sp.nowMusicTicks();
  svc.sound.playTune("o3l24c");  // 48 music ticks, returns with 10 left
  EXPECT_GE(sp.nowMusicTicks() - t0, 30u);
  svc.sound.drain();
  EXPECT_GE(sp.nowMusicTicks() - t0, 48u);
  EXPECT_EQ(sp.queuedMusicTicks(), 0u);
  sp.closeDisplay();
}

TEST(SdlPlatformSmoke, TimeOfDayRunsWithTheClock) {
  SdlPlatform sp;
  Services svc(sp);
  const Real t = svc.timeOfDay();
  EXPECT_GE(t, 0);
  EXPECT_LT(t, 86400);
  const uint64_t a = sp.nowMusicTicks();
  struct Ignore : KeySink {
    void keyPressed(const std::string&) override {}
  } sink;
  sp.sleepUntil(a + 58, sink);  // 0.1 s
  const uint64_t b = sp.nowMusicTicks();
  EXPECT_GE(b - a, 58u);
}

}  // namespace
}  // namespace mv
