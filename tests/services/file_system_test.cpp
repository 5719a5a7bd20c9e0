// The file system in memory behaves as the real one does where the services
// and the tests lean on it: the same steps give the same bytes and reasons.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include "services/files/file_system.h"
#include "services/files/memory_file_system.h"
#include "tests/support/scratch.h"

namespace mv {
namespace {

using testing::ScratchDir;

// Runs each test body twice, once per bool parameter: true works on the system's files inside a
// scratch directory, false on the file system in memory. Tests reach files through files() and
// path(), so the same steps and expected values hold for both.
class BothFileSystems : public ::testing::TestWithParam<bool> {
 protected:
  bool real() const { return GetParam(); }
  FileSystem& files() { return real() ? systemFileSystem() : static_cast<FileSystem&>(memory_); }
  // A plain name such as "a" becomes "d/a" in memory, so both kinds work one level below a
  // directory.
  std::string path(const std::string& name) const { return real() ? dir_.file(name) : "d/" + name; }

  // The parent has to exist before the first put(): creating a file does not create its directory,
  // as the ENOENT for "no/a" shows. Runs on the real files leave this entry unused.
  void SetUp() override { memory_.addDirectory("d"); }

  // Any failed open gives "<missing>", which keeps an absent file apart from an empty one. The
  // length comes from the open handle's status.
  std::string bytesOf(const std::string& name) {
    FileSystem::Handle h = -1;
    if (files().open(path(name), OpenMode{.read = true}, h) != 0) return "<missing>";
    FileStatus st;
    files().status(h, st);
    std::string out;
    readAllAt(files(), h, out, static_cast<size_t>(st.size), 0);
    files().close(h);
    return out;
  }
  // Creates the file or replaces its whole contents. A failed ASSERT here leaves only this helper;
  // the calling test records the failure and runs on.
  void put(const std::string& name, const std::string& bytes) {
    FileSystem::Handle h = -1;
    ASSERT_EQ(files().open(path(name), OpenMode{.write = true, .create = true, .truncate = true}, h), 0);
    ASSERT_EQ(writeAll(files(), h, bytes), 0);
    ASSERT_EQ(files().close(h), 0);
  }

