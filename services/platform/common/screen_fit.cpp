/*
 * Integer arithmetic that places the picture in a window, and a reverse lookup in the font's
 * Unicode table for typed characters.
 */
#include "services/platform/common/screen_fit.h"

#include <algorithm>

#include "services/font.h"

namespace mv {

PictureArea pictureArea(int width, int height) {
  PictureArea a;
  const int factor = std::min(width / ScreenWidth, height / ScreenHeight);
  if (factor >= 1) {
    a.width = ScreenWidth * factor;
    a.height = ScreenHeight * factor;
  } else if (width * ScreenHeight <= height * ScreenWidth) {
    // Here the width is the tighter limit: a 320 x 480 window gives a 320 x 240 picture at y =
    // 120.
    a.width = std::max(1, width);
    a.height = std::max(1, width * ScreenHeight / ScreenWidth);
  } else {
    a.height = std::max(1, height);
    a.width = std::max(1, height * ScreenWidth / ScreenHeight);
  }
  a.x = (width - a.width) / 2;
  a.y = (height - a.height) / 2;
  return a;
}

int openingScale(int areaWidth, int areaHeight) {
  return std::max(1, std::min(areaWidth / ScreenWidth, areaHeight / ScreenHeight));
}

unsigned char cp437FromCodePoint(uint32_t codePoint) {
  if (codePoint >= 0x20 && codePoint < 0x7F) return static_cast<unsigned char>(codePoint);
  // Only the upper half is searched, and the lowest matching code wins.
  for (size_t code = 0x80; code < 0x100; ++code) {
    if (font::unicode[code] == codePoint) return static_cast<unsigned char>(code);
  }
  return 0;
}

}  // namespace mv
