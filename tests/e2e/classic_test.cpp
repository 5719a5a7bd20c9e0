// The classic program in a real window: its size dialog after the help
// pages, and a finished picture of 200 x 150 placed by its world window.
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
// cursor behind it.
Framebuffer sizeDialog() {
  return drawn([](Services& svc) {
    Screen& s = svc.screen;
    s.setTextColour(3);
    s.setCursor(8);
    line(s, classictexts::SizeTitle);
    line(s, classictexts::SizeProduct);
    s.endLine();
    s.writeText(classictexts::SizePromptHorizontal);
    s.invertCell(s.cursorRow(), s.cursorColumn());
  });
}

// With extents 200 x 150 the window is (-320, -240)-(319, 239): the quarter
// positions (k, m) land on pixel columns 321 + k and 320 - k and on pixel
// rows 238 - m and 239 + m, so the picture covers columns 121..520 and rows
// 89..388, mirrored about the lines between 320 and 321 and between 238 and
// 239, and everything around it stays black.
TEST(ClassicWindowTest, SizeDialogWith200And150PaintsTheAreaOfThePlacementRule) {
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
  s.type("200");
  s.keys({"Return"});
  s.type("150");
  s.keys({"Return"});

  constexpr int X0 = 121, Y0 = 89, W = 400, H = 300;
  ColourImage picture;
  for (int attempt = 0; attempt < 3; ++attempt) {
    s.keys({"x"});  // pause after the picture being drawn
    picture = s.waitUntilStill(4.0, 90);  // longer than the classic's pause of three seconds
    ASSERT_FALSE(picture.empty()) << "no window";
    ASSERT_FALSE(allBlack(picture)) << "no picture after 90 s";
    if (reachesEdges(picture, X0, Y0, W, H)) break;
    s.keys({"Shift_L"});
  }
  EXPECT_TRUE(paletteOnly(picture)) << keepForInspection(picture, "classic");
  EXPECT_TRUE(blackOutside(picture, X0, Y0, W, H)) << keepForInspection(picture, "classic");
  EXPECT_TRUE(symmetric(picture, X0, Y0, W, H)) << keepForInspection(picture, "classic");
  EXPECT_TRUE(reachesEdges(picture, X0, Y0, W, H)) << keepForInspection(picture, "classic");

  s.keys({"Shift_L"});  // ends the pause
  s.keys({"Escape"});   // ends the classic program at once after the next picture
  s.nudgeUntil([&] { return !s.running(); }, 60);
  auto status = s.wait(bound(10));
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  EXPECT_EQ(*status, 0) << s.errors();
  // The classic program neither creates nor reads the file at start-up.
  EXPECT_FALSE(std::filesystem::exists(dir.file("MORVANEL.txt")));
}

}  // namespace
}  // namespace mv::e2e
