// Text from outside is shown with its control characters and broken UTF-8
// spelled out, never sent to the terminal raw.
#include "services/printable.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

// Broken input is spelled out byte by byte, as \x and two lower-case hex digits, so the two bytes
// of a C1 control give \xc2\x9b. Valid UTF-8 passes unchanged.
TEST(Printable, ControlsAndBrokenUtf8AreSpelledOut) {
  struct Case {
    const char* what;
    std::string in, out;
  };
  // Some literals are split because a hex escape takes in every hex digit that follows: "\x9b2J"
  // in one piece would read 9b2 as the number. The explicit length 10 keeps the zero byte and the
  // "e" after it, where a plain literal would stop.
  const Case cases[] = {
      {"plain", "MORVANEL.txt: record 12", "MORVANEL.txt: record 12"},
      {"clear screen", "\x1b[2J12", "\\x1b[2J12"},
      {"window title", "\x1b]2;owned\x07", "\\x1b]2;owned\\x07"},
      {"line ends, tab, DEL, NUL",
       std::string("a\r\nb\tc\x7f"
                   "d\0e",
                   10),
       "a\\x0d\\x0ab\\x09c\\x7fd\\x00e"},
      {"valid UTF-8", "f\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8e\xa8", "f\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8e\xa8"},
      {"C1 control CSI as UTF-8",
       "\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},
      {"a lone 8-bit CSI",
       "\x9b"
       "2J",
       "\\x9b2J"},
      {"code page 437 bytes", "\xb0\xb1\xdb", "\\xb0\\xb1\\xdb"},
      {"cut short at the end", "ab\xe2\x80", "ab\\xe2\\x80"},
      {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"backslash stays", "a\\b", "a\\b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(printable(c.in), c.out);
  }
}

}  // namespace
}  // namespace mv
