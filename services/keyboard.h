#pragma once
// The keyboard buffer, the key-down flag, waits in clock ticks and the
// numeric line input.
#include <string>
#include <string_view>

#include "services/numeric.h"
#include "services/platform/platform.h"

namespace mv {

class Services;

namespace place {
inline constexpr int WaitForKey = 111;
}  // namespace place

class Keyboard : public KeySink {
 public:
  explicit Keyboard(Services& services);

  // The oldest waiting key text, or the empty text. Never waits.
  std::string pollKey();
  // Waits until a key goes down or `seconds` have passed (0: no limit).
  // Keys already waiting do not end it; the key that ends it stays queued.
  void waitForKey(Real seconds);
  // Prompted number entry with a block cursor; unreadable entries give 0.
  Real readNumberLine(std::string_view prompt);

  // KeySink: called by the backend for every key that goes down.
  void keyPressed(const std::string& keyText) override;

  // (the implementation adds its private members below)
};

}  // namespace mv
