#pragma once
// The 640 x 480, 16-colour graphics screen with its world window and point
// primitive, and the 30 x 80 text grid of 8 x 16 cells laid over it.
#include <cstdint>
#include <optional>
#include <string_view>

#include "services/numeric.h"
#include "services/platform/platform.h"

namespace mv {

class Services;

namespace place {
inline constexpr int SetGraphicsMode = 101;
inline constexpr int SetWorldWindow = 102;
inline constexpr int SetCursor = 103;
}  // namespace place

class Screen {
 public:
  explicit Screen(Services& services);

  // Graphics
  void setGraphicsMode();
  void setWorldWindow(float x1, float y1, float x2, float y2);
  void setPoint(Real x, Real y, int16_t colour);
  void clearScreen();

  // Text
  void setTextColour(int16_t colour);
  // Either may be left out; it then keeps its current value.
  void setCursor(std::optional<int> row, std::optional<int> column = std::nullopt);
  void writeText(std::string_view s);
  void endLine();
  void writeNumber(long v);

  int cursorRow() const noexcept;     // 1..30
  int cursorColumn() const noexcept;  // 1..80
  int16_t textColour() const noexcept;
  const Framebuffer& framebuffer() const noexcept;

  // (the implementation adds its private members below)
};

}  // namespace mv
