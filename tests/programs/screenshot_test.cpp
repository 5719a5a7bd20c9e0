// PrintScreen's files: numbered with four digits (five after 9999), never
// over an existing file, carrying the shown picture's record line; and the
// title that tells what happened.
#include "programs/screenshot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "image/png_writer.h"
#include "tests/support/scratch.h"

namespace mv {
namespace {

using testing::readBytes;
using testing::ScratchDir;
using testing::writeBytes;

// The round trip through the PNG is compared as a whole string, so the blanks at both ends count
// too.
constexpr const char* Record =
    " 12   2  57   8  41 .31234 .06789 47.2500 0.26180     7     1   0   5     3 14  7  0  9 11 ";

// Each case presses three times. With 0001 and 0003 on disk and the count at 1, the presses pass
// over 1 and take 2, pass over 3 and take 4, then take 5.
TEST(Screenshot, TakesTheNextFreeNumberAndNeverOverwrites) {
  // clang-format off
  const struct {
    const char* what;
    std::vector<std::string> existing;
    int next;  // where the program's count stands
    std::vector<std::string> names;  // of three presses in a row
  } cases[] = {
      {"an empty directory", {}, 1, {"MORVANEL-0001.png", "MORVANEL-0002.png", "MORVANEL-0003.png"}},
      {"gaps are filled from the count on", {"MORVANEL-0001.png", "MORVANEL-0003.png"}, 1,
       {"MORVANEL-0002.png", "MORVANEL-0004.png", "MORVANEL-0005.png"}},
      {"past 999", {"MORVANEL-0999.png"}, 999, {"MORVANEL-1000.png", "MORVANEL-1001.png", "MORVANEL-1002.png"}},
      {"past 9999", {"MORVANEL-9999.png"}, 9998, {"MORVANEL-9998.png", "MORVANEL-10000.png", "MORVANEL-10001.png"}},
      {"names of another program's numbering are no obstacle", {"MORVANEL-001.png"}, 1,
       {"MORVANEL-0001.png", "MORVANEL-0002.png", "MORVANEL-0003.png"}},
  };
  // clang-format on
  Framebuffer fb{};
  fb.fill(4);
  for (const auto& c : cases) {
    // A new directory for each case, so that files of one case cannot occupy numbers in the next.
    ScratchDir dir;
    for (const std::string& name : c.existing) writeBytes(dir.file(name), "kept");
    // Declared outside the loop over the presses: one count serves all three, as it would in a
    // running program.
    int next = c.next;
    for (const std::string& expected : c.names) {
      ScreenshotResult r = saveScreenshot(dir.file(""), fb, Record, next);
      EXPECT_TRUE(r.saved) << c.what;
      EXPECT_EQ(r.name, expected) << c.what;
    }
    // Checked after the last press; a file written over would hold PNG bytes instead of this word.
    for (const std::string& name : c.existing) EXPECT_EQ(readBytes(dir.file(name)), "kept") << c.what << " " << name;
  }
}

TEST(Screenshot, CarriesTheRecordLineOnlyWhenAPictureIsShown) {
  for (const char* record : {Record, ""}) {
    ScratchDir dir;
    Framebuffer fb{};
    fb.fill(9);
    int next = 1;
    ScreenshotResult r = saveScreenshot(dir.file(""), fb, record, next);
    ASSERT_TRUE(r.saved);
    PngRecord read = readPngRecord(dir.file(r.name));
    // Must stop here: an unreadable file could also come back without a record and so pass the
    // empty case below.
    ASSERT_TRUE(read.readable) << read.problem;
    if (*record != '\0') {
      EXPECT_EQ(read.record, std::optional<std::string>(record));
    } else {
      // The text after << is evaluated only when the expectation fails, which is when there is a
      // record, so the empty optional is not dereferenced.
      EXPECT_FALSE(read.record.has_value()) << *read.record;
    }
  }
}

// The target directory does not exist, hence ENOENT. The name is still filled in from the count of
// 4, because the title for a failed save needs it.
TEST(Screenshot, FailureLeavesNoFileAndSaysWhy) {
  ScratchDir dir;
  Framebuffer fb{};
  int next = 4;
  ScreenshotResult r = saveScreenshot(dir.file("missing"), fb, Record, next);
  EXPECT_FALSE(r.saved);
  EXPECT_EQ(r.name, "MORVANEL-0004.png");
  EXPECT_EQ(r.systemError, ENOENT);
  // Also shows that the missing directory was not created on the way.
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("")));
}

TEST(Screenshot, TitleInBothLanguages) {
  const ScreenshotResult saved{true, "MORVANEL-0004.png", 0};
  const ScreenshotResult refused{false, "MORVANEL-0004.png", EACCES};
  // The three escaped bytes are the UTF-8 form of a long dash.
  EXPECT_EQ(screenshotTitle(saved, Language::English), "MORVANEL \xe2\x80\x94 saved MORVANEL-0004.png");
  EXPECT_EQ(screenshotTitle(refused, Language::English),
            "MORVANEL \xe2\x80\x94 cannot save MORVANEL-0004.png: permission denied");
  EXPECT_EQ(screenshotTitle(saved, Language::Dutch), "MORVANEL \xe2\x80\x94 MORVANEL-0004.png bewaard");
  EXPECT_EQ(screenshotTitle(refused, Language::Dutch),
            "MORVANEL \xe2\x80\x94 MORVANEL-0004.png kan niet worden bewaard: geen toestemming");
}

}  // namespace
}  // namespace mv
