#pragma once
// Images of colour numbers 0..15: enlargement for printing, the reduced
// copies of a contact sheet with their labels, and PNG output.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/platform/platform.h"

namespace mv::render {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // row by row from the top

  Image() = default;
  Image(int w, int h, uint8_t colour = 0)
      : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), colour) {}
  uint8_t& at(int x, int y) {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
  uint8_t at(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// Every pixel becomes a scale x scale block (nearest neighbour).
Image enlarged(const uint8_t* pixels, int width, int height, int scale);

// The image enlarged by `scale` as the bytes of an indexed PNG, with the
// record line in its text chunk when one is given; empty when it cannot be
// encoded.
std::vector<uint8_t> encodeImage(const uint8_t* pixels, int width, int height, int scale, std::string_view record = {});

// Writes the image enlarged by `scale` as an indexed PNG with the screen's
// palette, with the record line in its text chunk when one is given. The
// file appears whole or not at all: an existing one stays as it was when the
// new one cannot be written. False then, with `error` (errno) set.
bool writeImage(const std::string& path, const uint8_t* pixels, int width, int height, int scale,
                std::string_view record = {}, int* error = nullptr);

// A wallpaper of width x height filled with the picture: tiles of the
// 640 x 480 picture enlarged `scale` times (0: the largest scale at which a
// whole tile fits both ways, at least 1), the centre tile in the middle,
// each tile mirrored against its neighbours so the design runs on across
// every tile edge.
Image wallpaperImage(const Framebuffer& picture, int width, int height, int scale = 0);
int wallpaperScale(int width, int height);

// The contact sheet: every picture reduced to a quarter of its size in
// each direction, in rows of up to SheetColumns, its label centred below it
// in the 8 x 16 font of the screen, bright white on black.
namespace sheet {
inline constexpr int Reduction = 4;
inline constexpr int ThumbWidth = ScreenWidth / Reduction;    // 160
inline constexpr int ThumbHeight = ScreenHeight / Reduction;  // 120
inline constexpr int Margin = 8;
inline constexpr int LabelHeight = 16;
inline constexpr int Columns = 8;
inline constexpr int CellWidth = ThumbWidth + Margin;
inline constexpr int CellHeight = ThumbHeight + LabelHeight + Margin;
inline constexpr uint8_t LabelColour = 15;
}  // namespace sheet

// A picture reduced for the sheet. Each half samples from its own outer
// edge inwards, so the reduced picture keeps both mirror axes exactly.
Image thumbnail(const Framebuffer& picture);

struct SheetEntry {
  const Image* picture;  // a thumbnail
  std::string label;
};
Image contactSheet(const std::vector<SheetEntry>& entries);

// Text in the 8 x 16 glyphs of code page 437, set pixels in `colour`,
// the others left as they are; clipped at the image edges.
void drawText(Image& image, int x, int y, std::string_view text, uint8_t colour);

}  // namespace mv::render
