#pragma once
// The 640 x 480, 16-colour graphics screen with its world window and point
// primitive, and the 30 x 80 text grid of 8 x 16 cells laid over it.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pixels/palette.h"
#include "services/numeric.h"
#include "services/platform/platform.h"

namespace mv {

class Services;

namespace place {
inline constexpr int SetGraphicsMode = 101;
inline constexpr int SetWorldWindow = 102;
inline constexpr int SetCursor = 103;
inline constexpr int WriteNumber = 104;
}  // namespace place

class Screen {
 public:
  // Draws into the framebuffer of the services' platform.
  explicit Screen(Services& services);
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Graphics
  void setGraphicsMode();
  void setWorldWindow(float x1, float y1, float x2, float y2);
  void setPoint(Real x, Real y, int16_t colour);
  // The same for whole world coordinates, as the renderers set them: the
  // pixel of each whole coordinate of the window is worked out once, when
  // the window is set, so a point costs a table look-up.
  void setWholePoint(int x, int y, int16_t colour);
  void clearScreen();
  // The screen shows the picture of this record line from now on (until
  // the next clear); empty while a help page or a dialog is shown.
  void showsPicture(std::string_view recordLine);
  // The screen lists the record of this line (the recall dialog found it).
  void listsRecord(std::string_view recordLine);

  // Text
  void setTextColour(int16_t colour);
  // Either may be left out; it then keeps its current value.
  void setCursor(std::optional<int> row, std::optional<int> column = std::nullopt);
  void writeText(std::string_view s);
  void endLine();
  // writeText, then endLine.
  void writeLine(std::string_view s);
  void writeNumber(long v);

  int cursorRow() const noexcept;     // 1..30
  int cursorColumn() const noexcept;  // 1..80
  int16_t textColour() const noexcept;
  const Framebuffer& framebuffer() const noexcept;

  // Hands the points set since the last call to the platform, which shows
  // and paces them. The waits call it before they wait.
  void flushPoints();
  // Cell helpers of the line input: invert every pixel (colour XOR 15), or
  // set the whole cell to colour 0. Row 1..30, column 1..80.
  void invertCell(int row, int column);
  void blankCell(int row, int column);

  static constexpr int TextRows = 30;
  static constexpr int TextColumns = 80;

 private:
  // Points between two hand-overs to the platform.
  static constexpr uint32_t PointsPerHandOver = 1024;

  [[gnu::cold, gnu::noinline]] void pointsDone();
  void mapWholeCoordinates();
  void plot(int64_t px, int64_t py, int16_t colour);
  void writeCharacter(unsigned char code);
  void nextRow();
  void shown();
  void checkBreak();

  Services& services_;
  Framebuffer& fb_;  // the platform's
  bool windowOn_ = false;
  float xmin_ = 0, xmax_ = 0, ymin_ = 0, ymax_ = 0;
  float sx_ = 1, sy_ = 1;
  // Pixel column (row) of the whole world coordinates from wholeX_ (wholeY_)
  // on, -1 off the screen; empty when the window is off or too wide.
  std::vector<int16_t> columnOf_, rowOf_;
  int wholeX_ = 0, wholeY_ = 0;
  uint32_t pendingPoints_ = 0;
  int row_ = 1, column_ = 1;
  int16_t textColour_ = colour::BrightWhite;  // also the default point colour: the two always agree
};

// Kept in the header: the renderers call it once per point.
inline void Screen::setPoint(Real x, Real y, int16_t colour) {
  Real fx = x;
  Real fy = y;
  if (windowOn_) {
    fx = (x - xmin_) * sx_;
    fy = 479 - (y - ymin_) * sy_;
  }
  plot(roundHalfEven(fx), roundHalfEven(fy), colour);
}

inline void Screen::setWholePoint(int x, int y, int16_t colour) {
  if (!windowOn_) return plot(x, y, colour);
  const auto column = static_cast<size_t>(static_cast<unsigned>(x - wholeX_));
  const auto row = static_cast<size_t>(static_cast<unsigned>(y - wholeY_));
  if (column >= columnOf_.size() || row >= rowOf_.size()) return setPoint(x, y, colour);
  plot(columnOf_[column], rowOf_[row], colour);
}

inline void Screen::plot(int64_t px, int64_t py, int16_t colour) {
  // One unsigned test per axis is the clip: negative numbers wrap around.
  if (static_cast<uint64_t>(px) < static_cast<uint64_t>(ScreenWidth) &&
      static_cast<uint64_t>(py) < static_cast<uint64_t>(ScreenHeight)) {
    fb_[static_cast<size_t>(py) * ScreenWidth + static_cast<size_t>(px)] = static_cast<uint8_t>(colour & 15);
  }
  if (__builtin_expect(++pendingPoints_ >= PointsPerHandOver, 0)) pointsDone();
}

}  // namespace mv
