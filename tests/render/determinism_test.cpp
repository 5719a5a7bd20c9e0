// The files of a run do not depend on the number of workers, nor on the
// run: the same seed or file gives the same bytes every time.
#include <gtest/gtest.h>

#include <map>

#include "tests/render/support.h"

namespace mv::render::test {
namespace {

// Every file under `root`, by its path below it.
std::map<std::string, std::string> filesUnder(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[std::filesystem::relative(entry.path(), root).string()] = readBytes(entry.path().string());
    }
  }
  return files;
}

struct Outcome {
  ToolRun run;
  std::map<std::string, std::string> files;
};

Outcome seeded(const std::string& jobs) {
  ScratchDir dir;
  std::vector<std::string> args = {"--seed",   "4711.25",
                                   "--count",  "24",
                                   "--out",    dir.file("out/pictures"),
                                   "--params", dir.file("out/params.txt"),
                                   "--sheet",  dir.file("out/sheet.png")};
  if (!jobs.empty()) args.insert(args.end(), {"--jobs", jobs});
  Outcome o{runTool(args), {}};
  o.files = filesUnder(dir.file("out"));
  return o;
}

TEST(Determinism, SeededRunsGiveTheSameFilesWithAnyNumberOfWorkers) {
  const Outcome one = seeded("1");
  ASSERT_EQ(one.run.status, 0) << one.run.err;
  EXPECT_EQ(one.files.size(), 24u + 2u);
  for (const std::string jobs : {"1", "4", "7", "64", ""}) {
    SCOPED_TRACE("jobs " + jobs);
    const Outcome other = seeded(jobs);
    EXPECT_EQ(other.run.status, 0) << other.run.err;
    EXPECT_TRUE(other.files == one.files);
  }
}

TEST(Determinism, AllGivesTheSameFilesAndMessagesWithAnyNumberOfWorkers) {
  ScratchDir dir;
  const std::string file = dir.file("MORVANEL.txt");
  // Drawable records between ones that cannot be computed, numbers repeated.
  std::vector<std::string> records;
  const Outcome seededRun = seeded("4");
  {
    std::string text = seededRun.files.at("params.txt");
    size_t at = text.find("\r\n\r\n") + 4;
    while (at < text.size()) {
      const size_t end = text.find("\r\n", at);
      records.push_back(text.substr(at, end - at));
      at = end + 2;
    }
  }
  ASSERT_EQ(records.size(), 24u);
  records[3] = "  2" + records[3].substr(3);
  records[5] = "  5   1   4   0   0 .50000 .00000 50.0000 0.20000     1     0   0   5     1  2  3  4  5  6 ";
  records[9] = "  9   5   0   0   0 .50000 .50000 50.0000 0.20000     1     0   0   5     1  2  3  4  5  6 ";
  writeBytes(file, parameterFile(records));

  auto run = [&](const std::string& jobs) {
    ScratchDir out;
    Outcome o{
        runTool({"--file", file, "--all", "--out", out.file("d"), "--sheet", out.file("d/sheet.png"), "--jobs", jobs}),
        {}};
    o.files = filesUnder(out.file("d"));
    return o;
  };
  const Outcome one = run("1");
  EXPECT_EQ(one.run.status, 1);
  EXPECT_EQ(one.run.errLines(), 2) << one.run.err;
  EXPECT_EQ(one.files.size(), 22u + 1u);
  EXPECT_EQ(one.files.count("0002-2.png"), 1u);
  // Records written by a seeded run are recalled with their rounded values,
  // which can change single cells, never the whole picture's numbering.
  for (const std::string jobs : {"3", "16"}) {
    SCOPED_TRACE("jobs " + jobs);
    const Outcome other = run(jobs);
    EXPECT_EQ(other.run.status, one.run.status);
    EXPECT_EQ(other.run.err, one.run.err);
    EXPECT_TRUE(other.files == one.files);
  }
}

// The pictures of a slideshow are computed and encoded on the workers and
// joined in order: the file is the same for any number of them, and a
// slideshow of one picture is that picture's own build-up.
TEST(Determinism, SlideshowIsTheSameWithAnyNumberOfWorkers) {
  ScratchDir dir;
  auto slideshow = [&](const std::string& count, const std::string& jobs, std::vector<std::string> more = {}) {
    const std::string gif = dir.file("show-" + count + "-" + jobs + ".gif");
    std::vector<std::string> args = {"--seed",      "4711.25", "--count", count,    "--animate", gif,
                                     "--slideshow", "--fps",   "6",       "--jobs", jobs};
    args.insert(args.end(), more.begin(), more.end());
    const ToolRun r = runTool(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return readBytes(gif);
  };
  const std::string one = slideshow("9", "1");
  ASSERT_FALSE(one.empty());
  for (const std::string jobs : {"2", "4", "16"}) {
    SCOPED_TRACE("jobs " + jobs);
    EXPECT_TRUE(slideshow("9", jobs) == one);
  }
  EXPECT_TRUE(slideshow("3", "1", {"--scale", "2"}) == slideshow("3", "3", {"--scale", "2"}));

  const ToolRun alone =
      runTool({"--seed", "4711.25", "--count", "1", "--animate", dir.file("alone"), "--fps", "6", "--jobs", "1"});
  ASSERT_EQ(alone.status, 0) << alone.err;
  EXPECT_TRUE(slideshow("1", "1") == readBytes(dir.file("alone/0001.gif")));
}

}  // namespace
}  // namespace mv::render::test