  ScratchDir dir_;
  MemoryFileSystem memory_;
};

TEST_P(BothFileSystems, OpeningGivesTheSameReasons) {
  put("a", "abc");
  FileSystem::Handle h = -1;
  EXPECT_EQ(files().open(path("none"), OpenMode{.read = true}, h), ENOENT);
  EXPECT_EQ(files().open(path("no/a"), OpenMode{.write = true, .create = true}, h), ENOENT);
  // "a" is a regular file, so using it as a directory gives ENOTDIR rather than ENOENT.
  EXPECT_EQ(files().open(path("a/b"), OpenMode{.read = true}, h), ENOTDIR);
  EXPECT_EQ(files().open(path("a"), OpenMode{.write = true, .create = true, .exclusive = true}, h), EEXIST);
  // 300 characters exceed the 255 that common file systems allow for one name.
  EXPECT_EQ(files().open(path(std::string(300, 'n')), OpenMode{.write = true, .create = true}, h), ENAMETOOLONG);
  EXPECT_TRUE(files().isDirectory(real() ? dir_.file("") : "d"));
  EXPECT_FALSE(files().isDirectory(path("a")));
}

TEST_P(BothFileSystems, AppendingWritesGoToTheEndWhereverTheyAreAimed) {
  put("a", "abc");
  FileSystem::Handle h = -1;
  ASSERT_EQ(files().open(path("a"), OpenMode{.write = true, .append = true}, h), 0);
  // The handle was opened at three bytes and the file now has six. "XY" must land at 6, and the
  // "Z" aimed at offset 0 at 8.
  put("a", "abcdef");  // another writer in between
  EXPECT_EQ(files().write(h, "XY", 2).bytes, 2u);
  EXPECT_EQ(files().writeAt(h, "Z", 1, 0).bytes, 1u);
  // The handle was opened without read, which is an error even when no bytes are asked for.
  EXPECT_EQ(files().read(h, nullptr, 0).error, EBADF);
  EXPECT_EQ(files().close(h), 0);
  EXPECT_EQ(bytesOf("a"), "abcdefXYZ");
}

TEST_P(BothFileSystems, WritesAtAnOffsetTruncateAndSync) {
  put("a", "abcdef");
  FileSystem::Handle h = -1;
  ASSERT_EQ(files().open(path("a"), OpenMode{.read = true, .write = true}, h), 0);
  // "abcdef" becomes "abXYef", and the cut to five bytes leaves "abXYe".
  EXPECT_EQ(writeAllAt(files(), h, "XY", 2), 0);
  EXPECT_EQ(files().truncate(h, 5), 0);
  EXPECT_EQ(files().sync(h), 0);
  FileStatus st;
  EXPECT_EQ(files().status(h, st), 0);
  EXPECT_EQ(st.size, 5);
  EXPECT_TRUE(st.regular);
  std::string tail;
  // Ten bytes are asked for from offset 3 but two are left: reaching the end gives a short result,
  // not an error.
  EXPECT_EQ(readAllAt(files(), h, tail, 10, 3), 0);
  EXPECT_EQ(tail, "Ye");
  EXPECT_EQ(files().close(h), 0);
  EXPECT_EQ(bytesOf("a"), "abXYe");
}

// A lock belongs to the opening, not to the process, so two handles of one test can stand for two
// programs.
TEST_P(BothFileSystems, LocksOfTwoOpeningsExcludeEachOther) {
  put("a", "");
  FileSystem::Handle one = -1, two = -1;
  ASSERT_EQ(files().open(path("a"), OpenMode{.read = true, .write = true}, one), 0);
  ASSERT_EQ(files().open(path("a"), OpenMode{.read = true, .write = true}, two), 0);
  EXPECT_EQ(files().lock(one, LockKind::Exclusive, LockWait::DontWait), 0);
  EXPECT_EQ(files().lock(two, LockKind::Exclusive, LockWait::DontWait), EWOULDBLOCK);
  EXPECT_EQ(files().lock(two, LockKind::Shared, LockWait::DontWait), EWOULDBLOCK);
  EXPECT_EQ(files().lock(one, LockKind::Unlock, LockWait::Wait), 0);
  EXPECT_EQ(files().lock(two, LockKind::Shared, LockWait::DontWait), 0);
  EXPECT_EQ(files().lock(one, LockKind::Shared, LockWait::DontWait), 0);
  // Both handles hold a shared lock here, so neither can be raised to exclusive until the other
  // lets go.
  EXPECT_EQ(files().lock(one, LockKind::Exclusive, LockWait::DontWait), EWOULDBLOCK);
  EXPECT_EQ(files().close(two), 0);  // closing gives its lock up
  EXPECT_EQ(files().lock(one, LockKind::Exclusive, LockWait::DontWait), 0);
  EXPECT_EQ(files().close(one), 0);
}

TEST_P(BothFileSystems, RenameWithAndWithoutReplacing) {
  put("a", "1");
  put("b", "2");
  EXPECT_EQ(files().rename(path("a"), path("b"), Replace::Refused), EEXIST);
  // A refused rename must leave the source in place.
  EXPECT_EQ(bytesOf("a"), "1");
  EXPECT_EQ(files().rename(path("a"), path("c"), Replace::Refused), 0);
  EXPECT_EQ(bytesOf("a"), "<missing>");
  EXPECT_EQ(bytesOf("c"), "1");
  EXPECT_EQ(files().rename(path("c"), path("b"), Replace::Allowed), 0);
  EXPECT_EQ(bytesOf("b"), "1");
  EXPECT_EQ(files().rename(path("none"), path("x"), Replace::Allowed), ENOENT);
  EXPECT_EQ(files().remove(path("b")), 0);
  EXPECT_EQ(files().remove(path("b")), ENOENT);
}

TEST_P(BothFileSystems, StatusOfANameAndPermissions) {
  put("a", "abc");
  FileStatus st;
  ASSERT_EQ(files().statusOf(path("a"), st), 0);
  EXPECT_EQ(st.size, 3);
  EXPECT_TRUE(st.regular);
  EXPECT_FALSE(st.directory);
  ASSERT_EQ(files().statusOf(real() ? dir_.file("") : "d/", st), 0);
  EXPECT_TRUE(st.directory);
  EXPECT_EQ(files().statusOf(path("none"), st), ENOENT);
  EXPECT_EQ(files().statusOf(path("a/b"), st), ENOTDIR);
  // A name that is not a symbolic link comes back unchanged.
  EXPECT_EQ(files().linkedName(path("a")), path("a"));
  FileSystem::Handle h = -1;
  ASSERT_EQ(files().open(path("a"), OpenMode{.write = true}, h), 0);
  EXPECT_EQ(files().setPermissions(h, 0640), 0);
  EXPECT_EQ(files().status(h, st), 0);
  EXPECT_EQ(st.permissions, 0640u);
  EXPECT_EQ(files().close(h), 0);
  // The permissions were set through the handle and must also show under the name after closing.
  ASSERT_EQ(files().statusOf(path("a"), st), 0);
  EXPECT_EQ(st.permissions, 0640u);
}

std::string kindName(const ::testing::TestParamInfo<bool>& kind) { return kind.param ? "Real" : "Memory"; }
INSTANTIATE_TEST_SUITE_P(RealAndMemory, BothFileSystems, ::testing::Values(true, false), kindName);

TEST(MemoryFileSystem, FailuresHookAndLog) {
  using Call = MemoryFileSystem::Call;
  MemoryFileSystem files;
  files.setContents("f", "abc");
  // Another writer's bytes land between the open and the write.
  files.beforeCall = [&](Call call, const std::string& name) {
    // Runs before every write, including the one that fails, so each of the four writes below is
    // preceded by "other\n".
    if (call == Call::Write) files.contents(name) += "other\n";
  };
  // Skips one write, lets the next move two bytes, then fails the one after with ENOSPC.
  files.failNext(Call::Write, ENOSPC, 1, 2);
  FileSystem::Handle h = -1;
  ASSERT_EQ(files.open("f", OpenMode{.write = true, .append = true}, h), 0);
  EXPECT_EQ(files.write(h, "1", 1).bytes, 1u);      // the one skipped
  EXPECT_EQ(files.write(h, "234", 3).bytes, 2u);    // moves two bytes ...
  EXPECT_EQ(files.write(h, "4", 1).error, ENOSPC);  // ... and the next fails
  EXPECT_EQ(files.write(h, "5", 1).bytes, 1u);
  EXPECT_EQ(files.close(h), 0);
  // The two "other\n" in a row mark the failed write: its hook ran, but its "4" was not stored.
  EXPECT_EQ(files.contents("f"), "abcother\n1other\n23other\nother\n5");
  // Open, four writes and close: the failed write is logged too, while setContents() and
  // contents() are not.
  ASSERT_EQ(files.calls().size(), 6u);
  EXPECT_EQ(files.calls()[0], std::make_pair(Call::Open, std::string("f")));
  EXPECT_EQ(files.calls()[5], std::make_pair(Call::Close, std::string("f")));
}

}  // namespace
}  // namespace mv
