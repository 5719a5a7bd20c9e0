#include "services/scan.h"

#include <locale.h>
#include <cstdlib>

namespace mv {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The conversion itself. std::from_chars would be locale-free too, but for
// values below the normal range it reports an error instead of giving the
// subnormal value, so the conversion goes through strtold_l on a "C"
// locale object, correctly rounded to the 64-bit mantissa.
Real convert(const char* text) {
  static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return cLocale != static_cast<locale_t>(0) ? ::strtold_l(text, nullptr, cLocale) : std::strtold(text, nullptr);
}

}  // namespace

ScannedNumber scanNumber(std::string_view text) {
  const size_t n = text.size();
  size_t i = 0;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  bool anyDigit = false;
  while (i < n && isDigit(text[i])) {
    ++i;
    anyDigit = true;
  }
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && isDigit(text[i])) {
      ++i;
      anyDigit = true;
    }
  }
  if (!anyDigit) return {};
  const std::string_view mantissa = text.substr(0, i);
  std::string_view exponent;  // its sign and digits, behind the letter
  if (i < n && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    size_t j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < n && isDigit(text[j])) {
      while (j < n && isDigit(text[j])) ++j;
      exponent = text.substr(i + 1, j - i - 1);
    }
  }
  // The readable part in the form strtold takes, in a buffer kept per
  // thread so that reading a file allocates nothing per number.
  thread_local std::string number;
  number.assign(mantissa);
  if (!exponent.empty()) {
    number += 'e';
    number += exponent;
  }
  const Real v = convert(number.c_str());
  return {v, std::isinf(v)};
}

Real fileItemValue(std::string_view item, FaultState& faults) {
  if (!item.empty() && item.front() == '%') item.remove_prefix(1);
  const ScannedNumber s = scanNumber(item);
  if (s.overflow) faults.raise(err::Overflow);
  return s.value;
}

}  // namespace mv
