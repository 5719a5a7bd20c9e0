#pragma once
// The one number scanner behind every numeric input: the text files, the
// record lines given as text and the keyboard's line input. Each caller
// cuts its text into items by its own delimiter rules; the scanner reads
// the value of one item, the same way and in the "C" locale whatever the
// process locale is.
#include <string>
#include <string_view>

#include "services/numeric.h"

namespace mv {

struct ScannedNumber {
  Real value = 0;
  bool overflow = false;  // beyond the extended range: value is +-infinity
};

// The longest beginning of text that forms a decimal number: an optional
// sign, digits, an optional point with digits, an optional exponent E or D
// (either case) with an optional sign and digits; an exponent without
// digits is left off. The rest of the text is ignored; no digit at all in
// the mantissa gives 0. The value is the nearest extended real.
ScannedNumber scanNumber(std::string_view text);

// The delimiter rule of the text files, for any run of bytes with
// `int peek()` (-1 at the physical end) and `void advance()`: blanks before
// an item are passed over; the item runs to a comma, blank, CR, LF, end
// marker (byte 26) or the end, TABs inside it are dropped and only its first
// 255 bytes are kept; behind it blanks, TABs and LFs are passed over, then
// one comma or one line end (CR, with an LF directly after it). Returns
// false, having read nothing but blanks, when the text ends before an item.
template <class Bytes>
bool readFileItem(Bytes& bytes, std::string& item) {
  constexpr int EndMarker = 26;
  constexpr size_t MaxItem = 255;
  int c;
  while ((c = bytes.peek()) == ' ') bytes.advance();
  if (c < 0 || c == EndMarker) return false;
  item.clear();
  for (;;) {
    c = bytes.peek();
    if (c < 0 || c == EndMarker || c == ',' || c == ' ' || c == '\r' || c == '\n') break;
    bytes.advance();
    if (c == '\t') continue;
    if (item.size() < MaxItem) item.push_back(static_cast<char>(c));
  }
  while ((c = bytes.peek()) == ' ' || c == '\t' || c == '\n') bytes.advance();
  if (c == ',') {
    bytes.advance();
  } else if (c == '\r') {
    bytes.advance();
    if (bytes.peek() == '\n') bytes.advance();
  }
  return true;
}

// The value of one item of a text file: a leading overflow marker '%' is
// passed over, so numbers too wide for their column read back as written;
// a value beyond the extended range raises the overflow fault.
Real fileItemValue(std::string_view item, FaultState& faults);

}  // namespace mv
