// readNumberLine over arbitrary key sequences, as the recall dialog and the
// classic size dialog use it, on the headless backend.
//
// Input: byte 0 and 1 place the cursor (row, column) and byte 2 picks the
// prompt; then one key per byte, 0xFF followed by a byte is an extended key
// with that scan code, 0xFE is a modifier alone. Keys come 10 ms apart, so
// the buffer never overflows.
//
// Properties beyond "no crash": the number returned is the number rule
// applied to the text that the edits leave (characters appended up to 255,
// Backspace and left arrow remove one, ESC removes all, ENTER ends); a
// script without ENTER ends the run instead of hanging; the text cursor
// stays on the screen.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/support.h"
#include "services/keys.h"
#include "services/platform/headless/headless.h"
#include "services/services.h"

namespace {
const char* const Prompts[] = {
    "            recordnummer kiezen : ",
    "            choose record nr : ",
    "          Aantal pixels hor.  (100-640, default=320) -> ",
    "",
    "A prompt of more than eighty characters, which wraps onto the next row of the screen ... ->",
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mv;
  if (size < 3) return 0;
  HeadlessPlatform platform;
  platform.setSecondsPerPicture(0);
  Services svc(platform);

  const int row = 1 + data[0] % 30;
  const int column = 1 + data[1] % 80;
  const char* prompt = Prompts[data[2] % (sizeof Prompts / sizeof Prompts[0])];

  // The script, and the text the edits should leave.
  std::string model;
  bool entered = false;
  double t = 0.001;
  for (size_t k = 3; k < size; ++k) {
    const uint8_t b = data[k];
    std::string key;
    if (b == 0xFF && k + 1 < size) {
      key = keys::extended(data[++k]);
    } else if (b == 0xFE) {
      platform.modifierAt(t += 0.01);
      continue;
    } else {
      key = std::string(1, static_cast<char>(b));
    }
    platform.keyAt(t += 0.01, key);
    if (entered) continue;
    if (key == keys::Enter) {
      entered = true;
    } else if (key == keys::Backspace || key == keys::Left) {
      if (!model.empty()) model.pop_back();
    } else if (key == keys::Esc) {
      model.clear();
    } else if (key.size() == 1 && model.size() < 255) {
      model += key;
    }
  }

  Real value = 0;
  bool returned = false;
  fuzz::completes([&] {
    svc.screen.setGraphicsMode();
    svc.screen.setCursor(row, column);
    value = svc.keyboard.readNumberLine(prompt);
    returned = true;
  });
  fuzz::check(returned == entered,
              returned ? "readNumberLine returned without ENTER" : "readNumberLine did not return after ENTER");
  fuzz::check(svc.screen.cursorRow() >= 1 && svc.screen.cursorRow() <= 30 && svc.screen.cursorColumn() >= 1 &&
                  svc.screen.cursorColumn() <= 80,
              "the text cursor left the screen");
  if (returned) {
    const Real expected = Keyboard::parseNumber(model);
    const bool equal = value == expected || (std::isnan(value) && std::isnan(expected));
    fuzz::check(equal, "readNumberLine read a different number", model);
  }
  return 0;
}
