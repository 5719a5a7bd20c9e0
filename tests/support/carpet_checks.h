#pragma once
// Properties of a finished carpet on the screen, for the program's own
// framebuffer (headless) and for a screenshot of its window alike: any
// image with width, height and at(x, y) giving a colour number.
#include <gtest/gtest.h>

#include <cstddef>

#include "services/platform/platform.h"

namespace mv::testing {

// A framebuffer read as such an image.
struct ScreenImage {
  const Framebuffer& fb;
  int width = ScreenWidth;
  int height = ScreenHeight;
  int at(int x, int y) const { return fb[static_cast<size_t>(y) * ScreenWidth + static_cast<size_t>(x)]; }
};

// Mirror-symmetric about the centre lines of a w x h area at (x0, y0):
// column x0 + k matches x0 + w - 1 - k, row y0 + m matches y0 + h - 1 - m.
template <class Image>
::testing::AssertionResult symmetric(const Image& img, int x0, int y0, int w, int h) {
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      const int c = img.at(x, y);
      if (c != img.at(2 * x0 + w - 1 - x, y)) {
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") differs from its mirror image "
                                             << "about the vertical centre line";
      }
      if (c != img.at(x, 2 * y0 + h - 1 - y)) {
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") differs from its mirror image "
                                             << "about the horizontal centre line";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Colour other than black on each edge of the area: the picture reaches
// all four sides. (Finished carpets with a wholly black edge row or column
// are rare; the tests take the next picture then.)
template <class Image>
bool reachesEdges(const Image& img, int x0, int y0, int w, int h) {
  bool top = false, bottom = false, left = false, right = false;
  for (int x = x0; x < x0 + w; ++x) {
    top = top || img.at(x, y0) > 0;
    bottom = bottom || img.at(x, y0 + h - 1) > 0;
  }
  for (int y = y0; y < y0 + h; ++y) {
    left = left || img.at(x0, y) > 0;
    right = right || img.at(x0 + w - 1, y) > 0;
  }
  return top && bottom && left && right;
}

// Black everywhere outside the area.
template <class Image>
::testing::AssertionResult blackOutside(const Image& img, int x0, int y0, int w, int h) {
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      const bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
      if (!inside && img.at(x, y) != 0) {
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") outside the painted area is "
                                             << "colour " << img.at(x, y);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace mv::testing
