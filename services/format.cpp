// Formatted number output: pictures of literal text and '#' fields.
//
// A value goes into its field in two roundings: first to 18 significant
// decimal digits (exact conversion, halves to even), then that digit string
// is cut after the field's decimals with halves away from zero. A value that
// does not fit is written in full behind the overflow marker '%'.
#include "services/format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "services/services.h"

namespace mv {

namespace {

constexpr int kSignificantDigits = 18;

// The rounded magnitude of a value as integer digits and exactly `decimals`
// fraction digits. `intDigits` has no leading zeros; it is empty for a
// magnitude below 1.
struct Digits {
  std::string intDigits;
  std::string fracDigits;
};

Digits decimalDigits(Real magnitude, int decimals) {
  // d.ddddddddddddddddde+XX: 18 significant digits, exact and correctly
  // rounded by the C library.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*Le", kSignificantDigits - 1, magnitude);
  std::string mantissa;
  mantissa.reserve(kSignificantDigits);
  const char* p = buf;
  for (; *p != 'e' && *p != '\0'; ++p) {
    if (*p >= '0' && *p <= '9') mantissa.push_back(*p);
  }
  int exponent = (*p == 'e') ? std::atoi(p + 1) : 0;

  // Split the digit string at the decimal point.
  std::string intPart;
  std::string fracPart;
  const size_t places = static_cast<size_t>(decimals);
  const int pointAt = exponent + 1;  // digits before the point
  if (pointAt > 0) {
    const size_t before = static_cast<size_t>(pointAt);
    if (before >= mantissa.size()) {
      intPart = mantissa + std::string(before - mantissa.size(), '0');
    } else {
      intPart = mantissa.substr(0, before);
      fracPart = mantissa.substr(before);
    }
  } else {
    fracPart = std::string(static_cast<size_t>(-pointAt), '0') + mantissa;
  }

  // Cut after `decimals`, rounding up when the first dropped digit is 5 or more.
  const bool roundUp = fracPart.size() > places && fracPart[places] >= '5';
  if (fracPart.size() > places) {
    fracPart.resize(places);
  } else {
    fracPart.append(places - fracPart.size(), '0');
  }
  std::string all = intPart + fracPart;
  if (roundUp) {
    size_t i = all.size();
    for (; i > 0; --i) {
      char& digit = all[i - 1];
      if (digit == '9') {
        digit = '0';
      } else {
        ++digit;
        break;
      }
    }
    if (i == 0) all.insert(all.begin(), '1');
  }

  Digits d;
  d.fracDigits = all.substr(all.size() - places);
  std::string ints = all.substr(0, all.size() - places);
  size_t firstNonZero = ints.find_first_not_of('0');
  if (firstNonZero != std::string::npos) d.intDigits = ints.substr(firstNonZero);
  return d;
}

std::string formatField(Real value, int integerPositions, int decimals, bool point) {
  const bool negative = value < 0;
  if (!std::isfinite(value)) {
    // Not a number the field can show; written like an overflow.
    return std::string("%") + (std::isnan(value) ? "NAN" : negative ? "-INF" : "INF");
  }
  Digits d = decimalDigits(std::fabs(value), decimals);
  if (value == 0) d.intDigits = "0";

  const int intCount = static_cast<int>(d.intDigits.size());
  const int signCount = negative ? 1 : 0;

  if (intCount + signCount > integerPositions) {
    std::string text = "%";
    if (negative) text += '-';
    text += d.intDigits;
    if (point) {
      text += '.';
      text += d.fracDigits;
    }
    return text;
  }

  std::string body;
  if (negative) body += '-';
  if (intCount > 0) {
    body += d.intDigits;
  } else if (integerPositions - signCount >= 1) {
    body += '0';
  }
  if (point) {
    body += '.';
    body += d.fracDigits;
  }
  const size_t width = static_cast<size_t>(integerPositions + decimals + (point ? 1 : 0));
  if (body.size() < width) body.insert(0, width - body.size(), ' ');
  return body;
}

}  // namespace

NumberFormat::NumberFormat(Services& services) : services_(services) {}

void NumberFormat::setPicture(std::string_view picture) {
  picture_.assign(picture.begin(), picture.end());
  fields_.clear();
  nextField_ = 0;
  const size_t n = picture_.size();
  size_t i = 0;
  while (i < n) {
    const bool starts = picture_[i] == '#' || (picture_[i] == '.' && i + 1 < n && picture_[i + 1] == '#');
    if (!starts) {
      ++i;
      continue;
    }
    Field f;
    f.start = i;
    while (i < n) {
      if (picture_[i] == '#') {
        if (f.point) {
          ++f.decimals;
        } else {
          ++f.integerPositions;
        }
      } else if (picture_[i] == '.' && !f.point) {
        f.point = true;
      } else {
        break;
      }
      ++i;
    }
    f.end = i;
    fields_.push_back(f);
  }
}

std::string NumberFormat::formatNumber(Real value) {
  if (fields_.empty()) services_.fail(err::BadArgument, place::FormatNumber);

  const Field& f = fields_[nextField_];
  std::string text;
  // Literal text before the first field; later fields start where the
  // previous call stopped.
  if (nextField_ == 0) text.append(picture_, 0, f.start);
  text += formatField(value, f.integerPositions, f.decimals, f.point);
  const bool last = nextField_ + 1 == fields_.size();
  const size_t literalEnd = last ? picture_.size() : fields_[nextField_ + 1].start;
  text.append(picture_, f.end, literalEnd - f.end);
  nextField_ = last ? 0 : nextField_ + 1;
  return text;
}

}  // namespace mv
