// Placeholder bodies so the library links while the screen, keyboard and
// sound services are being written. Replaced by their real sources.
#include "services/services.h"

namespace mv {
Screen::Screen(Services&) {}
void Screen::setGraphicsMode() {}
void Screen::setWorldWindow(float, float, float, float) {}
void Screen::setPoint(Real, Real, int16_t) {}
void Screen::clearScreen() {}
void Screen::setTextColour(int16_t) {}
void Screen::setCursor(std::optional<int>, std::optional<int>) {}
void Screen::writeText(std::string_view) {}
void Screen::endLine() {}
void Screen::writeNumber(long) {}
int Screen::cursorRow() const noexcept { return 1; }
int Screen::cursorColumn() const noexcept { return 1; }
int16_t Screen::textColour() const noexcept { return 15; }
const Framebuffer& Screen::framebuffer() const noexcept { static Framebuffer fb{}; return fb; }
Keyboard::Keyboard(Services&) {}
std::string Keyboard::pollKey() { return {}; }
void Keyboard::waitForKey(Real) {}
Real Keyboard::readNumberLine(std::string_view) { return 0; }
void Keyboard::keyPressed(const std::string&) {}
Sound::Sound(Services&) {}
void Sound::beep() {}
void Sound::playTune(std::string_view) {}
void Sound::drain() {}
Real Services::timeOfDay() { return 0; }
}  // namespace mv
