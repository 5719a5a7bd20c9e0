// The exact form of a record: the fields of a record line with every real
// written as the shortest decimal that reads back to the same single.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "paramfile/record.h"
#include "tests/paramfile/example_record.h"
#include "tests/shell/support.h"

namespace mv {
namespace {

using testing::exampleColours;
using testing::exampleParams;
using testing::readBytes;
using testing::ScratchDir;
using testing::writeBytes;

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class ExactRecordTest : public ::testing::Test {
 protected:
  HeadlessPlatform platform;
  Services svc{platform};
};

TEST_F(ExactRecordTest, ExampleKeepsTheRecordLineLayoutWithShortestReals) {
  EXPECT_EQ(formatExactRecord(svc.format, 12, exampleParams(), exampleColours()),
            " 12   2  57   8  41 0.31234 0.06789 47.25 0.2618 7     1   0   5     3 14  7  0  9 11 ");
}

TEST(ExactReal, ShortestDecimalThatReadsBack) {
  const float above = std::nextafter(0.5f, 1.0f);
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.05f, "0.05"},
      {0.99999f, "0.99999"},
      {1.0f, "1"},
      {above, "0.50000006"},
      {0.0642411485f, "0.06424115"},
      {-3.0f, "-3"},
      {0.0f, "0"},
      {-0.0f, "-0"},
      {16777216.0f, "16777216"},
      {123456.0f, "123456"},
      {1e20f, "1e+20"},
      {1e-5f, "0.00001"},
      {60.0f, "60"},
      {1e-6f, "1e-06"},
      {123456792.0f, "123456792"},
      {1e9f, "1e+09"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
  };
  for (const auto& c : cases) EXPECT_EQ(exactReal(c.value), c.text) << c.value;
}

// Across the whole range of singles, positive and negative: the text reads
// back through the record reader to the same bits, with no more significant
// digits than the shortest decimal that names the single.
TEST_F(ExactRecordTest, EverySingleComesBackBitForBitFromItsShortestText) {
  ParameterSet p = exampleParams();
  const ColourList colours = exampleColours();
  for (uint32_t bits = 0; bits < 0x7f800000u; bits += 0x7f800000u / 20000u + 1u) {
    for (const uint32_t sign : {0u, 0x80000000u}) {
      float v;
      const uint32_t word = bits | sign;
      std::memcpy(&v, &word, sizeof v);
      const std::string text = exactReal(v);
      char shortest[32];
      const auto end = std::to_chars(shortest, shortest + sizeof shortest, v).ptr;
      auto digits = [](std::string_view s) {
        const std::string_view mantissa = s.substr(0, s.find_first_of("eE"));
        std::string d;
        for (char ch : mantissa) {
          if (ch >= '0' && ch <= '9') d += ch;
        }
        const size_t first = d.find_first_not_of('0');
        if (first == std::string::npos) return size_t{1};
        const size_t last = d.find_last_not_of('0');
        return last - first + 1;
      };
      ASSERT_LE(digits(text), digits(std::string_view(shortest, static_cast<size_t>(end - shortest)))) << text;
      p.b = p.c = p.ro = p.bet = p.modl = v;
      ParameterSet back;
      ColourList backColours;
      parseRecordLine(svc, formatExactRecord(svc.format, 1, p, colours), back, backColours);
      for (float got : {back.b, back.c, back.ro, back.bet, back.modl}) ASSERT_TRUE(sameBits(got, v)) << text;
    }
  }
}

// Values a record line cannot keep: above 1, beyond five decimals, wider
// than their columns. Nothing is limited, and the parameter file's reader
// takes the line as one record among its neighbours.
TEST_F(ExactRecordTest, ValuesARecordLineLosesReadBackFromTheFile) {
  ParameterSet p = exampleParams();
  p.b = 1.25f;  // growth beyond 1: saving would limit it
  p.c = 0.999997f;
  p.ro = 0.000123456f;
  p.bet = 0.358349979f;
  p.modl = -123456;
  p.kl = 16;
  const ColourList colours = exampleColours();
  const std::string exact = formatExactRecord(svc.format, 3, p, colours);
  EXPECT_EQ(exact.substr(0, 20), "  3   2  57   8  41 ");
  EXPECT_NE(exact.find(" 1.25 0.999997 0.000123456 0.35834998 -123456 "), std::string::npos) << exact;

  ScratchDir dir;
  ParameterFile file(svc, dir.file("MORVANEL.txt"));
  const std::string plain = formatRecord(svc.format, 4, exampleParams(), colours);
  writeBytes(file.path, std::string(pictures::FileHeader) + "\r\n\r\n" + exact + "\r\n" + plain + "\r\n");
  file.openForReading();
  ParameterSet read;
  ColourList readColours;
  ASSERT_FALSE(file.atEnd());
  file.readRecord(read, readColours);
  EXPECT_EQ(file.recnr, 3.0f);
  EXPECT_EQ(read, p);
  for (int k = 0; k < 16; ++k)
    EXPECT_EQ(readColours.entry[static_cast<size_t>(k)], colours.entry[static_cast<size_t>(k)]);
  ASSERT_FALSE(file.atEnd());
  file.readRecord(read, readColours);
  EXPECT_EQ(file.recnr, 4.0f);
  EXPECT_EQ(read, exampleParams());
  EXPECT_TRUE(file.atEnd());
  file.close();
}

}  // namespace
}  // namespace mv
