#pragma once
// The fixed 16-colour palette of the screen: colour number -> RGB.
#include <array>
#include <cstddef>
#include <cstdint>

namespace mv {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

inline constexpr std::array<Rgb, 16> Palette = {{
    {0x00, 0x00, 0x00},  //  0 black
    {0x00, 0x00, 0xAA},  //  1 blue
    {0x00, 0xAA, 0x00},  //  2 green
    {0x00, 0xAA, 0xAA},  //  3 cyan
    {0xAA, 0x00, 0x00},  //  4 red
    {0xAA, 0x00, 0xAA},  //  5 magenta
    {0xAA, 0x55, 0x00},  //  6 brown
    {0xAA, 0xAA, 0xAA},  //  7 light grey
    {0x55, 0x55, 0x55},  //  8 dark grey
    {0x55, 0x55, 0xFF},  //  9 light blue
    {0x55, 0xFF, 0x55},  // 10 light green
    {0x55, 0xFF, 0xFF},  // 11 light cyan
    {0xFF, 0x55, 0x55},  // 12 light red
    {0xFF, 0x55, 0xFF},  // 13 light magenta
    {0xFF, 0xFF, 0x55},  // 14 yellow
    {0xFF, 0xFF, 0xFF},  // 15 bright white
}};

// The colour numbers by name, for the texts the program writes.
namespace colour {
inline constexpr int16_t Black = 0;
inline constexpr int16_t Blue = 1;
inline constexpr int16_t Green = 2;
inline constexpr int16_t Cyan = 3;
inline constexpr int16_t Red = 4;
inline constexpr int16_t Magenta = 5;
inline constexpr int16_t Brown = 6;
inline constexpr int16_t LightGrey = 7;
inline constexpr int16_t DarkGrey = 8;
inline constexpr int16_t LightBlue = 9;
inline constexpr int16_t LightGreen = 10;
inline constexpr int16_t LightCyan = 11;
inline constexpr int16_t LightRed = 12;
inline constexpr int16_t LightMagenta = 13;
inline constexpr int16_t Yellow = 14;
inline constexpr int16_t BrightWhite = 15;
}  // namespace colour

// 0x00RRGGBB, for pixel formats that take a packed colour.
inline constexpr uint32_t packedRgb(int colour) {
  const Rgb& c = Palette[static_cast<std::size_t>(colour & 15)];
  return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | uint32_t{c.b};
}

}  // namespace mv
