#pragma once
// The keyboard buffer, the key-down flag, waits in clock ticks and the
// numeric line input.
#include <array>
#include <cstddef>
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
  // Takes the window's waiting events (keys go into the buffer); the window
  // closing or the break combination ends the program here. Never waits.
  void takeEvents();

  // KeySink: called by the backend for every key that goes down.
  void keyPressed(const std::string& keyText) override;

  // Keys waiting in the buffer; the key-down flag.
  size_t waitingKeys() const noexcept { return count_; }
  bool keyDown() const noexcept { return keyDown_; }

  static constexpr size_t Capacity = 64;

  // The number rule of the line input: leading blanks, an optional sign,
  // digits, an optional fraction and exponent (E or D); the rest is ignored;
  // no digit at all gives 0.
  static Real parseNumber(std::string_view text);

 private:
  bool takeKey(std::string& keyText);
  std::string waitForAnyKey();
  void checkQuit();
  void returned(ServiceCall call);

  Services& services_;
  std::array<std::string, Capacity> buffer_;  // a ring of waiting key texts
  size_t head_ = 0;
  size_t count_ = 0;
  bool keyDown_ = false;
};

}  // namespace mv
