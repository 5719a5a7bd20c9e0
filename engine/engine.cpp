// Set-up, the parameter draw, the colour list and the screen renderers.
#include "engine/engine.h"

#include <cmath>
#include <new>

namespace mv {

namespace {

// Nearest whole number, halves to even, of an extent expression.
int roundExtent(Real v) { return static_cast<int>(std::nearbyint(v)); }

// The extents must leave a grid whose indices fit the 16-bit cell counters.
Extents checkedExtents(Extents e) {
  auto ok = [](float v) { return std::isfinite(v) && v >= 1 && v <= 16384; };
  if (!ok(e.hPix) || !ok(e.vPix)) throw ErrorReport{err::BadArgument, place::EngineSetup};
  return e;
}

}  // namespace

Engine::Engine(Numeric& num, Random& rng, Extents extents) try
    : grid_(roundExtent(checkedExtents(extents).hPix), roundExtent(extents.vPix)), num_(num), cellNum_(num.faults()),
      rng_(rng), extents_(extents) {
  const Real h = extents_.hPix;
  const Real v = extents_.vPix;
  maxColumn_ = roundExtent(h);
  maxRow_ = roundExtent(v);
  lastColumn_ = roundExtent(h - 1);
  lastRow_ = roundExtent(v - 1);

  // Mirrored source columns and rows; with fractional extents a position
  // just beyond the quarter would mirror to -1, so the index is kept in
  // the grid.
  auto inside = [](int index, int max) { return static_cast<int16_t>(index < 0 ? 0 : (index > max ? max : index)); };
  mirrorColumn_.resize(static_cast<size_t>(maxColumn_) + 1);
  for (int k = 0; k <= maxColumn_; ++k)
    mirrorColumn_[static_cast<size_t>(k)] = inside(roundExtent(h - 1 - k), maxColumn_);
  mirrorRow_.resize(static_cast<size_t>(maxRow_) + 1);
  for (int m = 0; m <= maxRow_; ++m) mirrorRow_[static_cast<size_t>(m)] = inside(roundExtent(v - 1 - m), maxRow_);
  diagonalRow_.resize(static_cast<size_t>(lastColumn_ < 0 ? 0 : lastColumn_) + 1);
  for (int n = 0; n <= lastColumn_; ++n) diagonalRow_[static_cast<size_t>(n)] = inside(roundExtent(v * n / h), maxRow_);
} catch (const std::bad_alloc&) {
  throw ErrorReport{err::OutOfMemory, place::EngineSetup};
}

const Extents& Engine::extents() const noexcept { return extents_; }

void Engine::setCheckEachCell(bool on) noexcept { checkEachCell_ = on; }

// ---- parameter draw -----------------------------------------------------
//
// The random numbers are taken in a fixed order; a field whose keep flag is
// set takes none. Comparisons use the single constants 0.5, 0.6 and 0.95.
void Engine::parameterDraw() {
  Numeric& n = num_;
  auto rand = [this] { return rng_.nextRandom(); };

  const float pi = n.toSingle(4 * n.atan(1));

  draw_.dir = rand() < Real(0.5f) ? 1 : -1;

  do {
    params_.kl = n.roundToInt16(16 * rand());
  } while (params_.kl < 2 || params_.kl > 15);

  if (draw_.keepFig == 0) {
    const int16_t r = n.roundToInt16(100 * rand());
    if (r < 30) {
      params_.fig = 1;
    } else if (r < 74) {
      params_.fig = 2;
    } else if (r < 82) {
      params_.fig = 3;
    } else {
      params_.fig = 4;
    }
  }
  if (draw_.keepFig2 == 0) params_.fig2 = n.roundToInt16(120 * rand());
  if (draw_.keepFr == 0) params_.fr = n.roundToInt16(99 * rand());
  if (draw_.keepImdl == 0) params_.imdl = n.roundToInt16(99 * rand());

  params_.irev = rand() >= Real(0.6f) ? 1 : 0;
  params_.isw = rand() >= Real(0.5f) ? 1 : 0;
  draw_.rend = n.toSingle(n.floor(6 * rand()) + 1);
  draw_.pictureMode = rand() > Real(0.95f) ? 2 : 1;

  {
    const Real first = rand();
    const Real second = rand();
    params_.b = n.toSingle(first * second + Real(0.05f));
  }
  {
    const Real first = rand();
    const Real second = rand();
    params_.c = n.toSingle(first * second + Real(0.05f));
  }
  params_.bet = n.toSingle(Real(pi) * (Real(1) / 36 + rand() / 9));
  params_.ro = n.toSingle(90 * rand() + 5);
}

// ---- colour list ----------------------------------------------------------

void Engine::randomColourList() {
  // 15.99999 is a double constant, slightly below 16.
  auto drawColour = [this] { return num_.roundToInt16(num_.floor(Real(15.99999) * rng_.nextRandom())); };
  colours_.entry[0] = drawColour();
  for (size_t n = 1; n < colours_.entry.size(); ++n) {
    int16_t q = drawColour();
    for (size_t k = 0; k < n;) {
      if (q == colours_.entry[k]) {
        q = drawColour();
        k = 0;
      } else {
        ++k;
      }
    }
    colours_.entry[n] = q;
  }
}

void Engine::blankColourList() { colours_.entry.fill(0); }

void Engine::drawParameterSet() {
  parameterDraw();
  if (draw_.pictureMode == 1) {
    randomColourList();
  } else if (draw_.pictureMode == 2) {
    blankColourList();
  }
}

void Engine::colourVariation() {
  params_.kl = num_.roundToInt16(num_.min(16, 14 * rng_.nextRandom() + 2));
  randomColourList();
}

// ---- renderer choice -------------------------------------------------------

int Engine::rendererNumber() const noexcept {
  const float r = draw_.rend;
  if (!(r >= 0.5f && r <= 6.5f)) return 0;
  return static_cast<int>(std::nearbyint(r));
}

}  // namespace mv
