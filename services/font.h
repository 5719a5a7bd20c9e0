#pragma once
// The 8 x 16 glyphs of the 256 codes of code page 437, taken from GNU Unifont
// at build time (tools/fontgen.cpp). Row 0 is the top of the cell; in each
// row byte the most significant bit is the leftmost pixel.
#include <array>
#include <cstdint>

namespace mv::font {

inline constexpr int GlyphWidth = 8;
inline constexpr int GlyphHeight = 16;

using Glyph = std::array<uint8_t, GlyphHeight>;

extern const std::array<Glyph, 256> glyphs;

// The Unicode character each code stands for (0x01-0x1F and 0x7F are the
// graphic symbols the PC shows for them).
extern const std::array<uint16_t, 256> unicode;

}  // namespace mv::font
