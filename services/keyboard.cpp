// The keyboard buffer, the key-down flag, waits counted in clock ticks and
// the numeric line input.
#include "services/keyboard.h"

#include <cmath>
#include <cstdlib>

#include "services/keys.h"
#include "services/scan.h"
#include "services/services.h"

namespace mv {

namespace {
constexpr size_t MaxLineCharacters = 255;

// Tells the backend that a number is asked for, until the line input
// returns or the program ends inside it.
class NumberWanted {
 public:
  explicit NumberWanted(Platform& platform) : platform_(platform) { platform_.numberWanted(true); }
  ~NumberWanted() { platform_.numberWanted(false); }
  NumberWanted(const NumberWanted&) = delete;
  NumberWanted& operator=(const NumberWanted&) = delete;

 private:
  Platform& platform_;
};
}  // namespace

Keyboard::Keyboard(Services& services) : services_(services) {}

void Keyboard::keyPressed(const std::string& keyText) {
  keyDown_ = true;
  if (keyText.empty() || count_ == Capacity) return;  // a modifier alone, or a full buffer
  buffer_[(head_ + count_) % Capacity] = keyText;
  ++count_;
}

bool Keyboard::takeKey(std::string& keyText) {
  if (count_ == 0) return false;
  keyText = std::move(buffer_[head_]);
  buffer_[head_].clear();
  head_ = (head_ + 1) % Capacity;
  --count_;
  return true;
}

void Keyboard::checkQuit() {
  if (services_.platform.quitRequested()) throw ProgramExit{};
}

void Keyboard::returned(ServiceCall call) { services_.platform.serviceReturned(call); }

void Keyboard::takeEvents() {
  Platform& p = services_.platform;
  p.pumpEvents(*this);
  if (p.quitRequested() || p.breakRequested()) throw ProgramExit{};
}

std::string Keyboard::pollKey() {
  Platform& p = services_.platform;
  services_.screen.flushPoints();
  p.pumpEvents(*this);
  checkQuit();
  std::string key;
  if (!takeKey(key)) {
    p.keyWanted();
    checkQuit();
  }
  returned(ServiceCall::PollKey);
  return key;
}

void Keyboard::waitForKey(Real seconds) {
  if (!(seconds >= 0 && seconds <= 86400)) services_.fail(err::BadArgument, place::WaitForKey);
  const auto ticks = static_cast<long>(std::nearbyint(seconds * CountedClockTicksPerSecond));
  Platform& p = services_.platform;
  services_.screen.flushPoints();
  // Keys that went down before the call count as typed ahead, not as the
  // key that ends the wait.
  p.pumpEvents(*this);
  keyDown_ = false;
  if (ticks == 0) {
    while (!keyDown_) {
      p.keyWanted();
      checkQuit();
      p.sleepUntilInput(p.nowMusicTicks() + MusicTicksPerClockTick, *this);
    }
  } else {
    long counted = 0;
    while (!keyDown_) {
      checkQuit();
      const uint64_t nextTick = (p.nowMusicTicks() / MusicTicksPerClockTick + 1) * MusicTicksPerClockTick;
      p.sleepUntil(nextTick, *this);
      if (++counted == ticks) break;
    }
  }
  returned(ServiceCall::WaitForKey);
}

// Waits until the buffer holds a key and takes it. The break combination
// and the end of the run are noticed here.
std::string Keyboard::waitForAnyKey() {
  Platform& p = services_.platform;
  services_.screen.flushPoints();
  std::string key;
  for (;;) {
    p.pumpEvents(*this);
    if (p.breakRequested()) throw ProgramExit{};
    checkQuit();
    if (takeKey(key)) return key;
    p.keyWanted();
    checkQuit();
    p.sleepUntilInput(p.nowMusicTicks() + MusicTicksPerClockTick, *this);
  }
}

Real Keyboard::readNumberLine(std::string_view prompt) {
  Screen& screen = services_.screen;
  screen.writeText(prompt);
  const NumberWanted asking(services_.platform);
  std::string typed;
  auto removeLast = [&] {
    typed.pop_back();
    int row = screen.cursorRow();
    int column = screen.cursorColumn() - 1;
    if (column < 1) {
      column = Screen::TextColumns;
      row = row > 1 ? row - 1 : 1;
    }
    screen.setCursor(row, column);
    screen.blankCell(row, column);
  };
  for (;;) {
    const int row = screen.cursorRow();
    const int column = screen.cursorColumn();
    screen.invertCell(row, column);  // the block cursor
    std::string key = waitForAnyKey();
    screen.invertCell(row, column);
    if (key == keys::Enter) break;
    if (key == keys::Backspace || key == keys::Left) {
      if (!typed.empty()) removeLast();
    } else if (key == keys::Esc) {
      while (!typed.empty()) removeLast();
    } else if (key.size() == 1 && typed.size() < MaxLineCharacters) {
      typed += key;
      screen.writeText(key);
    }
  }
  screen.endLine();
  returned(ServiceCall::ReadNumberLine);
  return parseNumber(typed);
}

Real Keyboard::parseNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return scanNumber(text).value;
}

}  // namespace mv
