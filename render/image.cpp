/*
 * Makes images of one byte per pixel from finished pictures and writes them as PNG. A single
 * picture goes through encodeImage, which enlarges it if asked, and writeImage puts the bytes in a
 * file. Wallpapers and thumbnails are both built by mapping each output position back to a picture
 * pixel. A contact sheet copies ready-made thumbnails into a grid and letters their labels with
 * drawText.
 */
#include "render/image.h"

#include <algorithm>
#include <cerrno>

#include "image/png_writer.h"
#include "services/font.h"
#include "services/staged_file.h"

namespace mv::render {

Image enlarged(const uint8_t* pixels, int width, int height, int scale) {
  Image out(width * scale, height * scale);
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
    uint8_t* row = &out.at(0, y * scale);
    for (int x = 0; x < width; ++x)
      std::fill_n(row + static_cast<size_t>(x) * static_cast<size_t>(scale), scale, src[x]);
    // The first output row is already widened, so the other scale - 1 rows are plain copies of it.
    for (int copy = 1; copy < scale; ++copy) std::copy_n(row, out.width, &out.at(0, y * scale + copy));
  }
  return out;
}

std::vector<uint8_t> encodeImage(const uint8_t* pixels, int width, int height, int scale, std::string_view record) {
  if (scale <= 1) return encodePng(pixels, width, height, record);
  const Image big = enlarged(pixels, width, height, scale);
  return encodePng(big.pixels.data(), big.width, big.height, record);
}

bool writeImage(const std::string& path, const uint8_t* pixels, int width, int height, int scale,
                std::string_view record, int* error) {
  const std::vector<uint8_t> bytes = encodeImage(pixels, width, height, scale, record);
  // Reported when encoding gives no bytes, because writeFileWhole is then not called and sets no
  // error of its own.
  int failure = ENOMEM;
  const bool ok = !bytes.empty() && writeFileWhole(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()},
                                                   Placing::Replace, failure);
  if (error != nullptr) *error = ok ? 0 : failure;
  return ok;
}

// The largest whole scale at which one tile fits both ways; a wallpaper smaller than the screen
// still gets 1 and shows a cropped tile.
int wallpaperScale(int width, int height) { return std::max(1, std::min(width / ScreenWidth, height / ScreenHeight)); }

Image wallpaperImage(const Framebuffer& picture, int width, int height, int scale) {
  if (scale <= 0) scale = wallpaperScale(width, height);
  const int tileWidth = ScreenWidth * scale;
  const int tileHeight = ScreenHeight * scale;
  // Where a wallpaper position falls in the picture: tiles counted from
  // the centre one, every other tile turned over.
  auto source = [scale](int at, int origin, int tile) {
    const int u = at - origin;
    // Rounds down for negative u too, where plain division would round towards zero and make tile
    // 0 twice as wide. With tile 10, u = -1 gives n = -1 and within = 9, which the turning makes
    // 0: the neighbour starts with the same edge pixel, so the tiles meet without a seam.
    const int n = u >= 0 ? u / tile : -((-u + tile - 1) / tile);
    int within = u - n * tile;
    if (n % 2 != 0) within = tile - 1 - within;
    return within / scale;
  };
  const int left = (width - tileWidth) / 2;
  const int top = (height - tileHeight) / 2;
  // The column mapping is the same for every row, so it is worked out once.
  std::vector<int> columns(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) columns[static_cast<size_t>(x)] = source(x, left, tileWidth);
  Image out(width, height);
  for (int y = 0; y < height; ++y) {
    const size_t row = static_cast<size_t>(source(y, top, tileHeight)) * ScreenWidth;
    uint8_t* line = &out.at(0, y);
    for (int x = 0; x < width; ++x) line[x] = picture[row + static_cast<size_t>(columns[static_cast<size_t>(x)])];
  }
  return out;
}

Image thumbnail(const Framebuffer& picture) {
  using namespace sheet;
  // Output column u of the left half samples column Reduction * u; of the
  // right half, its mirror image.
  auto source = [](int u, int size, int full) {
    // Counting the right half from the far edge makes both outermost pixels part of the thumbnail:
    // u = size - 1 gives full - 1. A mirror-symmetric picture therefore stays symmetric when
    // reduced.
    return u < size / 2 ? Reduction * u : full - 1 - Reduction * (size - 1 - u);
  };
  Image out(ThumbWidth, ThumbHeight);
  for (int v = 0; v < ThumbHeight; ++v) {
    const int row = source(v, ThumbHeight, ScreenHeight);
    for (int u = 0; u < ThumbWidth; ++u) {
      out.at(u, v) =
          picture[static_cast<size_t>(row) * ScreenWidth + static_cast<size_t>(source(u, ThumbWidth, ScreenWidth))];
    }
  }
  return out;
}

void drawText(Image& image, int x, int y, std::string_view text, uint8_t colour) {
  for (size_t k = 0; k < text.size(); ++k) {
    // The cast keeps character codes above 127 from becoming negative indices where char is
    // signed.
    const font::Glyph& glyph = font::glyphs[static_cast<unsigned char>(text[k])];
    const int left = x + static_cast<int>(k) * font::GlyphWidth;
    for (int gy = 0; gy < font::GlyphHeight; ++gy) {
      const int py = y + gy;
      if (py < 0 || py >= image.height) continue;
      for (int gx = 0; gx < font::GlyphWidth; ++gx) {
        const int px = left + gx;
        if (px < 0 || px >= image.width) continue;
        // The high bit is the leftmost pixel. Clear bits leave the image as it was, so text has no
        // background of its own.
        if (glyph[static_cast<size_t>(gy)] & (0x80u >> gx)) image.at(px, py) = colour;
      }
    }
  }
}

Image contactSheet(const std::vector<SheetEntry>& entries) {
  using namespace sheet;
  const int count = static_cast<int>(entries.size());
  // At least one column, so an empty list does not divide by zero below and gives a blank sheet of
  // one cell.
  const int columns = std::clamp(count, 1, Columns);
  const int rows = std::max(1, (count + columns - 1) / columns);
  Image out(Margin + columns * CellWidth, Margin + rows * CellHeight);
  const int maxChars = ThumbWidth / font::GlyphWidth;
  for (int n = 0; n < count; ++n) {
    const int left = Margin + (n % columns) * CellWidth;
    const int top = Margin + (n / columns) * CellHeight;
    // Each entry's picture pointer must be valid here, as it is followed without a check.
    const Image& picture = *entries[static_cast<size_t>(n)].picture;
    for (int v = 0; v < picture.height && v < ThumbHeight; ++v) {
      for (int u = 0; u < picture.width && u < ThumbWidth; ++u) out.at(left + u, top + v) = picture.at(u, v);
    }
    std::string label = entries[static_cast<size_t>(n)].label;
    // Cut to what fits across the thumbnail, which also keeps the centring offset below from going
    // negative.
    if (static_cast<int>(label.size()) > maxChars) label.resize(static_cast<size_t>(maxChars));
    const int textWidth = static_cast<int>(label.size()) * font::GlyphWidth;
    drawText(out, left + (ThumbWidth - textWidth) / 2, top + ThumbHeight, label, LabelColour);
  }
  return out;
}

}  // namespace mv::render
