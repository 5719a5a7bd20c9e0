#pragma once
// The build-up of a picture as the user watches it: the points a renderer
// paints, in its order, and the frames an animation samples from them at a
// steady rate.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "services/numeric.h"
#include "services/platform/platform.h"

namespace mv::render {

// One painted point: (row * ScreenWidth + column) << 4 | colour number.
using PaintOrder = std::vector<uint32_t>;

// A point sink for Engine::renderInto that keeps every point in its order.
// World coordinates are those of the picture cycle's window: x from -319 at
// the left edge to 320, y from -239 at the bottom to 240 (so column x + 319,
// row 240 - y); points outside it are not on the screen and are left out.
struct PaintRecorder {
  PaintOrder& order;
  void setPoint(Real x, Real y, int16_t colour) {
    const long column = static_cast<long>(x) + 319;
    const long row = 240 - static_cast<long>(y);
    if (column < 0 || column >= ScreenWidth || row < 0 || row >= ScreenHeight) return;
    const auto pixel = static_cast<uint32_t>(row * ScreenWidth + column);
    order.push_back(pixel << 4 | static_cast<uint32_t>(colour & 15));
  }
};

// Points [from, to) of `order` painted onto `screen`.
void paint(Framebuffer& screen, const PaintOrder& order, size_t from, size_t to);

// How the build-up is sampled: `fps` frames a second over `buildSeconds`
// for one picture, and the finished picture shown `holdSeconds` longer.
struct FrameTiming {
  int fps = 25;
  double buildSeconds = 2;
  double holdSeconds = 3;
};

// Frames of one picture's build-up: fps x buildSeconds, at least 1.
int framesPerPicture(const FrameTiming& timing);

// How long frame k (0 .. frames - 1) of a picture stays, in hundredths of
// a second: the frames end at steady times, rounded to whole hundredths,
// and the last one adds the hold.
int frameDelay(const FrameTiming& timing, int k);

// Points painted by the end of frame k of `frames`: the share (k + 1) / frames
// of `total`, rounded down; the last frame has them all.
size_t pointsBy(size_t total, int frames, int k);

// The build-up of one picture painted over what `screen` shows, frame by
// frame as `timing` says, calling add(screen, delay) after each frame;
// stops at the first call that returns false. `screen` ends as the
// finished picture.
template <class AddFrame>
bool forEachBuildUpFrame(Framebuffer& screen, const PaintOrder& order, const FrameTiming& timing, AddFrame&& add) {
  const int frames = framesPerPicture(timing);
  size_t done = 0;
  for (int k = 0; k < frames; ++k) {
    const size_t next = pointsBy(order.size(), frames, k);
    paint(screen, order, done, next);
    done = next;
    if (!add(static_cast<const Framebuffer&>(screen), frameDelay(timing, k))) return false;
  }
  return true;
}

}  // namespace mv::render
