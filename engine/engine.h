#pragma once
// The pattern engine: parameter draw, colour list, the cell routine with its
// four field families, modulus step and epilogue, the grid pass and the six
// symmetric renderers. It works on its state through the numeric services
// and paints into any point sink (the screen, a test's recorder); it knows
// nothing of the screen's device or of any platform.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/state.h"
#include "services/errors.h"
#include "services/numeric.h"
#include "services/random.h"

namespace mv {

namespace place {
inline constexpr int EngineSetup = 501;  // extents out of range, grid allocation
inline constexpr int CellIndex = 502;    // a cell outside the ValueGrid
}  // namespace place

enum class PassResult {
  Drawable,  // at least one raw value was not 0
  Empty,     // every raw value was 0 (always so for a blank picture)
  Faulted,   // a numeric fault or error arose, or the record cannot be computed
};

// The field families: fig 1..FamilyCount; within family fig the selector
// fig2 picks one of fig2Variants(fig) value formulas and fr one of
// frVariants(fig) geometries (0: the family has none, or fig names no family).
inline constexpr int16_t FamilyCount = 4;
int16_t fig2Variants(int16_t fig) noexcept;
int16_t frVariants(int16_t fig) noexcept;

class Engine {
 public:
  Engine(Numeric& num, Random& rng, Extents extents = {});

  // The state the routines below work on: the picture's parameters, colour
  // list and draw, which the shell and the tools set and read, the per-cell
  // quantities and the grid of cell values.
  ParameterSet& params() noexcept { return params_; }
  const ParameterSet& params() const noexcept { return params_; }
  ColourList& colours() noexcept { return colours_; }
  const ColourList& colours() const noexcept { return colours_; }
  DrawState& draw() noexcept { return draw_; }
  const DrawState& draw() const noexcept { return draw_; }
  CellState& cell() noexcept { return cell_; }
  const CellState& cell() const noexcept { return cell_; }
  ValueGrid& grid() noexcept { return grid_; }
  const ValueGrid& grid() const noexcept { return grid_; }

  // The cell being computed: the one the cell routine computes next, the
  // last one of a pass.
  int16_t i() const noexcept { return i_; }
  int16_t j() const noexcept { return j_; }
  void setCellIndex(int16_t i, int16_t j) noexcept {
    i_ = i;
    j_ = j;
  }
  // The smallest and largest raw value of the pass.
  int16_t lo() const noexcept { return lo_; }
  int16_t hi() const noexcept { return hi_; }

  const Extents& extents() const noexcept;
  // When set, the pending fault is tested before every cell and stops the pass.
  void setCheckEachCell(bool on) noexcept;

  void parameterDraw();
  // A fresh picture's parameters: the parameter draw, then the colour list
  // of the picture mode it chose (random for mode 1, blank for mode 2).
  void drawParameterSet();
  void randomColourList();
  void blankColourList();
  void colourVariation();

  void cellRoutine();  // one cell (i, j) in picture mode 1

  // All cells, column by column, in the current picture mode; updates lo()
  // and hi().
  // A pass that faults leaves its fault pending for the caller to inspect
  // and clear; a kl below 1 is Faulted without computing anything.
  // An immediate numeric error (square root of a negative number, remainder
  // by 0, ...) stops the pass: its number becomes the pending fault and the
  // error itself is kept in passError().
  PassResult gridPass();

  // The immediate error that stopped the last grid pass (number 0: none).
  const ErrorReport& passError() const noexcept { return passError_; }
  // lo = hi = 0, as the picture cycle does after every shown picture.
  void resetRange() noexcept { lo_ = hi_ = 0; }

  // round(rend) when it names one of the six renderers, else 0.
  int rendererNumber() const noexcept;

  // Renderer n (1..6; anything else paints nothing) into any point sink
  // with setPoint(Real x, Real y, int16_t colour), in world coordinates.
  template <class Sink>
  void renderInto(int n, Sink& sink) const;

  // Colour of a cell value: entry v for a value of 0 or more; a negative
  // value (a remainder by kl keeps the sign of the raw value) takes entry
  // v + kl, that of the value kl above it. A picture so shows only entries
  // 0..kl - 1, which its record holds, and a recalled record gives the saved
  // picture again whatever the list held before. Equal values get equal
  // colours; the index stays within 0..15 whatever a hand-edited kl does.
  int16_t colourOf(int16_t v) const noexcept {
    const int index = v < 0 && params_.kl > 0 ? v + params_.kl : v;
    return colours_.entry[static_cast<unsigned>(index) & 15u];
  }

  // Colour every renderer paints at quarter position (k, m), 0 <= k <=
  // round(hPix - 1), 0 <= m <= round(vPix - 1): that of cell (k, m), or of
  // its mirror in both directions when irev is 1.
  int16_t quarterColour(int k, int m) const noexcept {
    const bool turned = params_.irev == 1;
    const int column = turned ? mirrorColumn_[static_cast<size_t>(k)] : k;
    const int row = turned ? mirrorRow_[static_cast<size_t>(m)] : m;
    return colourOf(grid_.at(column, row));
  }

 private:
  friend struct CellKernel;

  int16_t storeColumn(int column);
  // The cells of gridPass in picture mode 1 or 2; false when the pending
  // fault stopped it (setCheckEachCell).
  [[gnu::noinline]] bool passCells();

  // A term of the cell formulas worked out ahead of its cells (cells.cpp);
  // one that raised a fault is not clean and is computed again in its cell.
  struct CellTerm {
    CellReal value{};
    bool clean = false;
  };

