// Parameter files that fight back, against the real program in a window: a
// file that cannot be written, a directory in its place, a full file
// system, a hundred thousand records, lines of a megabyte, binary garbage.
// Each gives its error report ("Error N at pgm-ctr: P", status 1, then the
// file and the system's reason in words) or works,
// in bounded time, and never changes what the file held before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "paramfile/record.h"
#include "services/textfile.h"
#include "shell/texts/texts.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/screens.h"

namespace mv::e2e {
namespace {

const std::string FreshFile = std::string(pictures::FileHeader) + "\r\n\r\n";
const std::string Record12 =
    " 12   2  57   8  41 .31234 .06789 47.2500 0.26180     7     1   0   5     3 14  7  0  9 11 ";

// The record line with another number in its first three columns.
std::string numbered(int nr) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%3d", nr);
  return std::string(digits) + Record12.substr(3);
}

std::string errorLine(int number, int place) {
  return "Error " + std::to_string(number) + " at pgm-ctr: " + std::to_string(place);
}

// The report line, then the line in words (Dutch: the program is morvanel).
std::string reportWithWords(int number, int place, const std::string& words) {
  return errorLine(number, place) + "\n" + words + "\n";
}

const std::string OpenForAppending = " (het parameterbestand kan niet worden geopend om toe te voegen)";

// A file system of its own, mounted on a directory for one test.
class Mount {
 public:
  Mount(const std::string& target, const char* type, unsigned long flags, const std::string& options,
        const std::string& source = "none") {
    ok_ = ::mount(source.c_str(), target.c_str(), type, flags, options.empty() ? nullptr : options.c_str()) == 0;
    if (ok_) target_ = target;
    error_ = ok_ ? "" : std::strerror(errno);
  }
  ~Mount() {
    if (ok_) ::umount2(target_.c_str(), MNT_DETACH);
  }
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

 private:
  bool ok_ = false;
  std::string target_;
  std::string error_;
};

// The immutable flag on a file (root ignores read-only modes), removed again.
class Immutable {
 public:
  explicit Immutable(const std::string& path) : path_(path) { ok_ = set(true); }
  ~Immutable() {
    if (ok_) set(false);
  }
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  bool ok() const { return ok_; }

 private:
  bool set(bool on) {
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }
  std::string path_;
  bool ok_ = false;
};

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (onPath("xdotool").empty()) GTEST_SKIP() << "skipped: xdotool is not installed (Debian package xdotool)";
    x_.emplace();
    if (!x_->started()) GTEST_SKIP() << "skipped: " << x_->error();
    work_ = dir_.file("work");
    ::mkdir(work_.c_str(), 0755);
  }

  std::string path() const { return work_ + "/MORVANEL.txt"; }

  Session& start() {
    session_.emplace(*x_, MORVANEL_BIN, work_);
    return *session_;
  }

  // Either the error report at start-up or help page 1, within the bound.
  // Returns the exit status, or nothing when the program runs.
  std::optional<int> startUp(Session& s) {
    const Framebuffer page1 = helpPage1(dutchTexts());
    bool shown = false;
    std::optional<int> status;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(bound(60));
    while (std::chrono::steady_clock::now() < deadline) {
      status = s.wait(0.1);
      if (status) return status;
      if (differingPixels(s.shot(), page1) == 0) {
        shown = true;
        break;
      }
    }
    EXPECT_TRUE(shown) << "neither an error report nor the help page within 60 s";
    return std::nullopt;
  }

  // From help page 1: both pages, ENTER after the first picture, ESC
  // after the next; the exit status.
  int saveOne(Session& s) {
    const Framebuffer page2 = helpPage2(dutchTexts());
    s.keys({"x"});
    s.nudgeUntilScreen([&](const ColourImage& img) { return differingPixels(img, page2) == 0; }, 20);
    s.keys({"y"});
    s.nudgeUntilScreen([&](const ColourImage& img) { return differingPixels(img, page2) != 0; }, 20);
    s.keys({"Return"});
    s.keys({"Escape"});
    auto status = s.wait(bound(60));
    EXPECT_TRUE(status.has_value()) << "the program did not end after ENTER and ESC";
    return status.value_or(-1);
  }

  // The program works with the file: it starts, a save appends exactly one
  // record numbered `next`, and the earlier content stays as it was.
  void expectWorks(const std::string& before, int next) {
    Session& s = start();
    ASSERT_FALSE(startUp(s).has_value()) << s.errors();
    EXPECT_EQ(saveOne(s), 0) << s.errors();
    const std::string after = readBytes(path());
    ASSERT_GE(after.size(), before.size());
    EXPECT_TRUE(after.compare(0, before.size(), before) == 0) << "the earlier content changed";
    const std::string added = after.substr(before.size());
    char number[8];
    std::snprintf(number, sizeof number, "%3d ", next);
    EXPECT_EQ(added.substr(0, 4), number) << added.substr(0, 80);
    EXPECT_EQ(added.find("\r\n"), added.size() - 2) << "not one record line";
  }

  // The program ends at start-up with this report, followed by these words,
  // and leaves the file.
  void expectReportAtStart(int number, int place, const std::string& words,
                           const std::function<std::string()>& content) {
    const std::string before = content();
    Session& s = start();
    auto status = startUp(s);
    ASSERT_TRUE(status.has_value()) << "the program started";
    EXPECT_EQ(*status, 1);
    EXPECT_NE(s.errors().find(reportWithWords(number, place, words)), std::string::npos) << s.errors();
    EXPECT_FALSE(s.windowShown()) << "the window stays after the report";
    EXPECT_EQ(content(), before);
  }

  ScratchDir dir_;
  std::string work_;
  std::optional<XServer> x_;
  std::optional<Session> session_;
};

