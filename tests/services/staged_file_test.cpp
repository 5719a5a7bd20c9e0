// Files moved into place only when complete: what a failed or refused move
// leaves, and the next free name found by moving without replacing.
#include "services/staged_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "tests/support/scratch.h"

namespace mv {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::readBytes;
using testing::writeBytes;

std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

TEST(StagedFile, NothingShowsUnderTheTargetsNameBeforeTheMove) {
  ScratchDir dir;
  const std::string target = dir.file("a.txt");
  writeBytes(target, "old");
  {
    StagedFile file;
    ASSERT_TRUE(file.open(target));
    ASSERT_TRUE(file.write("new", 3));
    EXPECT_EQ(readBytes(target), "old");
    EXPECT_EQ(namesIn(dir.file("")).size(), 2u);
  }  // never moved: the temporary goes
  EXPECT_EQ(namesIn(dir.file("")), std::set<std::string>{"a.txt"});
  EXPECT_EQ(readBytes(target), "old");
  int error = -1;
  ASSERT_TRUE(writeFileWhole(target, "new", Placing::Replace, error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(readBytes(target), "new");
  EXPECT_EQ(namesIn(dir.file("")), std::set<std::string>{"a.txt"});
}

TEST(StagedFile, WithoutReplacingAnExistingNameIsLeftAndAnotherCanBeTried) {
  ScratchDir dir;
  writeBytes(dir.file("n-1"), "taken");
  StagedFile file;
  ASSERT_TRUE(file.open(dir.file("n-1")));
  ASSERT_TRUE(file.write("mine", 4));
  EXPECT_FALSE(file.commit(Placing::NoReplace));
  EXPECT_EQ(file.error(), EEXIST);
  EXPECT_EQ(readBytes(dir.file("n-1")), "taken");
  ASSERT_TRUE(file.commit(Placing::NoReplace, dir.file("n-2")));
  EXPECT_EQ(readBytes(dir.file("n-2")), "mine");
  EXPECT_EQ(namesIn(dir.file("")), (std::set<std::string>{"n-1", "n-2"}));
}

TEST(StagedFile, FailuresSayWhyAndLeaveNothing) {
  ScratchDir dir;
  int error = 0;
  EXPECT_FALSE(writeFileWhole(dir.file("none/a.txt"), "x", Placing::Replace, error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(writeFileWhole(dir.file(""), "x", Placing::Replace, error));
  EXPECT_EQ(error, EISDIR);
  if (fs::exists("/dev/full")) {
    EXPECT_FALSE(writeFileWhole("/dev/full", "x", Placing::Replace, error));
    EXPECT_EQ(error, ENOSPC);
  }
  EXPECT_TRUE(writeFileWhole("/dev/null", "x", Placing::Replace, error));
  EXPECT_TRUE(namesIn(dir.file("")).empty());
}

}  // namespace
}  // namespace mv