  ParameterSet params_;
  ColourList colours_;
  DrawState draw_;
  CellState cell_;
  ValueGrid grid_;
  int16_t i_ = 0, j_ = 0;
  int16_t lo_ = 0, hi_ = 0;

  Numeric& num_;
  CellNumeric cellNum_;  // the same rules on the real of the cell formulas
  Random& rng_;
  Extents extents_;
  bool checkEachCell_ = false;
  int16_t x_ = 0;  // store column of the cell being computed
  ErrorReport passError_{};
  // Grid bounds (round(hPix), round(vPix)) and the last shown column and
  // row of the quarter (round(hPix - 1), round(vPix - 1)).
  int maxColumn_ = 320, maxRow_ = 240, lastColumn_ = 319, lastRow_ = 239;
  // round((hPix - 1) - k) and round((vPix - 1) - m), kept inside the grid;
  // the row of the diagonal renderers round(vPix * n / hPix).
  std::vector<int16_t> mirrorColumn_, mirrorRow_, diagonalRow_;
  // The grid pass's terms by row, of the current column, by i + j and of
  // the whole pass.
  std::array<std::vector<CellTerm>, 8> rowTerms_;
  std::array<CellTerm, 8> columnTerms_{};
  std::vector<CellTerm> sumTerms_;
  CellTerm passTerm_{};
};

// ---- renderers ----------------------------------------------------------
//
// Each paints the quarter (columns 0..lastColumn, rows 0..lastRow) four
// times, mirrored about both centre lines. Quarter position (k, m) lands on
// the world points upper right (1+k, 1+m), lower right (1+k, -m), lower left
// (-k, -m) and upper left (-k, 1+m). Only the outer loop follows dir; the
// colour is looked up once per position and step.
template <class Sink>
void Engine::renderInto(int n, Sink& sink) const {
  if (n < 1 || n > 6) return;
  const bool backward = draw_.dir == -1;
  const int lastK = lastColumn_;
  const int lastM = lastRow_;

  auto colourAt = [&](int k, int m) -> int16_t { return quarterColour(k, m); };
  // Every world coordinate is whole: a sink that has setWholePoint (the
  // screen) takes that way.
  auto point = [&sink](int x, int y, int16_t c) {
    if constexpr (requires { sink.setWholePoint(x, y, c); }) {
      sink.setWholePoint(x, y, c);
    } else {
      sink.setPoint(Real(x), Real(y), c);
    }
  };
  auto upperRight = [&](int k, int m, int16_t c) { point(1 + k, 1 + m, c); };
  auto lowerRight = [&](int k, int m, int16_t c) { point(1 + k, -m, c); };
  auto lowerLeft = [&](int k, int m, int16_t c) { point(-k, -m, c); };
  auto upperLeft = [&](int k, int m, int16_t c) { point(-k, 1 + m, c); };
  auto sweep = [&](int last, auto&& body) {
    if (backward) {
      for (int s = last; s >= 0; --s) body(s);
    } else {
      for (int s = 0; s <= last; ++s) body(s);
    }
  };
  auto allFour = [&](int k, int m) {
    const int16_t c = colourAt(k, m);
    upperRight(k, m, c);
    lowerRight(k, m, c);
    lowerLeft(k, m, c);
    upperLeft(k, m, c);
  };

  switch (n) {
    case 1:  // vertical lines moving out from the centre
      sweep(lastK, [&](int col) {
        for (int m = 0; m <= lastM; ++m) allFour(col, m);
      });
      break;
    case 2:  // horizontal lines moving out from the centre
      sweep(lastM, [&](int row) {
        for (int k = 0; k <= lastK; ++k) allFour(k, row);
      });
      break;
    case 3:  // two vertical lines wiping from left to right
      sweep(lastK, [&](int col) {
        const int left = mirrorColumn_[static_cast<size_t>(col)];
        for (int m = 0; m <= lastM; ++m) {
          const int16_t c = colourAt(col, m);
          upperRight(col, m, c);
          lowerRight(col, m, c);
          const int16_t d = colourAt(left, m);
          upperLeft(left, m, d);
          lowerLeft(left, m, d);
        }
      });
      break;
    case 4:  // two horizontal lines wiping upward
      sweep(lastM, [&](int row) {
        const int lower = mirrorRow_[static_cast<size_t>(row)];
        for (int k = 0; k <= lastK; ++k) {
          const int16_t c = colourAt(k, row);
          upperRight(k, row, c);
          upperLeft(k, row, c);
          const int16_t d = colourAt(k, lower);
          lowerRight(k, lower, d);
          lowerLeft(k, lower, d);
        }
      });
      break;
    case 5:  // the outline of a growing centred rectangle
      sweep(lastK, [&](int col) {
        const int r = diagonalRow_[static_cast<size_t>(col)];
        for (int k = 0; k <= col; ++k) {
          const int16_t c = colourAt(k, r);
          upperRight(k, r, c);
          upperLeft(k, r, c);
          lowerRight(k, r, c);
          lowerLeft(k, r, c);
        }
        for (int m = 0; m <= r; ++m) {
          const int16_t c = colourAt(col, m);
          upperRight(col, m, c);
          lowerRight(col, m, c);
          upperLeft(col, m, c);
          lowerLeft(col, m, c);
        }
      });
      break;
    case 6:  // L-shaped strokes with their corner on the diagonal
      sweep(lastK, [&](int col) {
        const int r = diagonalRow_[static_cast<size_t>(col)];
        for (int k = col; k <= lastK; ++k) allFour(k, r);
        for (int m = r; m <= lastM; ++m) allFour(col, m);
      });
      break;
  }
}

}  // namespace mv
