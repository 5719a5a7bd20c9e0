// Every picture the tool writes carries its record in a PNG text chunk, in
// the exact form (every real as the shortest decimal that reads back to the
// same single), so the picture comes back from it pixel for pixel; a
// contact sheet, which is no one picture, carries none. PNGs that carry a
// record line of the parameter file (as written before) still render it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "image/png_writer.h"
#include "tests/render/support.h"

namespace mv::render::test {
namespace {

const std::string Example =
    " 12   2  57   8  41 .31234 .06789 47.2500 0.26180     7     1   0   5     3 14  7  0  9 11 ";
// Family 3, turned and mirrored.
const std::string Sectors =
    "  3   3   2   1  19 .21000 .33000 17.5000 0.31000     3     1   1   9     0  1  2  3  4  5  6  7  8  9 ";
// kl 16: the seventeenth colour position is written as 0.
const std::string Corners =
    "  4   4   7   0  33 .61000 .12000 60.0000 0.10000     5     0   0  16    15 14 13 12 11 10  9  8  7  6  5  4  3  "
    "2  1  0  0 ";

// The same records in the exact form.
const std::string ExactExample =
    " 12   2  57   8  41 0.31234 0.06789 47.25 0.2618 7     1   0   5     3 14  7  0  9 11 ";
const std::string ExactSectors =
    "  3   3   2   1  19 0.21 0.33 17.5 0.31 3     1   1   9     0  1  2  3  4  5  6  7  8  9 ";
const std::string ExactCorners =
    "  4   4   7   0  33 0.61 0.12 60 0.1 5     0   0  16    15 14 13 12 11 10  9  8  7  6  5  4  3  2  1  0  0 ";

std::optional<std::string> recordOf(const std::string& path) {
  const PngRecord got = readPngRecord(path);
  EXPECT_TRUE(got.readable) << path << ": " << got.problem;
  return got.record;
}

TEST(PngRecord, PicturesFromRecordsCarryTheirLine) {
  ScratchDir dir;
  const std::string file = dir.file("MORVANEL.txt");
  writeBytes(file, parameterFile({Example, Sectors, Corners}));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> pictures;  // file, its line
  };
  // clang-format off
  const Case cases[] = {
      {"--line", {"--line", Sectors, "--out", dir.file("l.png")}, {{"l.png", ExactSectors}}},
      {"--line at scale 2", {"--line", Example, "--out", dir.file("s.png"), "--scale", "2"},
       {{"s.png", ExactExample}}},
      {"--line in the exact form", {"--line", ExactCorners, "--out", dir.file("e.png")}, {{"e.png", ExactCorners}}},
      {"--record", {"--file", file, "--record", "4", "--out", dir.file("r.png")}, {{"r.png", ExactCorners}}},
      {"--all", {"--file", file, "--all", "--out", dir.file("all"), "--jobs", "2"},
       {{"all/0012.png", ExactExample}, {"all/0003.png", ExactSectors}, {"all/0004.png", ExactCorners}}},
      {"a wallpaper", {"--line", Example, "--out", dir.file("w.png"), "--wallpaper", "800x600"},
       {{"w.png", ExactExample}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun r = runTool(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& [name, line] : c.pictures) EXPECT_EQ(recordOf(dir.file(name)), line) << name;
  }
}

// A seeded picture carries the values its pass used; its record in the
// parameter file --params writes is the same values in the file's rounding
// (b and c limited below 1).
TEST(PngRecord, SeededPicturesCarryTheValuesOfTheirSavedRecord) {
  ScratchDir dir;
  const std::string params = dir.file("params.txt");
  const ToolRun r = runTool({"--seed", "7", "--count", "6", "--out", dir.file("p"), "--params", params, "--sheet",
                             dir.file("sheet.png"), "--jobs", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The parameter file: header, empty line, records 1..6, each ended by CR LF.
  std::string text = readBytes(params);
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), 8u);
  HeadlessPlatform platform;
  Services svc(platform);
  for (int n = 1; n <= 6; ++n) {
    const std::string name = "p/000" + std::to_string(n) + ".png";
    const std::optional<std::string> carried = recordOf(dir.file(name));
    ASSERT_TRUE(carried) << name;
    ParameterSet p;
    ColourList colours;
    EXPECT_EQ(parseRecordLine(svc, *carried, p, colours), float(n)) << name;
    EXPECT_EQ(formatRecord(svc.format, static_cast<int16_t>(n), savedParameters(p), colours),
              lines[static_cast<size_t>(n) + 1])
        << name;
  }
  EXPECT_EQ(recordOf(dir.file("sheet.png")), std::nullopt);
}

// --png renders the line a picture carries as --line renders it.
TEST(PngRecord, PngInputRendersItsLineLikeLine) {
  ScratchDir dir;
  const std::string source = dir.file("source.png");
  ASSERT_EQ(runTool({"--line", Sectors, "--out", source}).status, 0);
  struct Case {
    const char* what;
    std::vector<std::string> extra;  // after the input, writing into "a" (and "b")
  };
  const Case cases[] = {
      {"picture", {"--out", "@a.png"}},
      {"enlarged", {"--out", "@a.png", "--scale", "3"}},
      {"grid", {"--grid", "@a.txt"}},
      {"animation", {"--animate", "@a.gif", "--fps", "5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = [&](std::vector<std::string> args, const std::string& prefix) {
      std::string written;
      for (std::string a : c.extra) {
        if (a[0] == '@') written = a = dir.file(prefix + a.substr(1));
        args.push_back(a);
      }
      EXPECT_EQ(runTool(args).status, 0);
      return readBytes(written);
    };
    const std::string fromPng = run({"--png", source}, "png-");
    const std::string fromLine = run({"--line", Sectors}, "line-");
    EXPECT_FALSE(fromPng.empty());
    EXPECT_EQ(fromPng, fromLine);
  }
}

// What the tool writes comes back exactly: every picture of a seeded run,
// read back from its PNG, is the same picture pixel for pixel (and the same
// file, record and all).
TEST(PngRecord, SeededPicturesComeBackFromTheirPngPixelForPixel) {
  ScratchDir dir;
  ASSERT_EQ(runTool({"--seed", "11", "--count", "200", "--out", dir.file("seeded")}).status, 0);
  for (int n = 1; n <= 200; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.png", n);
    const std::string source = dir.file(std::string("seeded/") + name);
    const std::string back = dir.file(std::string("back-") + name);
    const ToolRun r = runTool({"--png", source, "--out", back, "--jobs", "1"});
    ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    const Decoded before = decodePng(source), after = decodePng(back);
    ASSERT_TRUE(before.ok && after.ok) << name;
    EXPECT_TRUE(before.pixels == after.pixels) << name << " comes back as another picture";
    EXPECT_EQ(readBytes(back), readBytes(source)) << name;
  }
}

// A PNG written before the exact form, carrying a record line of the
// parameter file, renders as that line always did.
TEST(PngRecord, PngWithARecordLineRendersAsThatLine) {
  ScratchDir dir;
  const std::string old = dir.file("old.png");
  Framebuffer blank{};
  ASSERT_TRUE(writePng(old, blank, IfExists::Replace, Example).ok());
  ASSERT_EQ(runTool({"--png", old, "--out", dir.file("back.png")}).status, 0);
  ASSERT_EQ(runTool({"--line", Example, "--out", dir.file("line.png")}).status, 0);
  const Decoded back = decodePng(dir.file("back.png")), line = decodePng(dir.file("line.png"));
  ASSERT_TRUE(back.ok && line.ok);
  EXPECT_TRUE(back.pixels == line.pixels);
  EXPECT_EQ(recordOf(dir.file("back.png")), ExactExample);
}

TEST(PngRecord, PngInputWithoutRecordSaysWhy) {
  ScratchDir dir;
  const std::string file = dir.file("MORVANEL.txt");
  writeBytes(file, parameterFile({Example}));
  ASSERT_EQ(runTool({"--file", file, "--all", "--sheet", dir.file("sheet.png")}).status, 0);
  writeBytes(dir.file("text.png"), "nr  fig fig2\r\n");
  const std::string out = dir.file("out.png");
  struct Case {
    const char* what;
    std::string png;
    std::vector<std::string> message;
  };
  const Case cases[] = {
      {"a sheet", dir.file("sheet.png"), {"sheet.png: carries no record line", "MORVANEL record"}},
      {"not a PNG", dir.file("text.png"), {"text.png: cannot be read: not a PNG file"}},
      {"missing", dir.file("none.png"), {"none.png: cannot be read: No such file"}},
      {"a directory", dir.file(""), {"is a directory, not a PNG file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun r = runTool({"--png", c.png, "--out", out});
    EXPECT_EQ(r.status, status::BadInput);
    EXPECT_EQ(r.errLines(), 1) << r.err;
    for (const std::string& part : c.message) EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

}  // namespace
}  // namespace mv::render::test
