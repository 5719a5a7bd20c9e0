#pragma once
// A bare engine over its own numeric services, and point sinks that record
// what a renderer paints.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/engine.h"

namespace mv::test {

struct Bench {
  FaultState faults;
  Numeric num{faults};
  Random rng;
  Engine engine;
  explicit Bench(Extents extents = {}) : engine(num, rng, extents) {}
};

struct Point {
  long double x, y;
  int16_t colour;
  bool operator==(const Point&) const = default;
};

// Keeps every point in order.
struct RecordingSink {
  std::vector<Point> points;
  void setPoint(long double x, long double y, int16_t colour) { points.push_back({x, y, colour}); }
};

// The 640 x 480 screen of the current program: world (x, y) is the pixel at
// column x + 319, row 240 - y. Unpainted pixels hold -1.
struct PixelSink {
  std::array<int16_t, 640 * 480> pixels;
  long count = 0;
  bool outside = false;
  PixelSink() { pixels.fill(-1); }
  void setPoint(long double x, long double y, int16_t colour) {
    const long column = static_cast<long>(x) + 319;
    const long row = 240 - static_cast<long>(y);
    ++count;
    if (column < 0 || column >= 640 || row < 0 || row >= 480) {
      outside = true;
      return;
    }
    pixels[static_cast<size_t>(row * 640 + column)] = colour;
  }
  int16_t at(int column, int row) const { return pixels[static_cast<size_t>(row * 640 + column)]; }
};

}  // namespace mv::test
