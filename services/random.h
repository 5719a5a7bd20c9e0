#pragma once
// The uniform random generator of the parameter draw: a 32-bit linear
// congruential state, seeded from a real as start-up seeds it from the time.
#include <cstdint>
#include <cstring>

#include "services/real.h"

namespace mv {

class Random {
 public:
  // The seed is rounded to a single; its bit pattern becomes the state.
  void seedRandom(Real x) noexcept {
    float f = static_cast<float>(x);
    std::memcpy(&state_, &f, sizeof state_);
  }

  // One draw in [0, 1) with 31 significant bits.
  Real nextRandom() noexcept {
    state_ = state_ * 134775813u + 1u;
    return static_cast<Real>(state_ >> 1) / 2147483648.0L;
  }

  uint32_t state() const noexcept { return state_; }
  void setState(uint32_t s) noexcept { state_ = s; }

 private:
  uint32_t state_ = 0;
};

}  // namespace mv
