#pragma once
// The pattern engine: parameter draw, colour list, the cell routine with its
// four field families, modulus step and epilogue, the grid pass and the six
// symmetric renderers. It works on its state through the numeric services
// and paints through Screen::setPoint; it knows nothing of any platform.
#include <cstdint>

#include "engine/state.h"
#include "services/numeric.h"
#include "services/screen.h"

namespace mv {

enum class PassResult {
  Drawable,  // at least one raw value was not 0
  Empty,     // every raw value was 0 (always so for a blank picture)
  Faulted,   // a numeric fault or error arose, or the record cannot be computed
};

class Engine {
 public:
  Engine(Numeric& num, Random& rng, Extents extents = {});

  // State worked on by the routines below.
  ParameterSet params;
  ColourList colours;
  DrawState draw;
  CellState cell;
  ValueGrid grid;
  int16_t i = 0, j = 0;    // cell being computed
  int16_t lo = 0, hi = 0;  // smallest and largest raw value of the pass

  const Extents& extents() const noexcept;
  // When set, the pending fault is tested before every cell and stops the pass.
  void setCheckEachCell(bool on) noexcept;

  void parameterDraw();
  void randomColourList();
  void blankColourList();
  void colourVariation();

  void cellRoutine();  // one cell (i, j) in picture mode 1
  void blankCell();    // one cell (i, j) in picture mode 2

  // All cells, column by column, in the current picture mode; updates lo/hi.
  // A pass that faults leaves its fault pending for the caller to inspect
  // and clear; a kl below 1 is Faulted without computing anything.
  PassResult gridPass();

  // Renderer round(rend) of the six, then rendererN for n = 1..6.
  void render(Screen& screen);
  void renderer(int n, Screen& screen);

  // (the implementation adds its private members below)
};

}  // namespace mv
