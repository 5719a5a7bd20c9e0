// The parts of the Services bundle that are not a service class of their own.
#include "services/services.h"

namespace mv {

namespace {
constexpr uint64_t ClockTicksPerDay = MusicTicksPerDay / MusicTicksPerClockTick;
// Seconds per clock tick, as the time of day counts them.
constexpr double SecondsPerClockTick = 1.0 / static_cast<double>(CountedClockTicksPerSecond);
}  // namespace

Real Services::timeOfDay() {
  const uint64_t ticks = (platform.nowMusicTicks() / MusicTicksPerClockTick) % ClockTicksPerDay;
  return static_cast<Real>(ticks) * SecondsPerClockTick;
}

}  // namespace mv
