#include "services/platform/sdl/tone_synth.h"

#include <algorithm>
#include <cmath>

namespace mv {

namespace {
constexpr double PitClockHz = 1193182.0;
constexpr double RampSeconds = 0.002;
// Tones above this share of the sample rate cannot be rendered without
// folding back into hearing; they (and the rests, divisor 36) stay silent.
constexpr double HighestShareOfRate = 0.45;
}  // namespace

ToneSynth::ToneSynth(int sampleRate, double volume)
    : rate_(sampleRate), samplesPerMusicTick_(static_cast<double>(sampleRate) * MusicTickSeconds),
      peak_(std::clamp(volume, 0.0, 1.0) * 32767.0), rampStep_(peak_ / std::max(1.0, RampSeconds * sampleRate)) {}

void ToneSynth::dropFinished() {
  while (!notes_.empty() && notes_.front().end <= rendered_) notes_.pop_front();
}

void ToneSynth::queue(const Tone& tone) {
  dropFinished();
  if (notes_.empty()) {
    runStart_ = rendered_;
    runMusicTicks_ = 0;
  }
  const double hz = tone.divisor > 0 ? PitClockHz / tone.divisor : 0.0;
  Note n;
  n.phaseStep = (hz > 0 && hz < HighestShareOfRate * rate_) ? hz / rate_ : 0.0;
  const uint64_t soundTicks = runMusicTicks_ + tone.soundMusicTicks;
  const uint64_t endTicks = soundTicks + tone.silentMusicTicks;
  n.soundEnd = runStart_ + static_cast<uint64_t>(std::llround(static_cast<double>(soundTicks) * samplesPerMusicTick_));
  n.end = runStart_ + static_cast<uint64_t>(std::llround(static_cast<double>(endTicks) * samplesPerMusicTick_));
  runMusicTicks_ = endTicks;
  lastEnd_ = n.end;
  notes_.push_back(n);
}

void ToneSynth::render(int16_t* out, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    dropFinished();
    double target = 0;
    if (!notes_.empty()) {
      const Note& n = notes_.front();
      if (rendered_ < n.soundEnd && n.phaseStep > 0) {
        target = peak_;
        phaseStep_ = n.phaseStep;
      }
    }
    // The wave keeps running while it fades, so the fade is a soft decay.
    if (target > 0 || amplitude_ > 0) {
      phase_ += phaseStep_;
      if (phase_ >= 1.0) phase_ -= 1.0;
    }
    if (amplitude_ < target) {
      amplitude_ = std::min(target, amplitude_ + rampStep_);
    } else if (amplitude_ > target) {
      amplitude_ = std::max(target, amplitude_ - rampStep_);
    }
    const double v = phase_ < 0.5 ? amplitude_ : -amplitude_;
    out[k] = static_cast<int16_t>(std::lrint(v));
    ++rendered_;
  }
}

uint64_t ToneSynth::queuedMusicTicks(double secondsSinceRender) const {
  // Unheard right after a render: the buffer just rendered and the one the
  // device is playing; both drain at the sample rate until the next render
  // (and no further, should that render be late).
  const double playedSince = std::max(0.0, secondsSinceRender) * rate_;
  const double unheard = std::max(0.0, 2.0 * static_cast<double>(buffer_) - playedSince);
  const double heardUpTo = std::max(0.0, static_cast<double>(rendered_) - unheard);
  const double remaining = static_cast<double>(lastEnd_) - heardUpTo;
  if (remaining <= 0) return 0;
  return static_cast<uint64_t>(std::ceil(remaining / samplesPerMusicTick_));
}

}  // namespace mv
