/*
 * Finds the rectangle of the screen a GIF frame has to store, then builds its rows one at a time.
 * gifFrameRow needs the GifFrame made from the same two screens, since its transparent colour is
 * known to be free only for those.
 */
#include "render/gif_frame.h"

#include <algorithm>
#include <array>

namespace mv::render {

GifFrame gifFrame(const Framebuffer& now, const Framebuffer& before, bool first) {
  int left = ScreenWidth, right = -1, top = ScreenHeight, bottom = -1;
  std::array<bool, 16> used{};
  for (int y = 0; y < ScreenHeight; ++y) {
    const size_t row = static_cast<size_t>(y) * ScreenWidth;
    for (int x = 0; x < ScreenWidth; ++x) {
      const uint8_t c = now[row + static_cast<size_t>(x)];
      if (!first && c == before[row + static_cast<size_t>(x)]) continue;
      used[c & 15u] = true;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  GifFrame frame;
  if (right >= 0) frame = GifFrame{left, top, right, bottom, NoTransparency};
  // A changed pixel in the transparent colour would be taken for unchanged, so only a colour
  // missing from `used` will do, the highest first. With nothing changed that is 15, and the
  // default one-pixel rectangle stands.
  if (!first) {
    for (int c = 15; c >= 0 && frame.transparent == NoTransparency; --c) {
      if (!used[static_cast<size_t>(c)]) frame.transparent = c;
    }
  }
  return frame;
}

void gifFrameRow(const GifFrame& frame, const Framebuffer& now, const Framebuffer& before, int y, int scale,
                 std::vector<uint8_t>& line) {
  line.resize(static_cast<size_t>(frame.width(scale)));
  const size_t row = static_cast<size_t>(y) * ScreenWidth;
  for (int x = frame.left; x <= frame.right; ++x) {
    const uint8_t c = now[row + static_cast<size_t>(x)] & 15u;
    const bool same = frame.transparent != NoTransparency && c == (before[row + static_cast<size_t>(x)] & 15u);
    // With left 10 and scale 3, x = 12 fills bytes 6 to 8.
    std::fill_n(line.begin() + (x - frame.left) * scale, scale, static_cast<uint8_t>(same ? frame.transparent : c));
  }
}

}  // namespace mv::render
