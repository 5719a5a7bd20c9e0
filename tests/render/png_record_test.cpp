// Every picture the tool writes carries its record line in a PNG text
// chunk, the line the program would save for it; a contact sheet, which is
// no one picture, carries none.
#include <gtest/gtest.h>

#include <filesystem>

#include "image/png_writer.h"
#include "tests/render/support.h"

namespace mv::render::test {
namespace {

const std::string Example =
    " 12   2  57   8  41 .31234 .06789 47.2500 0.26180     7     1   0   5     3 14  7  0  9 11 ";
// Family 3, turned and mirrored.
const std::string Sectors = "  3   3   2   1  19 .21000 .33000 17.5000 0.31000     3     1   1   9     0  1  2  3  4  5  6  7  8  9 ";
// kl 16: the seventeenth colour position is written as 0.
const std::string Corners =
    "  4   4   7   0  33 .61000 .12000 60.0000 0.10000     5     0   0  16    15 14 13 12 11 10  9  8  7  6  5  4  3  2  1  0  0 ";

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
  const Case cases[] = {
      {"--line", {"--line", Sectors, "--out", dir.file("l.png")}, {{"l.png", Sectors}}},
      {"--line at scale 2", {"--line", Example, "--out", dir.file("s.png"), "--scale", "2"}, {{"s.png", Example}}},
      {"--record", {"--file", file, "--record", "4", "--out", dir.file("r.png")}, {{"r.png", Corners}}},
      {"--all", {"--file", file, "--all", "--out", dir.file("all"), "--jobs", "2"},
       {{"all/0012.png", Example}, {"all/0003.png", Sectors}, {"all/0004.png", Corners}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun r = runTool(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& [name, line] : c.pictures) EXPECT_EQ(recordOf(dir.file(name)), line) << name;
  }
}

TEST(PngRecord, SeededPicturesCarryTheLineOfTheirSavedRecord) {
  ScratchDir dir;
  const std::string params = dir.file("params.txt");
  const ToolRun r = runTool({"--seed", "7", "--count", "6", "--out", dir.file("p"), "--params", params,
                             "--sheet", dir.file("sheet.png"), "--jobs", "3"});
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
  for (int n = 1; n <= 6; ++n) {
    const std::string name = "p/000" + std::to_string(n) + ".png";
    EXPECT_EQ(recordOf(dir.file(name)), lines[static_cast<size_t>(n) + 1]) << name;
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
