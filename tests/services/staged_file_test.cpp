// Files moved into place only when complete: what a failed or refused move
// leaves, and the next free name found by moving without replacing. The
// failures of the disk are played by the file system in memory; a few
// cases keep the real one.
#include "services/staged_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "services/files/memory_file_system.h"
#include "tests/support/scratch.h"

namespace mv {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::readBytes;
using testing::writeBytes;
using Call = MemoryFileSystem::Call;

// The names come back as a set, so a comparison does not depend on the order in which the
// directory lists them, and a temporary left behind shows up as one name too many.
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
    // Two names are the target and the temporary, so the temporary lies in the target's own
    // directory while it is being written.
    EXPECT_EQ(namesIn(dir.file("")).size(), 2u);
  }  // never moved: the temporary goes
  EXPECT_EQ(namesIn(dir.file("")), std::set<std::string>{"a.txt"});
  EXPECT_EQ(readBytes(target), "old");
  // Starts at -1 so that the 0 expected below must have been stored by the successful call.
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
  // A refused move keeps the staged bytes: the same object is committed again below under n-2
  // without a second write, which is how a caller steps on to the next free name.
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
  // The directory "none" does not exist and is not created on the way.
  EXPECT_FALSE(writeFileWhole(dir.file("none/a.txt"), "x", Placing::Replace, error));
  EXPECT_EQ(error, ENOENT);
  // An empty name makes the path of the directory itself, which a file must not replace.
  EXPECT_FALSE(writeFileWhole(dir.file(""), "x", Placing::Replace, error));
  EXPECT_EQ(error, EISDIR);
  // Not every system has this device. Where it exists, each write to it fails with ENOSPC.
  if (fs::exists("/dev/full")) {
    EXPECT_FALSE(writeFileWhole("/dev/full", "x", Placing::Replace, error));
    EXPECT_EQ(error, ENOSPC);
  }
  EXPECT_TRUE(writeFileWhole("/dev/null", "x", Placing::Replace, error));
  EXPECT_TRUE(namesIn(dir.file("")).empty());
}

// Whatever step fails, the old file stays byte for byte (or there stays
// none), no temporary is left behind, nothing stays open, and the step's
// reason is the error.
TEST(StagedFile, AFailedStepLeavesTheOldFileAndNoTemporary) {
  struct Case {
    const char* what;
    Call call;
    int error;
    size_t capacity;  // 0: no limit
  };
  const Case cases[] = {
      {"the temporary cannot be made", Call::Open, EACCES, 0},
      {"a write fails", Call::Write, EIO, 0},
      {"the disk fills up", Call::Write, 0, 10},
      {"the quota is reached", Call::Write, EDQUOT, 0},
      {"the flush to the disk fails", Call::Sync, EIO, 0},
      {"closing reports a late write error", Call::Close, EIO, 0},
      {"the move fails", Call::Rename, EXDEV, 0},
  };
  // 64 bytes go past the capacity of 10 in the full-disk case, whether or not the 3 bytes of the
  // old file are counted as well.
  const std::string bytes(64, 'n');
  for (const Case& c : cases) {
    for (const bool targetExists : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (targetExists ? ", replacing a file" : ", a new file"));
      MemoryFileSystem files;
      files.addDirectory("d");
      if (targetExists) files.setContents("d/a.txt", "old");
      if (c.capacity > 0) files.setCapacity(c.capacity);
      // The full-disk case has error 0 and arms no failure: there the capacity alone must stop the
      // write, and ENOSPC is expected in place of the 0.
      if (c.error != 0) files.failNext(c.call, c.error);
      int error = 0;
      EXPECT_FALSE(writeFileWhole("d/a.txt", bytes, Placing::Replace, error, files));
      EXPECT_EQ(error, c.error != 0 ? c.error : ENOSPC);
      EXPECT_EQ(files.exists("d/a.txt"), targetExists);
      if (targetExists) {
        EXPECT_EQ(files.contents("d/a.txt"), "old");
      }
      EXPECT_EQ(files.openHandles(), 0u);
      bool leftover = false;
      // The test does not know what the temporary is called, so it takes each name seen in the
      // recorded calls and asks whether one other than the target still exists.
      for (const auto& [call, name] : files.calls()) leftover = leftover || (name != "d/a.txt" && files.exists(name));
      EXPECT_FALSE(leftover);
    }
  }
}

TEST(StagedFile, AReplacementKeepsThePermissionsOfTheFileItReplaces) {
  MemoryFileSystem files;
  files.addDirectory("d");
  files.setContents("d/a.txt", "old");
  // The replacement is written as a new file with permissions of its own, so 0600 after the move
  // shows that the old file's mode was carried over.
  files.setPermissions("d/a.txt", 0600);
  int error = 0;
  ASSERT_TRUE(writeFileWhole("d/a.txt", "new", Placing::Replace, error, files));
  EXPECT_EQ(files.contents("d/a.txt"), "new");
  EXPECT_EQ(files.permissions("d/a.txt"), 0600u);
}

}  // namespace
}  // namespace mv
