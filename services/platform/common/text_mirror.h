#pragma once
// The screen's 30 x 80 text grid as words, for a backend that tells a
// reader of the screen (a screen reader, through the page) what the text
// on it says: it follows the platform's text calls (textWritten,
// screenCleared, textScrolled) and gives the rows as Unicode lines.
#include <array>
#include <string>
#include <string_view>

namespace mv {

class TextMirror {
 public:
  static constexpr int Rows = 30;
  static constexpr int Columns = 80;

  TextMirror() {
    clear();
    changed_ = false;
  }

  // `text` (code page 437) from this row and column (1-based) on; what
  // passes the row's end, or lies off the grid, is dropped.
  void write(int row, int column, std::string_view text);
  void clear();
  // Every row one up; the last one blank.
  void scroll();

  // The rows in UTF-8, blanks at their ends removed, one '\n' after each
  // row but the last.
  std::string text() const;
  // Whether the grid changed since the last call (which resets it).
  bool takeChanged();

 private:
  std::array<std::array<unsigned char, Columns>, Rows> cells_{};
  bool changed_ = false;
};

}  // namespace mv
