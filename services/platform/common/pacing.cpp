/*
 * Reads the local time of day once, as seconds with a fraction.
 */
#include "services/platform/common/pacing.h"

#include <ctime>

namespace mv {

double secondsSinceMidnight() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const double fraction = std::chrono::duration<double>(now - std::chrono::system_clock::from_time_t(t)).count();
  // to_time_t may round up, which makes the fraction negative; the clamp absorbs that.
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + std::clamp(fraction, 0.0, 0.999);
}

}  // namespace mv