TEST_F(FilesTest, ReadOnlyFileIsReportedAtStartUp) {
  const std::string content = FreshFile + Record12 + "\r\n";
  writeBytes(path(), content);
  if (::geteuid() != 0) {
    ::chmod(path().c_str(), 0444);
    expectReportAtStart(err::AccessDenied, place::OpenAppend, "MORVANEL.txt: geen toestemming" + OpenForAppending,
                        [&] { return readBytes(path()); });
    return;
  }
  // Root writes through read-only modes: the immutable flag, or else a
  // read-only bind mount of the directory.
  {
    Immutable immutable(path());
    if (immutable.ok()) {
      expectReportAtStart(err::AccessDenied, place::OpenAppend,
                          "MORVANEL.txt: bewerking niet toegestaan" + OpenForAppending, [&] { return readBytes(path()); });
      return;
    }
  }
  Mount bind(work_, nullptr, MS_BIND, "", work_);
  if (!bind.ok()) GTEST_SKIP() << "skipped: neither chattr +i nor a bind mount is permitted here (" << bind.error() << ")";
  Mount readOnly(work_, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, "", work_);
  if (!readOnly.ok()) GTEST_SKIP() << "skipped: a read-only remount is not permitted here (" << readOnly.error() << ")";
  expectReportAtStart(err::WriteProtected, place::OpenAppend,
                      "MORVANEL.txt: alleen-lezen bestandssysteem" + OpenForAppending, [&] { return readBytes(path()); });
}

TEST_F(FilesTest, DirectoryInPlaceOfTheFileIsReportedAtStartUp) {
  ASSERT_EQ(::mkdir(path().c_str(), 0755), 0);
  writeBytes(path() + "/inside", "kept");
  expectReportAtStart(err::AccessDenied, place::OpenAppend, "MORVANEL.txt: is een map" + OpenForAppending,
                      [&] { return readBytes(path() + "/inside"); });
}

const std::string NoSpace =
    "MORVANEL.txt: geen ruimte meer op het apparaat (het parameterbestand kan niet worden geschreven)";

// Fills the file system of `dir` to its last block.
void fillUp(const std::string& dir) {
  int fd = ::open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const std::string block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  ::close(fd);
}

// A save on a file system without a free block: error 61 from the close
// that writes the line, and the file as it was.
TEST_F(FilesTest, SaveOnAFullFileSystemIsReportedAndLeavesTheFile) {
  Mount tmpfs(work_, "tmpfs", 0, "size=64k,mode=0755");
  if (!tmpfs.ok()) GTEST_SKIP() << "skipped: mounting a tmpfs is not permitted here (" << tmpfs.error() << ")";
  // Exactly two pages, so the line to append needs a new one; blanks
  // between the numbers pad the record.
  std::string record = Record12;
  const size_t fill = 8192 - FreshFile.size() - record.size() - 2;
  record.insert(3, std::string(fill, ' '));
  const std::string content = FreshFile + record + "\r\n";
  ASSERT_EQ(content.size(), 8192u);
  writeBytes(path(), content);
  fillUp(work_);
  Session& s = start();
  ASSERT_FALSE(startUp(s).has_value()) << s.errors();
  EXPECT_EQ(saveOne(s), 1);
  EXPECT_NE(s.errors().find(reportWithWords(err::DiskFull, place::CloseFile, NoSpace)), std::string::npos)
      << s.errors();
  EXPECT_EQ(readBytes(path()), content);
}

