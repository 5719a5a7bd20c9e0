#include "services/platform/web/web_platform.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "services/platform/common/screen_fit.h"

namespace mv {

// The page's side (web/run.js) is reached through Module.web.
// clang-format off
EM_JS(double, mv_web_now_ms, (), { return performance.now(); });
EM_JS(double, mv_web_start_seconds, (), { return Module.web.startSeconds(); });
EM_JS(int, mv_web_open_display, (), { return Module.web.openDisplay() ? 1 : 0; });
EM_JS(void, mv_web_close_display, (), { Module.web.closeDisplay(); });
EM_JS(void, mv_web_present, (const uint8_t* rgba), { Module.web.present(HEAPU8.subarray(rgba, rgba + 640 * 480 * 4)); });
EM_JS(int, mv_web_stopped, (), { return Module.web.stopped() ? 1 : 0; });
// One waiting keyboard event: 0 none, 1 key text (bytes to buf, length to
// *len), 2 character (Unicode code point to *len), 3 modifier alone, 4 the
// break combination.
EM_JS(int, mv_web_take_event, (uint8_t* buf, int cap, int* len), {
  const e = Module.web.takeEvent();
  if (!e) return 0;
  if (e.bytes) {
    const n = Math.min(cap, e.bytes.length);
    for (let i = 0; i < n; ++i) HEAPU8[buf + i] = e.bytes[i];
    HEAP32[len >> 2] = n;
    return 1;
  }
  if (e.codePoint !== undefined) { HEAP32[len >> 2] = e.codePoint; return 2; }
  return e.modifier ? 3 : 4;
});
// One note of a run of notes that follow each other without a gap; the
// offset is where it starts within its run.
EM_JS(void, mv_web_tone, (int run, double offsetSeconds, double hz, double soundSeconds, double silentSeconds,
                          int divisor, int soundTicks, int silentTicks), {
  Module.web.tone({run: run, offset: offsetSeconds, hz: hz, sound: soundSeconds, silent: silentSeconds,
                   divisor: divisor, soundTicks: soundTicks, silentTicks: silentTicks});
});
EM_JS(void, mv_web_ended, (int status), { Module.web.ended(status); });
EM_JS(void, mv_web_key_wanted, (), { Module.web.keyWanted(); });
EM_JS(void, mv_web_want_frames, (), { Module.web.wantFrames(); });
// Sleeps `ms`, or less when the page hands over a key meanwhile
// (Module.web.keyWake), so a wait for a key does not wake to poll.
EM_JS(void, mv_web_sleep_for_input, (int ms), {
  Asyncify.handleSleep(function(wakeUp) {
    var timer = setTimeout(function() { Module.web.keyWake = null; wakeUp(); }, ms);
    Module.web.keyWake = function() {
      Module.web.keyWake = null;
      clearTimeout(timer);
      timer = setTimeout(wakeUp, 0);
    };
  });
});
EM_JS(void, mv_web_number_wanted, (int asking), { Module.web.numberWanted(asking !== 0); });
// The record line of what the screen shows ("" for none).
EM_JS(void, mv_web_shareable, (const char* line), { Module.web.shareable(UTF8ToString(line)); });
// ENTER saved the picture on the canvas as record `nr`; `note` tells so.
EM_JS(void, mv_web_record_saved, (int nr, const char* note), {
  if (Module.web.recordSaved) Module.web.recordSaved(nr, UTF8ToString(note));
});
// ENTER is about to save: the page brings the parameter file in step with
// the one the browser keeps and holds the kept one until the record is
// written, which happens before the program waits again.
EM_ASYNC_JS(void, mv_web_before_save, (), {
  if (Module.web.beforeSave) await Module.web.beforeSave();
});
// The screen's text rows, '\n' between them, once the screen shows them.
EM_JS(void, mv_web_screen_text, (const char* text), {
  if (Module.web.screenText) Module.web.screenText(UTF8ToString(text));
});
// clang-format on

namespace {

constexpr double PitClockHz = 1193182.0;
constexpr double MsPerMusicTick = MusicTickSeconds * 1000.0;
constexpr int MaxSleepMilliseconds = 10;
constexpr size_t Pixels = static_cast<size_t>(ScreenWidth) * ScreenHeight;

// RGBA bytes of the 16 colours as one little-endian word.
constexpr std::array<uint32_t, 16> Rgba = pixelTable(0, 8, 16, 0xFF000000u);

}  // namespace

WebPlatform::WebPlatform() : startMusicTicks_(musicTicksAtTimeOfDay(mv_web_start_seconds())), rgba_(Pixels, Rgba[0]) {}

// The clock starts at the time of day the page gave, from its first reading
// on: the page's own start-up (the first frame, the canvas) takes no time
// off it, so a page started at a given time of day draws the same seed.
uint64_t WebPlatform::clockNow() {
  if (startMs_ < 0) startMs_ = mv_web_now_ms();
  const double elapsed = std::max(0.0, mv_web_now_ms() - startMs_);
  return startMusicTicks_ + static_cast<uint64_t>(elapsed / MsPerMusicTick);
}

uint64_t WebPlatform::nowMusicTicks() {
  settle();
  return clockNow();
}

// ---- display ----

bool WebPlatform::openDisplay() {
  if (!open_) open_ = mv_web_open_display() != 0;
  return open_;
}

void WebPlatform::closeDisplay() {
  if (!open_) return;
  apply(INFINITY);
  present();
  open_ = false;
  mv_web_close_display();
}

void WebPlatform::record(double dueMs) {
  const uint8_t* now = framebuffer().data();
  uint8_t* taken = taken_.data();
  for (size_t w = 0; w < Pixels; w += 8) {
    uint64_t a;
    uint64_t b;
    std::memcpy(&a, now + w, 8);
    std::memcpy(&b, taken + w, 8);
    if (a == b) continue;
    for (size_t k = w; k < w + 8; ++k) {
      if (now[k] == taken[k]) continue;
      taken[k] = now[k];
      log_.push_back(static_cast<uint32_t>(k << 4) | (now[k] & 15u));
    }
  }
  if (!batches_.empty() && batches_.back().end == log_.size()) return;
  if (!batches_.empty() && batches_.back().dueMs > dueMs) dueMs = batches_.back().dueMs;
  batches_.push_back(Batch{log_.size(), dueMs});
  mv_web_want_frames();
}

bool WebPlatform::apply(double nowMs) {
  bool any = false;
  while (appliedBatches_ < batches_.size() && batches_[appliedBatches_].dueMs <= nowMs) {
    const size_t end = batches_[appliedBatches_].end;
    for (; appliedEntries_ < end; ++appliedEntries_) {
      const uint32_t e = log_[appliedEntries_];
      rgba_[e >> 4] = Rgba[e & 15u];
    }
    ++appliedBatches_;
    any = true;
  }
  if (appliedBatches_ == batches_.size()) {
    log_.clear();
    batches_.clear();
    appliedBatches_ = 0;
    appliedEntries_ = 0;
  }
  if (any) imageChanged_ = true;
  return any;
}

void WebPlatform::present() {
  if (!imageChanged_ || !open_) return;
  imageChanged_ = false;
  mv_web_present(reinterpret_cast<const uint8_t*>(rgba_.data()));
}

bool WebPlatform::frame() {
  apply(mv_web_now_ms());
  present();
  return !batches_.empty();
}

void WebPlatform::settle() {
  afterPoints_ = false;
  while (!batches_.empty()) {
    const double left = batches_.back().dueMs - mv_web_now_ms();
    if (left > 0) emscripten_sleep(static_cast<unsigned>(std::clamp(std::ceil(left), 1.0, 16.0)));
    frame();
  }
  if (pictureDue_ && picturePainted_) {
    pictureDue_ = false;
    mv_web_shareable(pictureLine_.c_str());
  }
}

void WebPlatform::pictureShown(std::string_view recordLine) {
  pictureLine_ = recordLine;
  picturePainted_ = false;
  pictureDue_ = !recordLine.empty();
  if (!pictureDue_) mv_web_shareable("");
}

void WebPlatform::recordSaved(int16_t nr, std::string_view note) {
  settle();  // the saved picture is on the canvas, for the page's thumbnail
  mv_web_record_saved(nr, std::string(note).c_str());
}

void WebPlatform::recordListed(std::string_view recordLine) {
  pictureDue_ = false;
  mv_web_shareable(std::string(recordLine).c_str());
}

void WebPlatform::screenChanged() {
  settle();
  record(mv_web_now_ms());
  frame();
}

void WebPlatform::pointsDrawn(uint32_t count) {
  record(pacer_.pointsDrawn(count, mv_web_now_ms() / 1000.0) * 1000.0);
  afterPoints_ = true;
  picturePainted_ = true;
}

// ---- input ----

int WebPlatform::deliverKeys(KeySink& sink) {
  int delivered = 0;
  std::array<uint8_t, 8> buf{};
  int len = 0;
  for (;;) {
    const int kind = mv_web_take_event(buf.data(), static_cast<int>(buf.size()), &len);
    if (kind == 0) break;
    ++delivered;
    switch (kind) {
      case 1: sink.keyPressed(std::string(reinterpret_cast<const char*>(buf.data()), static_cast<size_t>(len))); break;
      case 2: {
        const unsigned char code = len > 0 ? cp437FromCodePoint(static_cast<uint32_t>(len)) : 0;
        sink.keyPressed(code != 0 ? std::string(1, static_cast<char>(code)) : std::string());
        break;
      }
      case 3: sink.keyPressed(std::string()); break;
      default:
        break_ = true;
        sink.keyPressed(std::string());
        break;
    }
  }
  return delivered;
}

void WebPlatform::pumpEvents(KeySink& sink) {
  // Right after a renderer's batch nothing may sleep; otherwise the keys
  // wait until the picture is on the screen.
  if (afterPoints_) {
    afterPoints_ = false;
  } else {
    settle();
  }
  deliverKeys(sink);
}

bool WebPlatform::quitRequested() const { return mv_web_stopped() != 0; }

void WebPlatform::tellText() {
  if (text_.takeChanged()) mv_web_screen_text(text_.text().c_str());
}

void WebPlatform::wait(uint64_t musicTicks, KeySink& sink, WaitEnds ends) {
  settle();
  tellText();
  for (;;) {
    const int events = deliverKeys(sink);
    if (ends == WaitEnds::AtTimeOrInput && (events > 0 || quitRequested())) return;
    const uint64_t now = clockNow();
    if (now >= musicTicks) return;
    const int ms = std::max(1, static_cast<int>(std::ceil(static_cast<double>(musicTicks - now) * MsPerMusicTick)));
    if (ends == WaitEnds::AtTimeOrInput) {
      mv_web_sleep_for_input(ms);
    } else {
      emscripten_sleep(static_cast<unsigned>(std::min(ms, MaxSleepMilliseconds)));
    }
  }
}

void WebPlatform::sleepUntil(uint64_t musicTicks, KeySink& sink) { wait(musicTicks, sink, WaitEnds::AtTime); }
void WebPlatform::sleepUntilInput(uint64_t musicTicks, KeySink& sink) {
  wait(musicTicks, sink, WaitEnds::AtTimeOrInput);
}

void WebPlatform::keyWanted() {
  settle();
  tellText();
  mv_web_key_wanted();
}
void WebPlatform::numberWanted(bool asking) { mv_web_number_wanted(asking ? 1 : 0); }

void WebPlatform::serviceReturned(ServiceCall) { settle(); }

// ---- sound ----

void WebPlatform::queueTone(const Tone& tone) {
  settle();
  const uint64_t now = clockNow();
  if (queue_.queuedMusicTicks(now) == 0) {
    ++run_;
    runOffset_ = 0;
  }
  queue_.queue(tone, now);
  const double hz = tone.divisor > 0 ? PitClockHz / tone.divisor : 0.0;
  mv_web_tone(run_, static_cast<double>(runOffset_) * MusicTickSeconds, hz, tone.soundMusicTicks * MusicTickSeconds,
              tone.silentMusicTicks * MusicTickSeconds, static_cast<int>(tone.divisor),
              static_cast<int>(tone.soundMusicTicks), static_cast<int>(tone.silentMusicTicks));
  runOffset_ += tone.soundMusicTicks + tone.silentMusicTicks;
}

uint64_t WebPlatform::queuedMusicTicks() { return queue_.queuedMusicTicks(nowMusicTicks()); }

void WebPlatform::beforeSave() { mv_web_before_save(); }

void WebPlatform::ended(int status) { mv_web_ended(status); }

}  // namespace mv
