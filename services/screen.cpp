// The graphics screen, the world window and the text grid over it.
#include "services/screen.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "services/font.h"
#include "services/services.h"

namespace mv {

namespace {
// One byte holds one pixel, so a row is 640 bytes and a text row of 16 pixel lines is 10240.
constexpr size_t RowBytes = ScreenWidth;
constexpr size_t TextRowBytes = RowBytes * font::GlyphHeight;

// Turns a 1-based text cell into the offset of its top left pixel: row 2, column 3 gives 10240 +
// 16 = 10256. Nothing is range-checked here, so callers must pass a cell inside the grid.
size_t cellOffset(int row, int column) {
  return static_cast<size_t>(row - 1) * TextRowBytes + static_cast<size_t>(column - 1) * font::GlyphWidth;
}
}  // namespace

Screen::Screen(Services& services) : services_(services), fb_(services.platform.framebuffer()) { fb_.fill(0); }

void Screen::setGraphicsMode() {
  if (!services_.platform.openDisplay()) {
    const auto action =
        services_.platform.windowMissing() ? ErrorCause::Action::OpenWindow : ErrorCause::Action::OpenScreen;
    services_.fail(err::BadArgument, place::SetGraphicsMode,
                   ErrorCause{action, services_.platform.displayName(), 0, 0});
  }
  // Reached only with an open display, since fail does not return. Points still pending are
  // dropped, not handed over, and with the window off coordinates are plain pixels again.
  fb_.fill(0);
  pendingPoints_ = 0;
  textColour_ = colour::BrightWhite;
  row_ = 1;
  column_ = 1;
  windowOn_ = false;
  columnOf_.clear();
  rowOf_.clear();
  shown();
}

void Screen::setWorldWindow(float x1, float y1, float x2, float y2) {
  // Rejecting equal edges here keeps the two divisions below from dividing by zero. The corners
  // may come in either order.
  if (x1 == x2 || y1 == y2) services_.fail(err::BadArgument, place::SetWorldWindow);
  xmin_ = std::min(x1, x2);
  xmax_ = std::max(x1, x2);
  ymin_ = std::min(y1, y2);
  ymax_ = std::max(y1, y2);
  // The span maps onto the last pixel index, not the pixel count, so both edges stay visible: a
  // window from 0 to 319.5 gives a factor of 2, and x = 100 falls on column 200.
  sx_ = static_cast<float>(639.0L / (static_cast<Real>(xmax_) - xmin_));
  sy_ = static_cast<float>(479.0L / (static_cast<Real>(ymax_) - ymin_));
  windowOn_ = true;
  // Must come after the edges and factors are set, because the tables are computed from them.
  mapWholeCoordinates();
}

// The pixel of every whole coordinate from one below the window to one
// above it, by the same arithmetic as setPoint; coordinates beyond that (and
// every coordinate of a window too wide for a table) take setPoint's way.
void Screen::mapWholeCoordinates() {
  constexpr float MaxSpan = 4096;
  auto map = [](float lo, float hi, int& first, std::vector<int16_t>& out, auto&& pixel, int64_t size) {
    out.clear();
    // Written as a negated test so that a NaN edge is refused too. The limits keep the casts to
    // int in range, and the table left empty sends setWholePoint to setPoint.
    if (!(hi - lo <= MaxSpan && lo > -1e6f && hi < 1e6f)) return;
    // A window from 0.5 to 10.2 gets entries for -1 to 12.
    first = static_cast<int>(std::floor(lo)) - 1;
    const int last = static_cast<int>(std::ceil(hi)) + 1;
    for (int v = first; v <= last; ++v) {
      const int64_t p = roundHalfEven(pixel(Real(v)));
      // The -1 fails the unsigned clip test in plot, so such a point draws nothing but still
      // counts towards the next hand-over.
      out.push_back(static_cast<int16_t>(p >= 0 && p < size ? p : -1));
    }
  };
  map(
      xmin_, xmax_, wholeX_, columnOf_, [this](Real x) { return (x - xmin_) * sx_; }, ScreenWidth);
  // Subtracting from 479 turns the axis over: world y grows upwards, while pixel rows count
  // downwards.
  map(
      ymin_, ymax_, wholeY_, rowOf_, [this](Real y) { return 479 - (y - ymin_) * sy_; }, ScreenHeight);
}

// Runs from plot on every 1024th pending point and from flushPoints, so setting a point can throw
// ProgramExit. The count is reset first, so the same points are not reported twice.
void Screen::pointsDone() {
  uint32_t count = pendingPoints_;
  pendingPoints_ = 0;
  Platform& p = services_.platform;
  p.pointsDrawn(count);
  p.pumpEvents(services_.keyboard);
  if (p.quitRequested()) throw ProgramExit{};
}

void Screen::flushPoints() {
  if (pendingPoints_ > 0) pointsDone();
}

void Screen::shown() { services_.platform.screenChanged(); }

void Screen::showsPicture(std::string_view recordLine) { services_.platform.pictureShown(recordLine); }

void Screen::listsRecord(std::string_view recordLine) { services_.platform.recordListed(recordLine); }

// The world window, text colour and pending point count survive a clear; only pixels and cursor
// are reset.
void Screen::clearScreen() {
  services_.platform.pictureShown({});
  services_.platform.screenCleared();
  fb_.fill(0);
  row_ = 1;
  column_ = 1;
  shown();
}

// Keeps the low four bits, so 17 becomes 1; writeCharacter stores the value as a pixel without
// masking it again.
void Screen::setTextColour(int16_t colour) { textColour_ = static_cast<int16_t>(colour & 15); }

// Both values are checked before either is stored, so a bad column leaves the row unchanged.
void Screen::setCursor(std::optional<int> row, std::optional<int> column) {
  if (row && (*row < 1 || *row > TextRows)) services_.fail(err::BadArgument, place::SetCursor);
  if (column && (*column < 1 || *column > TextColumns)) services_.fail(err::BadArgument, place::SetCursor);
  if (row) row_ = *row;
  if (column) column_ = *column;
}

void Screen::checkBreak() {
  Platform& p = services_.platform;
  p.pumpEvents(services_.keyboard);
  if (p.breakRequested()) throw ProgramExit{};
}

void Screen::writeCharacter(unsigned char code) {
  const font::Glyph& glyph = font::glyphs[code];
  const auto ink = static_cast<uint8_t>(textColour_);
  uint8_t* cell = fb_.data() + cellOffset(row_, column_);
  for (int y = 0; y < font::GlyphHeight; ++y) {
    uint8_t bits = glyph[static_cast<size_t>(y)];
    uint8_t* line = cell + static_cast<size_t>(y) * RowBytes;
    // The highest bit is the leftmost pixel: 0xC0 inks the first two. Clear bits write colour 0,
    // so a character fully replaces what was in its cell.
    for (int x = 0; x < font::GlyphWidth; ++x) line[x] = (bits & (0x80u >> x)) ? ink : 0;
  }
  // Wrapping at once keeps the cursor on a valid cell, but it also means that a character in row
  // 30, column 80 scrolls the screen.
  if (++column_ > TextColumns) {
    column_ = 1;
    nextRow();
  }
}

// One row down; from row 30 the whole screen moves up one text row.
void Screen::nextRow() {
  if (row_ < TextRows) {
    ++row_;
    return;
  }
  services_.platform.textScrolled();
  uint8_t* base = fb_.data();
  // Source and target overlap, hence memmove. The cursor stays on row 30, which is then blanked.
  std::memmove(base, base + TextRowBytes, fb_.size() - TextRowBytes);
  std::memset(base + fb_.size() - TextRowBytes, 0, TextRowBytes);
}

// Text that ends exactly in column 80 has already moved to the next row, so endLine then leaves an
// empty row.
void Screen::writeLine(std::string_view s) {
  writeText(s);
  endLine();
}

void Screen::writeText(std::string_view s) {
  checkBreak();
  // Text that would fit in one row is not split: from column 75, six characters stay and seven
  // start a new row. Longer text starts at the cursor and wraps.
  if (s.size() <= static_cast<size_t>(TextColumns) && column_ + static_cast<int>(s.size()) - 1 > TextColumns) {
    column_ = 1;
    nextRow();
  }
  // Told to the platform one row's part at a time, each before the
  // character that ends its row moves the text on.
  Platform& p = services_.platform;
  while (!s.empty()) {
    // From column 75 this takes at most six characters. The column never exceeds 80, so the part
    // is never empty and the loop ends.
    const std::string_view part = s.substr(0, static_cast<size_t>(TextColumns - column_ + 1));
    p.textWritten(row_, column_, part);
    for (char c : part) writeCharacter(static_cast<unsigned char>(c));
    s.remove_prefix(part.size());
  }
  shown();
}

void Screen::endLine() {
  column_ = 1;
  nextRow();
  shown();
}

void Screen::writeNumber(long v) {
  services_.faults.faultCheck(place::WriteNumber);
  // Negating as unsigned also handles the lowest long, whose magnitude does not fit in a long. 7
  // is written as " 7 " and -5 as "-5 ".
  unsigned long magnitude = v < 0 ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
  std::string text(1, v < 0 ? '-' : ' ');
  text += std::to_string(magnitude);
  text += ' ';
  writeText(text);
}

int Screen::cursorRow() const noexcept { return row_; }
int Screen::cursorColumn() const noexcept { return column_; }
int16_t Screen::textColour() const noexcept { return textColour_; }
const Framebuffer& Screen::framebuffer() const noexcept { return fb_; }

// Inverting the same cell twice restores it, as colour 7 becomes 8 and then 7 again. The cursor
// does not move.
void Screen::invertCell(int row, int column) {
  uint8_t* cell = fb_.data() + cellOffset(row, column);
  for (int y = 0; y < font::GlyphHeight; ++y) {
    uint8_t* line = cell + static_cast<size_t>(y) * RowBytes;
    for (int x = 0; x < font::GlyphWidth; ++x) line[x] = static_cast<uint8_t>(line[x] ^ 15);
  }
  shown();
}

void Screen::blankCell(int row, int column) {
  uint8_t* cell = fb_.data() + cellOffset(row, column);
  for (int y = 0; y < font::GlyphHeight; ++y)
    std::memset(cell + static_cast<size_t>(y) * RowBytes, 0, font::GlyphWidth);
  // Reports a space so that the platform's account of the text agrees with the blanked pixels.
  services_.platform.textWritten(row, column, " ");
  shown();
}

}  // namespace mv
