// The classic program in a real window: its size dialog after the help
// pages, and finished pictures placed by its world window.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "classic/classic.h"
#include "shell/texts/texts.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/screens.h"

namespace mv::e2e {
namespace {

// The dialog as far as the prompt for the horizontal extent, the block
// cursor behind it: the screen the classic program, run headless, ends on
// when no key follows the two help pages.
Framebuffer sizeDialog() {
  Framebuffer last{};
  programScreens([](Platform& p, const RunSettings& run) { return runClassic(p, run); }, {"x", "y"}, parameterFile({}),
                 &last);
  return last;
}

struct Rect {
  int x, y, w, h;
};

struct SizeCase {
  const char* name;
  const char* horizontal;  // typed at the prompts; empty: ENTER alone
  const char* vertical;
  Rect painted;    // every pixel the renderers reach on the screen
  Rect symmetric;  // the part of it whose mirror images are on the screen too
};

class ClassicWindowTest : public ::testing::TestWithParam<SizeCase> {};

// The quarter positions (k, m) land on pixel columns winX + 1 + k and
// winX - k and on pixel rows 478 - winY - m and 479 - winY + m, with
// winX = max(320, hPix - 1) and winY = max(240, vPix - 1); everything else
// stays black.
TEST_P(ClassicWindowTest, SizeDialogGivesThePaintedAreaOfThePlacementRule) {
  if (std::string(MORVANEL_CLASSIC_BIN).empty()) GTEST_SKIP() << "skipped: morvanel-classic is not built";
  if (onPath("xdotool").empty()) GTEST_SKIP() << "skipped: xdotool is not installed (Debian package xdotool)";
  XServer x;
  if (!x.started()) GTEST_SKIP() << "skipped: " << x.error();
  ScratchDir dir;
  Session s(x, MORVANEL_CLASSIC_BIN, dir.path());
  const TextSet& t = dutchTexts();
  ASSERT_TRUE(s.waitForScreen(helpPage1(t), 30, "help-page-1"));
  const Framebuffer page2 = helpPage2(t);
  s.nudgeUntilScreen([&](const ColourImage& img) { return differingPixels(img, page2) == 0; }, 20);
  s.nudgeUntilScreen([&](const ColourImage& img) { return differingPixels(img, page2) != 0; }, 20);
  ASSERT_TRUE(s.waitForScreen(sizeDialog(), 10, "size-dialog"));
  for (const char* typed : {GetParam().horizontal, GetParam().vertical}) {
    if (*typed != '\0') s.type(typed);
    s.keys({"Return"});
  }

  const Rect p = GetParam().painted, m = GetParam().symmetric;
  ColourImage picture;
  for (int attempt = 0; attempt < 3; ++attempt) {
    s.keys({"x"});                        // pause after the picture being drawn
    picture = s.waitUntilStill(4.0, 90);  // longer than the classic's pause of three seconds
    ASSERT_FALSE(picture.empty()) << "no window";
    ASSERT_FALSE(allBlack(picture)) << "no picture after 90 s";
    if (reachesEdges(picture, p.x, p.y, p.w, p.h)) break;
    s.keys({"Shift_L"});
  }
  EXPECT_TRUE(paletteOnly(picture)) << keepForInspection(picture, "classic");
  EXPECT_TRUE(blackOutside(picture, p.x, p.y, p.w, p.h)) << keepForInspection(picture, "classic");
  EXPECT_TRUE(symmetric(picture, m.x, m.y, m.w, m.h)) << keepForInspection(picture, "classic");
  EXPECT_TRUE(reachesEdges(picture, p.x, p.y, p.w, p.h)) << keepForInspection(picture, "classic");

  s.keys({"Shift_L"});  // ends the pause
  s.keys({"Escape"});   // ends the classic program at once after the next picture
  s.nudgeUntil([&] { return !s.running(); }, 60);
  auto status = s.wait(bound(10));
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  EXPECT_EQ(*status, 0) << s.errors();
  // The classic program neither creates nor reads the file at start-up.
  EXPECT_FALSE(std::filesystem::exists(dir.file("MORVANEL.txt")));
}

INSTANTIATE_TEST_SUITE_P(Extents, ClassicWindowTest,
                         ::testing::Values(
                             // 200 x 150: columns 121..520 and rows 89..388, mirrored about the
                             // lines between 320 and 321 and between 238 and 239.
                             // (The placement rule's other sizes run headless with the classic
                             // program's tests.)
                             SizeCase{"Typed200x150", "200", "150", {121, 89, 400, 300}, {121, 89, 400, 300}}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace mv::e2e
