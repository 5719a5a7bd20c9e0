// The program in a real window with a parameter file whose second record
// cannot be computed: growth of b on, then the slideshow. After the show
// reaches that record the program still takes ESC. The headless tests pin
// the same for both kinds of record that cannot be computed and for the
// window's close; here one of them runs against the real window.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "paramfile/record.h"
#include "render/picture.h"
#include "shell/texts/texts.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/screens.h"

namespace mv::e2e {
namespace {

const std::string Good =
    "  1   3  78  78  60 .45505 .16909 64.2231 0.21795    12     0   1   9     8 15 14  9  4  5  1  6  3 10 ";
// The same picture with ro 0.
const std::string RoZero =
    "  2   3  78  78  60 .45505 .16909  0.0000 0.21795    12     0   1   9     8 15 14  9  4  5  1  6  3 10 ";

// The finished picture of a record line: it covers the whole screen, and
// every renderer and direction finishes it the same.
Framebuffer pictureOf(const std::string& line) {
  render::PictureMaker maker;
  HeadlessPlatform platform;
  Services svc(platform);
  render::PictureJob job;
  parseRecordLine(svc, line, job.params, job.colours);
  const render::PictureResult result = maker.make(job);
  if (!result.image) {
    ADD_FAILURE() << "the record draws no picture";
    return Framebuffer{};
  }
  return *result.image;
}

// The screen below the top text row shows `picture`. The slideshow writes
// the number of the record it looks for in that row next, so the whole
// picture stays on the screen only for a moment.
bool showsBelowTopRow(const ColourImage& img, const Framebuffer& picture) {
  if (img.width != ScreenWidth || img.height != ScreenHeight) return false;
  for (size_t k = 16 * ScreenWidth; k < picture.size(); ++k) {
    if (img.pixels[k] != static_cast<int8_t>(picture[k])) return false;
  }
  return true;
}

TEST(DroppedPassWindowTest, AfterTheRecordThatCannotBeComputedTheProgramStillEnds) {
  if (onPath("xdotool").empty()) GTEST_SKIP() << "skipped: xdotool is not installed (Debian package xdotool)";
  XServer x;
  if (!x.started()) GTEST_SKIP() << "skipped: " << x.error();
  ScratchDir dir;
  writeBytes(dir.file("MORVANEL.txt"),
             std::string(pictures::FileHeader) + "\r\n\r\n" + Good + "\r\n" + RoZero + "\r\n");
  Session s(x, MORVANEL_BIN, dir.path());
  const TextSet& t = dutchTexts();
  ASSERT_TRUE(s.waitForScreen(helpPage1(t), 30, "help-page-1"));
  const Framebuffer page2 = helpPage2(t);
  s.nudgeUntilScreen([&](const ColourImage& img) { return differingPixels(img, page2) == 0; }, 20);
  s.nudgeUntilScreen([&](const ColourImage& img) { return differingPixels(img, page2) != 0; }, 20);
  // 'b' after the first picture, '+' after the second; then record 1 is
  // drawn. The window shows its last points when the key poll after it
  // returns, so from then on the next pass is record 2's, which faults.
  s.keys({"b", "plus"});
  const Framebuffer record1 = pictureOf(Good);
  const ColourImage seen = s.waitFor([&](const ColourImage& img) { return showsBelowTopRow(img, record1); }, bound(30));
  ASSERT_TRUE(showsBelowTopRow(seen, record1)) << "the slideshow did not show record 1";
  ASSERT_TRUE(s.running()) << s.errors();

  // ESC is taken by the key poll after the next picture that is drawn.
  s.keys({"Escape"});
  const std::optional<int> status = s.wait(bound(10));
  ASSERT_TRUE(status.has_value()) << "the program did not end after ESC";
  EXPECT_EQ(*status, 0) << s.errors();
}

}  // namespace
}  // namespace mv::e2e
