// formatNumber over arbitrary pictures and values.
//
// Input: a picture (up to the first byte 0), then values: 16-bit integers,
// singles and doubles of any bit pattern (NaN and infinities included) and
// extended reals of any magnitude.
//
// Properties beyond "no crash": a picture without a field is error 5; each
// text is the literal text around its field and the field itself; a field
// that fits is exactly as wide as the picture's field, right-aligned, with a
// '-' exactly for a negative value; a field that does not fit starts with
// the overflow marker and writes the number in full; either way the digits
// read back as the value within the rounding of the field's decimals.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "services/platform/headless/headless.h"
#include "services/services.h"

namespace {

using mv::Real;
using mv::fuzz::check;

struct Field {
  size_t start = 0, end = 0;
  int integers = 0, decimals = 0;
  bool point = false;
};

// The fields of a picture: a run of '#' with at most one '.', starting at a
// '#' or at a '.' that a '#' follows.
std::vector<Field> fieldsOf(const std::string& picture) {
  std::vector<Field> fields;
  size_t i = 0;
  const size_t n = picture.size();
  while (i < n) {
    if (!(picture[i] == '#' || (picture[i] == '.' && i + 1 < n && picture[i + 1] == '#'))) {
      ++i;
      continue;
    }
    Field f;
    f.start = i;
    for (; i < n; ++i) {
      if (picture[i] == '#') {
        (f.point ? f.decimals : f.integers)++;
      } else if (picture[i] == '.' && !f.point) {
        f.point = true;
      } else {
        break;
      }
    }
    f.end = i;
    fields.push_back(f);
  }
  return fields;
}

Real value(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0: return in.ConsumeIntegral<int16_t>();
    case 1: {
      uint32_t bits = in.ConsumeIntegral<uint32_t>();
      float f;
      std::memcpy(&f, &bits, sizeof f);
      return f;
    }
    case 2: {
      uint64_t bits = in.ConsumeIntegral<uint64_t>();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return d;
    }
    case 3: {
      // Any magnitude the extended real has, from below the smallest
      // subnormal to infinity.
      const Real significand = static_cast<Real>(in.ConsumeIntegral<uint64_t>());
      const int exponent = in.ConsumeIntegralInRange<int>(-16500, 16400);
      const Real v = std::ldexp(significand, exponent);
      return in.ConsumeBool() ? -v : v;
    }
    default: {
      // Values near the roundings: k / 10^d and just around it.
      const Real v =
          static_cast<Real>(in.ConsumeIntegral<int32_t>()) / std::pow(10.0L, in.ConsumeIntegralInRange<int>(0, 8));
      switch (in.ConsumeIntegralInRange<int>(0, 2)) {
        case 0: return v;
        case 1: return std::nextafter(v, 1e30L);
        default: return std::nextafter(v, -1e30L);
      }
    }
  }
}

// The field's text against the value it shows.
void checkField(const std::string& text, const Field& f, Real v) {
  const std::string where = "\"" + text + "\"";
  if (!std::isfinite(v)) {
    check(!text.empty() && text[0] == '%', "a value that is not finite is not marked", where);
    return;
  }
  const bool negative = v < 0;
  const bool overflow = !text.empty() && text[0] == '%';
  size_t k = overflow ? 1 : 0;
  if (!overflow) {
    const size_t width = static_cast<size_t>(f.integers + f.decimals + (f.point ? 1 : 0));
    check(text.size() == width, "a field that fits has the wrong width", where);
    while (k < text.size() && text[k] == ' ') ++k;
  }
  check((k < text.size() && text[k] == '-') == negative, "the sign does not match the value", where);
  if (negative) ++k;
  const size_t intStart = k;
  while (k < text.size() && text[k] >= '0' && text[k] <= '9') ++k;
  const size_t intDigits = k - intStart;
  check(intDigits <= 1 || text[intStart] != '0', "an integer part with a leading zero", where);
  if (f.point) {
    check(k < text.size() && text[k] == '.', "the point is missing", where);
    ++k;
    const size_t fracStart = k;
    while (k < text.size() && text[k] >= '0' && text[k] <= '9') ++k;
    check(k - fracStart == static_cast<size_t>(f.decimals), "the wrong number of decimals", where);
  }
  check(k == text.size(), "stray characters in a field", where);
  // A field without a point shows at least one digit, unless its one
  // integer position went to the sign of a value that rounds to 0 ("-").
  check(f.point || intDigits > 0 || (negative && !overflow && f.integers == 1), "a field without any digit", where);

  // Whether it fits is decided by the integer digits and the sign; a '0'
  // standing alone before the point does not count when the field has no
  // room for it.
  const size_t needed = intDigits + (negative ? 1 : 0);
  if (overflow) {
    check(needed > static_cast<size_t>(f.integers), "marked as overflow although it fits", where);
  } else {
    const bool loneZero = intDigits == 1 && text[intStart] == '0';
    check(needed <= static_cast<size_t>(f.integers) || loneZero, "a field that does not fit is not marked", where);
  }

  // Rounded to 18 significant digits, then to the decimals, halves away.
  const std::string digits = text.substr(overflow ? 1 : 0);
  const Real shown = std::strtold(digits.c_str(), nullptr);
  const Real magnitude = std::fabs(v);
  const int e10 = magnitude > 0 ? static_cast<int>(std::floor(std::log10(magnitude))) : 0;
  const Real bound = 0.5L * std::pow(10.0L, -f.decimals) + std::pow(10.0L, e10 - 17) + magnitude * 1e-18L;
  check(std::fabs(shown - v) <= bound, "the digits do not show the value", where);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mv;
  const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t pictureSize = end != nullptr ? static_cast<size_t>(end - data) : size;
  const std::string picture(reinterpret_cast<const char*>(data), pictureSize);
  FuzzedDataProvider in(data + pictureSize, size - pictureSize);
  const std::vector<Field> fields = fieldsOf(picture);

  HeadlessPlatform platform;
  Services svc(platform);
  NumberFormat& format = svc.format;
  format.setPicture(picture);

  if (fields.empty()) {
    bool failed = false;
    try {
      format.formatNumber(1);
    } catch (const ErrorReport& e) {
      failed = e.number == err::BadArgument;
    }
    check(failed, "a picture without a field is not error 5");
    return 0;
  }

  size_t next = 0;
  for (int calls = 0; calls < 64 && in.remaining_bytes() > 0; ++calls) {
    const Real v = value(in);
    const std::string text = format.formatNumber(v);
    const Field& f = fields[next];
    const size_t literalEnd = next + 1 < fields.size() ? fields[next + 1].start : picture.size();
    const std::string before = next == 0 ? picture.substr(0, f.start) : std::string();
    const std::string after = picture.substr(f.end, literalEnd - f.end);
    check(text.size() >= before.size() + after.size() && text.compare(0, before.size(), before) == 0 &&
              text.compare(text.size() - after.size(), after.size(), after) == 0,
          "the literal text around a field is not kept", text);
    checkField(text.substr(before.size(), text.size() - before.size() - after.size()), f, v);
    next = (next + 1) % fields.size();
  }
  return 0;
}
