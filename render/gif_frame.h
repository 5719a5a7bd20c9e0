#pragma once
// What one frame of an animated build-up stores, shared by both GIF writers
// so they store the same frames: the rectangle that changed since the frame
// before, the colour that stands for "unchanged" in it, and its rows.
#include <cstdint>
#include <vector>

#include "services/platform/platform.h"

namespace mv::render {

inline constexpr int NoTransparency = -1;

struct GifFrame {
  // The changed rectangle in screen pixels, inclusive.
  int left = 0, top = 0, right = 0, bottom = 0;
  // A colour the changed pixels do not use, written for the pixels of the
  // rectangle that stayed as they were; NoTransparency when every colour is
  // in use (or for the first frame).
  int transparent = NoTransparency;
  int width(int scale) const { return (right - left + 1) * scale; }
  int height(int scale) const { return (bottom - top + 1) * scale; }
};

// The frame that takes the screen from `before` to `now`. The first frame
// is the whole screen, since a viewer may start from transparent rather
// than black; a frame where nothing changed keeps one pixel as it is.
GifFrame gifFrame(const Framebuffer& now, const Framebuffer& before, bool first);

// Screen row y (top <= y <= bottom) of the frame, each pixel `scale` times
// wide, into `line` (resized to the frame's width).
void gifFrameRow(const GifFrame& frame, const Framebuffer& now, const Framebuffer& before, int y, int scale,
                 std::vector<uint8_t>& line);

}  // namespace mv::render
