// Parameter files that fight back, against the real program in a window:
// its report at start-up before any window shows (a file it cannot write)
// and its report from a running window (a save on a full file system). The
// whole matrix of such files runs headless with the program tests; these
// two prove the window's side of the one end path: status 1, the report on
// standard error, no window left and the file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "tests/e2e/harness.h"
#include "tests/e2e/screens.h"
#include "tests/support/hostile_files.h"

namespace mv::e2e {
namespace {

using testing::FreshFile;
using testing::Record12;
using testing::reportWithWords;

class FilesWindowTest : public ::testing::Test {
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

  ScratchDir dir_;
  std::string work_;
  std::optional<XServer> x_;
  std::optional<Session> session_;
};

TEST_F(FilesWindowTest, ReadOnlyFileIsReportedAtStartUp) {
  const std::string content = FreshFile + Record12 + "\r\n";
  writeBytes(path(), content);
  testing::UnwritableFile unwritable(work_);
  if (!unwritable.failure().empty()) GTEST_SKIP() << "skipped: " << unwritable.failure();
  Session& s = start();
  auto status = startUp(s);
  ASSERT_TRUE(status.has_value()) << "the program started";
  EXPECT_EQ(*status, 1);
  EXPECT_NE(s.errors().find(unwritable.report()), std::string::npos) << s.errors();
  EXPECT_FALSE(s.windowShown()) << "the window stays after the report";
  EXPECT_EQ(readBytes(path()), content);
}

// A save on a file system without a free block: error 61 from the close
// that writes the line, the window gone, and the file as it was.
TEST_F(FilesWindowTest, SaveOnAFullFileSystemIsReportedAndLeavesTheFile) {
  testing::SmallFileSystem tmpfs(work_);
  if (!tmpfs.ok()) GTEST_SKIP() << "skipped: mounting a tmpfs is not permitted here (" << tmpfs.error() << ")";
  const std::string content = testing::twoPageFile();
  writeBytes(path(), content);
  ASSERT_TRUE(tmpfs.fillUp());
  Session& s = start();
  ASSERT_FALSE(startUp(s).has_value()) << s.errors();
  EXPECT_EQ(saveOne(s), 1);
  EXPECT_NE(s.errors().find(reportWithWords(err::DiskFull, place::CloseFile, testing::NoSpace)), std::string::npos)
      << s.errors();
  EXPECT_FALSE(s.windowShown()) << "the window stays after the report";
  EXPECT_EQ(readBytes(path()), content);
}

}  // namespace
}  // namespace mv::e2e
