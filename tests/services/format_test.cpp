#include "services/format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/platform/headless/headless.h"
#include "services/services.h"

namespace mv {
namespace {

class FormatTest : public ::testing::Test {
 protected:
  // One value through a one-field picture.
  std::string one(const std::string& picture, Real value) {
    svc.format.setPicture(picture);
    return svc.format.formatNumber(value);
  }
  // A whole line: the texts of all values written one after the other.
  std::string line(const std::string& picture, const std::vector<Real>& values) {
    svc.format.setPicture(picture);
    std::string text;
    for (Real v : values) text += svc.format.formatNumber(v);
    return text;
  }

  HeadlessPlatform platform;
  Services svc{platform};
};

struct FieldCase {
  const char* field;
  Real value;
  const char* text;
};

TEST_F(FormatTest, FieldExamples) {
  const FieldCase cases[] = {
      {"##", 5, " 5"},
      {"##", -5, "-5"},
      {"##", 0, " 0"},
      {"##", 123, "%123"},
      {"##", -12, "%-12"},
      {"###", 7, "  7"},
      {"#####", 12, "   12"},
      {"#####", 0.5L, "    1"},
      {"#####", 2.5L, "    3"},
      {"#####", -2.5L, "   -3"},
      {".#####", 0.123456L, ".12346"},
      {".#####", 0.05f, ".05000"},
      {".#####", 1, "%1.00000"},
      {".#####", 0.999996L, "%1.00000"},
      {".#####", 0, "%0.00000"},
      {".#####", -0.5L, "%-.50000"},
      {"##.####", 0.5L, " 0.5000"},
      {"##.####", -0.5L, "-0.5000"},
      {"##.####", 3.14159L, " 3.1416"},
      {"#.#####", 0.5L, "0.50000"},
      {"#.#####", -0.5L, "-.50000"},
      {"#.#####", 12.5L, "%12.50000"},
      {"#####.", 7, "    7."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(one(c.field, c.value), c.text) << c.field << " with " << static_cast<double>(c.value);
  }
}

TEST_F(FormatTest, RoundingAndSignEdges) {
  const FieldCase cases[] = {
      // Ties of the decimal cut go away from zero, unlike integer stores.
      {"##", 0.5L, " 1"},
      {"##", 1.5L, " 2"},
      {"##", -0.5L, "-1"},
      {"##", 0.4L, " 0"},
      {"##", -0.0L, " 0"},
      // A tiny positive value fits a field without integer positions; 0 does not.
      {".#####", 0.000001L, ".00000"},
      {".#####", 0.000004999L, ".00000"},
      {".#####", 0.000005L, ".00001"},
      // The sign is judged before rounding.
      {"##.##", -0.001L, "-0.00"},
      {"#.##", -0.001L, "-.00"},
      {"#", -0.4L, "-"},
      // The first cut to 18 significant digits rounds halves to even ...
      {"##################", 100000000000000000.5L, "100000000000000000"},
      {"##################", 100000000000000001.5L, "100000000000000002"},
      // ... and its result decides the second cut: 4.99999999999999999997e-5
      // has 18 digits 5.00000000000000000e-5, so the dropped digit is a 5.
      {".####", 4.99999999999999999997e-5L, ".0001"},
      {".####", 4.9999e-5L, ".0000"},
      // Singles as the parameter file holds them.
      {".#####", 0.31234f, ".31234"},
      {".#####", 0.99999f, ".99999"},
      {".#####", 0.999996f, "%1.00000"},
      {"#", 7, "7"},
      {"#.#####", 0.2618f, "0.26180"},
      {"##.####", 5.5f, " 5.5000"},
      {"##.####", 47.25f, "47.2500"},
      {"##.####", 99.99995L, "%100.0000"},
      {"#####", -32768, "%-32768"},
      {"#####", 99999, "99999"},
      {"#####", 99999.5L, "%100000"},
      {"#####", -9999.5L, "%-10000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(one(c.field, c.value), c.text) << c.field << " with " << static_cast<double>(c.value);
  }
}

TEST_F(FormatTest, WholeLines) {
  // Each call gives its field with the literal text up to the next field.
  svc.format.setPicture("##    ###    ###   ###");
  EXPECT_EQ(svc.format.formatNumber(3), " 3    ");
  EXPECT_EQ(svc.format.formatNumber(12), " 12    ");
  EXPECT_EQ(svc.format.formatNumber(5), "  5   ");
  EXPECT_EQ(svc.format.formatNumber(100), "100");

  struct LineCase {
    const char* picture;
    std::vector<Real> values;
    const char* text;
  };
  const LineCase cases[] = {
      {"##    ###    ###   ###", {3, 12, 5, 100}, " 3     12      5   100"},
      // An overflowing field pushes the rest of the line one place right.
      {"### ### ### ### ### ", {1000, 1, 2, 3, 4}, "%1000   1   2   3   4 "},
      {"### ### ### ### ### ", {12, 2, 57, 8, 41}, " 12   2  57   8  41 "},
      {".##### .##### ##.#### #.##### #####    ##  ##  ##    ",
       {0.31234f, 0.06789f, 47.25f, 0.2618f, 7, 1, 0, 5},
       ".31234 .06789 47.2500 0.26180     7     1   0   5    "},
      {"##.#### #.##### ## ##  ", {47.25f, 0.2618f, 1, 0}, "47.2500 0.26180  1  0  "},
      {"   > There are ##### pix.", {42}, "   > There are    42 pix."},
      {"   > Er zijn ##### plaatjes.", {7}, "   > Er zijn     7 plaatjes."},
      // The first '.' after the '#'s belongs to the field, the other two are text.
      {"         no record nr #####...        ", {5}, "         no record nr     5...        "},
      {"         geen record nr #####...        ", {-3}, "         geen record nr    -3...        "},
      // A '.' not followed by '#' is text; a second '.' ends a field and may start the next.
      {"a. ##", {4}, "a.  4"},
      {"#.#.#", {1.25L, 0.5L}, "1.3.5"},
      {"#.", {1}, "1."},
      {"..#", {5}, ".%5.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(line(c.picture, c.values), c.text) << c.picture;
  }
}

TEST_F(FormatTest, RecordLineOfTheParameterFile) {
  std::string record = line("### ### ### ### ### ", {12, 2, 57, 8, 41});
  record +=
      line(".##### .##### ##.#### #.##### #####    ##  ##  ##    ", {0.31234f, 0.06789f, 47.25f, 0.2618f, 7, 1, 0, 5});
  svc.format.setPicture("## ");
  for (int colour : {3, 14, 7, 0, 9, 11}) record += svc.format.formatNumber(colour);
  EXPECT_EQ(record, " 12   2  57   8  41 .31234 .06789 47.2500 0.26180     7     1   0   5     3 14  7  0  9 11 ");
  EXPECT_EQ(record.size(), 91u);
}

TEST_F(FormatTest, PictureStartsAgainAfterItsLastField) {
  svc.format.setPicture("<##|##>");
  EXPECT_EQ(svc.format.formatNumber(1), "< 1|");
  EXPECT_EQ(svc.format.formatNumber(2), " 2>");
  EXPECT_EQ(svc.format.formatNumber(3), "< 3|");
  // A new picture starts at its beginning, whatever the old one's position.
  svc.format.setPicture("[##]");
  EXPECT_EQ(svc.format.formatNumber(4), "[ 4]");
  EXPECT_EQ(svc.format.formatNumber(5), "[ 5]");
}

TEST_F(FormatTest, PictureWithoutFieldIsError5) {
  for (const char* picture : {"no fields here", "", ". . .", ".a.", "%"}) {
    svc.format.setPicture(picture);
    try {
      svc.format.formatNumber(1);
      ADD_FAILURE() << "no error for \"" << picture << "\"";
    } catch (const ErrorReport& r) {
      EXPECT_EQ(r.number, err::BadArgument);
      EXPECT_EQ(r.place, place::FormatNumber);
    }
  }
}

TEST_F(FormatTest, NoPictureSetIsError5) {
  NumberFormat fresh(svc);
  EXPECT_THROW(fresh.formatNumber(1), ErrorReport);
}

}  // namespace
}  // namespace mv
