#pragma once
// What every backend does with the screen's colour numbers on its way out:
// the 16 colours as the pixels of its system, the one rule for placing the
// 640 x 480 picture in a window of any size, and the code page 437 code of
// a typed character.
#include <array>
#include <cstdint>

#include "pixels/palette.h"
#include "services/platform/platform.h"

namespace mv {

// The 16 colours as 32-bit pixels: 8-bit channels at the given bit shifts,
// `alpha` added. 0xAARRGGBB is pixelTable(16, 8, 0, 0xFF000000).
constexpr std::array<uint32_t, 16> pixelTable(int redShift, int greenShift, int blueShift, uint32_t alpha) {
  std::array<uint32_t, 16> t{};
  for (size_t i = 0; i < 16; ++i) {
    const Rgb& c = Palette[i];
    t[i] = alpha | (uint32_t{c.r} << redShift) | (uint32_t{c.g} << greenShift) | (uint32_t{c.b} << blueShift);
  }
  return t;
}

// A colour's channels as 16-bit intensities (0xAA -> 0xAAAA), as colour
// allocators of window systems take them.
struct Rgb16 {
  uint16_t r = 0, g = 0, b = 0;
};
constexpr Rgb16 wideRgb(int colour) {
  const Rgb& c = Palette[static_cast<size_t>(colour & 15)];
  return {static_cast<uint16_t>(c.r * 257), static_cast<uint16_t>(c.g * 257), static_cast<uint16_t>(c.b * 257)};
}

// Where the 640 x 480 picture goes in a window (or screen) of this size:
// enlarged by the largest whole factor that fits, or, in a window smaller
// than 640 x 480, made smaller to fit with its 4:3 shape; centred, on black.
struct PictureArea {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PictureArea&) const = default;
};
PictureArea pictureArea(int width, int height);

// The enlargement a window opens at on a desktop area of this size (the
// window program's, and the screensaver's preview): the largest whole one
// that fits, at least 1.
int openingScale(int areaWidth, int areaHeight);

// The code page 437 code of a character given as a Unicode code point;
// 0 when code page 437 has none.
unsigned char cp437FromCodePoint(uint32_t codePoint);

}  // namespace mv
