#pragma once
// The screen as colour numbers: its size and the framebuffer type that the
// services draw into, the backends show and the image writers save.
#include <array>
#include <cstdint>

namespace mv {

inline constexpr int ScreenWidth = 640;
inline constexpr int ScreenHeight = 480;

// Colour numbers 0..15, row-major, pixel (column, row) at row * 640 + column.
using Framebuffer = std::array<uint8_t, ScreenWidth * ScreenHeight>;

}  // namespace mv