// No file and no room for its header: error 61 at start-up, and the file
// the start-up created stays empty.
TEST_F(FilesTest, NoRoomForANewFileIsReportedAtStartUp) {
  Mount tmpfs(work_, "tmpfs", 0, "size=64k,mode=0755");
  if (!tmpfs.ok()) GTEST_SKIP() << "skipped: mounting a tmpfs is not permitted here (" << tmpfs.error() << ")";
  fillUp(work_);
  expectReportAtStart(err::DiskFull, place::CloseFile, NoSpace, [&] { return readBytes(path()); });
}

TEST_F(FilesTest, HundredThousandRecordsAreReadThroughAndNumberingGoesOn) {
  std::string content = FreshFile;
  content.reserve(FreshFile.size() + 100000 * (Record12.size() + 2));
  for (int k = 1; k <= 100000; ++k) content += numbered((k - 1) % 999 + 1) + "\r\n";
  writeBytes(path(), content);
  expectWorks(content, 101);  // the last record is number (100000 - 1) % 999 + 1 = 100
}

struct LongLineCase {
  const char* name;
  std::string content;
  int next;  // number of the record a save appends
};

class LongLineTest : public FilesTest, public ::testing::WithParamInterface<LongLineCase> {};

TEST_P(LongLineTest, FileWithAMegabyteLineWorks) {
  writeBytes(path(), GetParam().content);
  expectWorks(GetParam().content, GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LongLineTest,
    ::testing::Values(
        LongLineCase{"HeaderLine", std::string(pictures::FileHeader) + std::string(1 << 20, 'h') + "\r\n\r\n" + Record12 + "\r\n", 13},
        LongLineCase{"RecordLine", FreshFile + Record12 + std::string(1 << 20, ' ') + "\r\n", 13},
        LongLineCase{"EmptyLineOfBlanks", FreshFile.substr(0, FreshFile.size() - 2) + std::string(1 << 20, ' ') + "\r\n" + numbered(3) + "\r\n", 4}),
    [](const auto& test) { return std::string(test.param.name); });

// A number of a million digits where the record number belongs: beyond the
// single range (fault 6), reported when the record then runs out (error 62
// at the numeric input, the pending fault taking its place).
TEST_F(FilesTest, MegabyteOfDigitsIsReportedAtStartUp) {
  const std::string content = FreshFile + std::string(1 << 20, '7') + "\r\n";
  writeBytes(path(), content);
  expectReportAtStart(err::Overflow, place::ReadFileNumber,
                      "rekenkundige overloop, of een getal dat niet in 16 bits past", [&] { return readBytes(path()); });
}

// Bytes of every value: whatever they read as, the program either reports
// an error at start-up or works, and the bytes stay as they were.
TEST_F(FilesTest, BinaryGarbageIsReportedOrWorks) {
  std::mt19937 random(20240101);
  std::string content(64 * 1024, '\0');
  for (char& c : content) c = static_cast<char>(random() & 0xFF);
  writeBytes(path(), content);
  Session& s = start();
  auto status = startUp(s);
  if (status) {
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(s.errors().rfind("Error ", 0), 0u) << s.errors();
    EXPECT_NE(s.errors().find(" at pgm-ctr: "), std::string::npos) << s.errors();
  } else {
    EXPECT_EQ(saveOne(s), 0) << s.errors();
  }
  const std::string after = readBytes(path());
  ASSERT_GE(after.size(), content.size() > 256 ? content.size() - 256 : 0);
  // A save writes from an end marker in the last 256 bytes on; everything
  // before that stays.
  const size_t tail = content.size() - 256;
  const size_t marker = content.find('\x1a', tail);
  const size_t kept = marker == std::string::npos ? content.size() : marker;
  EXPECT_TRUE(after.compare(0, kept, content, 0, kept) == 0) << "the earlier content changed";
  if (status) {
    EXPECT_EQ(after, content);
  }
  RecordProperty("outcome", status ? s.errors() : std::string("works"));
}

}  // namespace
}  // namespace mv::e2e
