#pragma once
// The shared data of a picture: its ParameterSet, the ValueGrid of cell
// values and the ColourList that maps values to colours.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mv {

// The parameters of one picture, as a record of the parameter file holds them.
struct ParameterSet {
  int16_t nr = 0;    // record number in the parameter file
  int16_t fig = 0;   // field family, 1..4 (any other: no family, every cell 0)
  int16_t fig2 = 0;  // value formula within the family, by remainder
  int16_t fr = 0;    // geometry of families 2 (radius) and 3 (angle), by remainder
  int16_t imdl = 0;  // formula of the modulus step that sets modl
  float b = 0;       // first elliptic scale parameter, 0.05 to 1.05 when drawn
  float c = 0;       // second elliptic scale parameter, likewise
  float ro = 0;      // ring width of family 3, 5 to 95
  float bet = 0;     // sector angle of family 3 in radians, 5 to 25 degrees
  float modl = 0;    // modulus of the cell values, written by the modulus step
  int16_t irev = 0;  // 1: the renderers show the quarter turned by 180 degrees
  int16_t isw = 0;   // 1: the field is stored mirrored in the column direction
  int16_t kl = 0;    // number of colours, 2..15 when drawn; entries 0..kl are saved
  bool operator==(const ParameterSet&) const = default;
};

// 16 colour numbers, indexed by cell value.
struct ColourList {
  std::array<int16_t, 16> entry{};
  bool operator==(const ColourList&) const = default;
};

// Entry k of the list, or 0 for a position the 16-entry list does not have
// (a record may name up to 17 entries).
inline int16_t colourAt(const ColourList& colours, int k) noexcept {
  return k >= 0 && k < static_cast<int>(colours.entry.size()) ? colours.entry[static_cast<size_t>(k)] : int16_t{0};
}

// The extent of the quarter picture. The current program uses 320 x 240;
// the classic build lets the user choose it.
struct Extents {
  float hPix = 320;
  float vPix = 240;
};

// Signed 16-bit cells, columns 0..maxColumn and rows 0..maxRow
// (321 x 241 for the standard extents), allocated once.
class ValueGrid {
 public:
  ValueGrid(int maxColumn = 320, int maxRow = 240)
      : columns_(maxColumn + 1), rows_(maxRow + 1),
        cells_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 0) {}

  int columns() const noexcept { return columns_; }
  int rows() const noexcept { return rows_; }
  int16_t& at(int column, int row) noexcept { return cells_[index(column, row)]; }
  int16_t at(int column, int row) const noexcept { return cells_[index(column, row)]; }
  bool contains(int column, int row) const noexcept {
    return column >= 0 && column < columns_ && row >= 0 && row < rows_;
  }
  void fill(int16_t v) { std::fill(cells_.begin(), cells_.end(), v); }

 private:
  std::size_t index(int column, int row) const noexcept {
    return static_cast<std::size_t>(column) * static_cast<std::size_t>(rows_) + static_cast<std::size_t>(row);
  }

  int columns_;
  int rows_;
  std::vector<int16_t> cells_;  // column-major: the grid pass runs down each column
};

// What the parameter draw decides besides the record's fields.
struct DrawState {
  int16_t dir = 0;          // +1 or -1: sweep direction of the renderers
  float rend = 0;           // renderer 1..6
  int16_t pictureMode = 0;  // 1 normal, 2 blank
  // Keep flags of fig, fig2, fr and imdl: 1 keeps the field in the draw.
  int16_t keepFig = 0, keepFig2 = 0, keepFr = 0, keepImdl = 0;
};

// Per-cell quantities of families 2 to 4. They persist from cell to cell
// and from picture to picture (a selector that matches no row reuses them).
struct CellState {
  float r = 0, phi = 0, phim = 0, bump = 0, ring = 0, rres = 0;
  int16_t isec = 0, iring = 0;
  double d0 = 0, d1 = 0, d2 = 0, d3 = 0;
};

}  // namespace mv
