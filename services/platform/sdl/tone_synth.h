#pragma once
// Square-wave tones from a note queue, rendered sample by sample. The audio
// callback owns the timing: a note lasts exactly as many samples as its
// music ticks come to, counted from the start of an unbroken run of notes so
// that rounding never adds up. Amplitude changes are ramped over a short
// time, so notes start and stop without clicks. No SDL in here.
#include <cstddef>
#include <cstdint>
#include <deque>

#include "services/platform/platform.h"

namespace mv {

class ToneSynth {
 public:
  explicit ToneSynth(int sampleRate, double volume = 0.15);

  void queue(const Tone& tone);
  // The device's buffer in samples. Right after a render the listener has
  // not yet heard that buffer nor the one the device is still playing; the
  // device then plays on in real time until the next render.
  void setDeviceBuffer(size_t samples) noexcept { buffer_ = samples; }
  // Fills `out` with the next `count` mono samples.
  void render(int16_t* out, size_t count);
  // Music ticks of all queued notes the listener has not yet heard, the
  // sounding one included, `secondsSinceRender` after the last render.
  uint64_t queuedMusicTicks(double secondsSinceRender = 0) const;
  uint64_t samplesRendered() const noexcept { return rendered_; }

 private:
  struct Note {
    double phaseStep;   // cycles per sample; 0 for a tone above hearing
    uint64_t soundEnd;  // first sample after the sounding part
    uint64_t end;       // first sample after the note
  };

  void dropFinished();

  int rate_;
  double samplesPerMusicTick_;
  double peak_;
  double rampStep_;
  std::deque<Note> notes_;
  uint64_t rendered_ = 0;
  uint64_t runStart_ = 0;  // sample at which the current run of notes began
  uint64_t runMusicTicks_ = 0;
  uint64_t lastEnd_ = 0;  // first sample after the last queued note
  size_t buffer_ = 0;
  double phase_ = 0;
  double phaseStep_ = 0;  // of the last sounding note
  double amplitude_ = 0;
};

}  // namespace mv
