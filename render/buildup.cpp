/*
 * Samples a recorded paint order into animation frames: both addBuildUp overloads lend the shared
 * frame loop a sink, and each frame paints only the points added since the frame before.
 */
#include "render/buildup.h"

#include <algorithm>
#include <cmath>

#include "render/gif.h"

namespace mv::render {

void paint(Framebuffer& screen, const PaintOrder& order, size_t from, size_t to) {
  to = std::min(to, order.size());
  for (size_t k = from; k < to; ++k) screen[order[k] >> 4] = static_cast<uint8_t>(order[k] & 15u);
}

int framesPerPicture(const FrameTiming& timing) {
  return std::max(1, static_cast<int>(std::lround(timing.fps * timing.buildSeconds)));
}

int frameDelay(const FrameTiming& timing, int k) {
  // Rounding the end times, not the delays, keeps errors from adding up: at 30 fps the ends 3, 7
  // and 10 give delays 3, 4 and 3.
  auto end = [&](int frame) { return std::lround(100.0 * frame / timing.fps); };
  long delay = end(k + 1) - end(k);
  if (k + 1 == framesPerPicture(timing)) delay += std::lround(100.0 * timing.holdSeconds);
  return static_cast<int>(std::clamp(delay, 0L, 65535L));
}

size_t pointsBy(size_t total, int frames, int k) {
  if (k + 1 >= frames) return total;
  // Multiplies in a wide type before dividing, since size_t can be 32 bits. Ten points in three
  // frames give 3, 6, then 10.
  return static_cast<size_t>(static_cast<unsigned long long>(total) * static_cast<unsigned>(k + 1) /
                             static_cast<unsigned>(frames));
}

bool addBuildUp(GifAnimation& gif, Framebuffer& screen, const PaintOrder& order, const FrameTiming& timing) {
  return forEachBuildUpFrame(screen, order, timing,
                             [&](const Framebuffer& frame, int delay) { return gif.addFrame(frame, delay); });
}

bool addBuildUp(GifFrames& frames, Framebuffer& screen, const PaintOrder& order, const FrameTiming& timing) {
  return forEachBuildUpFrame(screen, order, timing,
                             [&](const Framebuffer& frame, int delay) { return frames.addFrame(frame, delay); });
}

}  // namespace mv::render
