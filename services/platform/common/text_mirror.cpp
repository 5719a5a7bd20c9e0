/*
 * Keeps a grid of code page 437 bytes in step with the screen's text and turns it into UTF-8 on
 * request. Writes that alter a cell, clears and scrolls set a changed mark. takeChanged reads and
 * resets that mark, so a caller can fetch text() only when there is something new.
 */
#include "services/platform/common/text_mirror.h"

#include <algorithm>
#include <cstdint>

#include "services/font.h"

namespace mv {

namespace {

// Covers code points up to 0xFFFF in at most three bytes: 0xE9 becomes 0xC3 0xA9.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

void TextMirror::write(int row, int column, std::string_view text) {
  if (row < 1 || row > Rows || column < 1 || column > Columns) return;
  auto& cells = cells_[static_cast<size_t>(row - 1)];
  const size_t at = static_cast<size_t>(column - 1);
  // From column 78 three cells remain, so a text of five characters loses its last two.
  const size_t n = std::min(text.size(), cells.size() - at);
  for (size_t i = 0; i < n; ++i) {
    const auto code = static_cast<unsigned char>(text[i]);
    // Rewriting the same text leaves the changed mark alone.
    if (cells[at + i] != code) {
      cells[at + i] = code;
      changed_ = true;
    }
  }
}

void TextMirror::clear() {
  for (auto& row : cells_) row.fill(' ');
  changed_ = true;
}

void TextMirror::scroll() {
  std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
  cells_.back().fill(' ');
  changed_ = true;
}

std::string TextMirror::text() const {
  std::string out;
  for (size_t r = 0; r < cells_.size(); ++r) {
    if (r > 0) out += '\n';
    const auto& cells = cells_[r];
    size_t end = cells.size();
    // Code 0 draws nothing, as a blank does.
    while (end > 0 && (cells[end - 1] == ' ' || cells[end - 1] == 0)) --end;
    for (size_t c = 0; c < end; ++c) appendUtf8(out, cells[c] == 0 ? uint32_t{' '} : font::unicode[cells[c]]);
  }
  return out;
}

bool TextMirror::takeChanged() {
  const bool was = changed_;
  changed_ = false;
  return was;
}

}  // namespace mv
