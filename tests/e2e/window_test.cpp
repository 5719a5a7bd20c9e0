// The built programs in a real window under Xvfb, typed at with xdotool and
// looked at through screenshots of the X display: the help pages, a
// finished picture, a save that the render tool and the recall dialog
// reproduce, and the window closed by hand.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <png.h>

#include "image/png_writer.h"
#include "paramfile/record.h"
#include "shell/texts/texts.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/screens.h"

namespace mv::e2e {
namespace {

const std::string FreshFile = std::string(pictures::FileHeader) + "\r\n\r\n";

void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (onPath("xdotool").empty()) GTEST_SKIP() << "skipped: xdotool is not installed (Debian package xdotool)";
    x_.emplace();
    if (!x_->started()) GTEST_SKIP() << "skipped: " << x_->error();
  }

  Session& start(const std::string& binary, Env env = {}) {
    session_.emplace(*x_, binary, dir_.path(), std::move(env));
    return *session_;
  }

  // Through both help pages with the given keys; the second key is the
  // one page 2 takes, so pictures start unless it is ESC.
  void pastHelp(Session& s, const TextSet& texts, const std::string& key1 = "x", const std::string& key2 = "y") {
    ASSERT_TRUE(s.waitForScreen(helpPage1(texts), 30, "help-page-1"));
    const Framebuffer page2 = helpPage2(texts);
    s.keys({key1});
    s.nudgeUntilScreen([&](const ColourImage& img) { return differingPixels(img, page2) == 0; }, 20);
    ASSERT_TRUE(s.waitForScreen(page2, 1, "help-page-2"));
    s.keys({key2});
    if (key2 == "Escape") return;
    s.nudgeUntilScreen([&](const ColourImage& img) { return differingPixels(img, page2) != 0; }, 20);
  }

  // The exit status within a bound; fails the test when it does not end.
  int ended(Session& s, double seconds = 20) {
    auto status = s.wait(bound(seconds));
    if (!status) {
      ADD_FAILURE() << "the program did not end within " << seconds << " s";
      return -1;
    }
    return *status;
  }

  std::string file() const { return readBytes(dir_.file("MORVANEL.txt")); }

  ScratchDir dir_;
  std::optional<XServer> x_;
  std::optional<Session> session_;
};

struct Language {
  const char* name;
  const char* binary;
  const TextSet& (*texts)();
};

class HelpTest : public WindowTest, public ::testing::WithParamInterface<Language> {};

// Page 1 and page 2 as our text service draws them, pixel for pixel; ESC on
// page 1 only turns the page, ESC on page 2 ends the program before any
// picture, and the file holds just its header.
TEST_P(HelpTest, PagesShowTheirTextsInTheirColoursAndEscOnPageTwoEnds) {
  Session& s = start(GetParam().binary);
  pastHelp(s, GetParam().texts(), "Escape", "Escape");
  s.nudgeUntil([&] { return !s.running(); }, 20);
  EXPECT_EQ(ended(s), 0);
  EXPECT_EQ(s.errors().find("Error"), std::string::npos) << s.errors();
  EXPECT_EQ(file(), FreshFile);
}

INSTANTIATE_TEST_SUITE_P(Programs, HelpTest,
                         ::testing::Values(Language{"Dutch", MORVANEL_BIN, &dutchTexts},
                                           Language{"English", MORVANEL_EN_BIN, &englishTexts}),
                         [](const auto& test) { return std::string(test.param.name); });

// A key typed while the first pictures are drawn pauses after one of them:
// the finished picture is mirror-symmetric about both centre lines, in the
// 16 colours only, and covers the screen to all four edges.
TEST_F(WindowTest, PausedPictureIsSymmetricInPaletteColoursAndFillsTheScreen) {
  Session& s = start(MORVANEL_EN_BIN);
  pastHelp(s, englishTexts());
  ColourImage picture;
  for (int attempt = 0; attempt < 3; ++attempt) {
    s.keys({"x"});  // pause after the picture being drawn
    picture = s.waitUntilStill(1.5, 60);
    ASSERT_FALSE(picture.empty()) << "no window";
    ASSERT_FALSE(allBlack(picture)) << "no picture after 60 s";
    if (reachesEdges(picture, 0, 0, ScreenWidth, ScreenHeight)) break;
    s.keys({"Shift_L"});  // ends the pause; the next key pauses again
  }
  EXPECT_TRUE(paletteOnly(picture)) << keepForInspection(picture, "paused");
  EXPECT_TRUE(symmetric(picture, 0, 0, ScreenWidth, ScreenHeight)) << keepForInspection(picture, "paused");
  EXPECT_TRUE(reachesEdges(picture, 0, 0, ScreenWidth, ScreenHeight)) << keepForInspection(picture, "paused");
  s.keys({"Shift_L"});  // ends the pause (ESC would end only the pause)
  s.keys({"Escape"});   // taken after the next picture
  s.nudgeUntil([&] { return !s.running(); }, 30);
  EXPECT_EQ(ended(s), 0);
}

// The window's own combinations during a pause, under a window manager:
// the paused picture stays on the screen and the program stays paused; a
// lone Shift tap then ends the pause (the next picture starts).
struct CombinationCase {
  const char* name;
  std::vector<std::string> keys;  // xdotool key names, one combination each
  const char* saves = nullptr;    // the picture file it writes
};

class CombinationTest : public WindowTest, public ::testing::WithParamInterface<CombinationCase> {};

TEST_P(CombinationTest, LeavesThePauseAndItsPicture) {
  // A screen with room for the framed 640 x 480 window.
  x_.emplace(1024, 768);
  if (!x_->started()) GTEST_SKIP() << "skipped: " << x_->error();
  if (onPath("openbox").empty()) GTEST_SKIP() << "skipped: openbox is not installed (Debian package openbox)";
  ASSERT_TRUE(x_->startWindowManager()) << x_->error();
  Session& s = start(MORVANEL_EN_BIN);
  pastHelp(s, englishTexts());
  s.keys({"x"});  // pause after the picture being drawn
  const ColourImage paused = s.waitUntilStill(1.5, 60);
  ASSERT_FALSE(paused.empty()) << "no window";
  ASSERT_FALSE(allBlack(paused)) << "no picture after 60 s";
  for (const std::string& combination : GetParam().keys) {
    s.keys({combination});
    pause(0.5);
  }
  // Back in the window at its size, the same picture, and nothing drawn.
  const ColourImage after = s.waitFor([&](const ColourImage& img) { return img == paused; }, 10);
  EXPECT_TRUE(after == paused) << "the paused picture is gone: " << keepForInspection(after, "after") << " / "
                               << keepForInspection(paused, "paused");
  pause(2);
  const ColourImage still = s.shot();
  EXPECT_TRUE(still == paused) << "the pause ended: " << keepForInspection(still, "still");
  if (GetParam().saves != nullptr) {
    EXPECT_TRUE(readPng(dir_.file(GetParam().saves)) == paused) << GetParam().saves << " is not the paused picture";
  }
  s.keys({"Shift_L"});
  const ColourImage next = s.waitFor([&](const ColourImage& img) { return !(img == paused); }, 10);
  EXPECT_FALSE(next == paused) << "a Shift tap did not end the pause";
  EXPECT_TRUE(s.running()) << s.errors();
}

INSTANTIATE_TEST_SUITE_P(Combinations, CombinationTest,
                         ::testing::Values(CombinationCase{"AltEnterTwice", {"alt+Return", "alt+Return"}},
                                           CombinationCase{"PrintScreen", {"Print"}, "MORVANEL-0001.png"},
                                           CombinationCase{"CtrlS", {"ctrl+s"}, "MORVANEL-0001.png"},
                                           CombinationCase{"AltTab", {"alt+Tab"}}),
                         [](const auto& test) { return std::string(test.param.name); });

// A window made smaller than 640 x 480 shows the whole picture smaller, in
// its 4:3 shape on black bands, not a cropped centre; the window manager
// keeps the window from getting smaller than 320 x 240.
TEST_F(WindowTest, SmallerWindowShowsTheWholePictureSmaller) {
  x_.emplace(1024, 768);
  if (!x_->started()) GTEST_SKIP() << "skipped: " << x_->error();
  if (onPath("openbox").empty()) GTEST_SKIP() << "skipped: openbox is not installed (Debian package openbox)";
  ASSERT_TRUE(x_->startWindowManager()) << x_->error();
  Session& s = start(MORVANEL_EN_BIN);
  pastHelp(s, englishTexts());
  s.keys({"x"});  // pause on a picture: it covers the screen to its edges
  const ColourImage paused = s.waitUntilStill(1.5, 60);
  ASSERT_FALSE(allBlack(paused)) << "no picture after 60 s";
  x_->resize(s.windowId(), 400, 400);
  // 400 x 300 in the middle, black bands of 50 rows above and below.
  auto scaled = [](const ColourImage& img) {
    if (img.width != 400 || img.height != 400) return false;
    auto rowBlack = [&](int y) {
      for (int x = 0; x < img.width; ++x) {
        if (img.at(x, y) != 0) return false;
      }
      return true;
    };
    for (int y = 0; y < 50; ++y) {
      if (!rowBlack(y) || !rowBlack(399 - y)) return false;
    }
    return !rowBlack(51) && !rowBlack(348);
  };
  ColourImage shown;
  const auto resized = std::chrono::steady_clock::now();
  while (!scaled(shown) && std::chrono::steady_clock::now() - resized < std::chrono::duration<double>(bound(10))) {
    pause(0.1);
    shown = x_->grabAsIs(s.windowId());
  }
  EXPECT_TRUE(scaled(shown)) << keepForInspection(shown, "400x400") << "; " << s.describeWindow();

  x_->resize(s.windowId(), 100, 100);
  pause(1);
  auto g = x_->geometry(s.windowId());
  ASSERT_TRUE(g.has_value());
  EXPECT_GE(g->width, 320);
  EXPECT_GE(g->height, 240);
  EXPECT_TRUE(s.running()) << s.errors();
}

// The window's icon is the desktop entry's icon, pixel for pixel.
TEST_F(WindowTest, WindowCarriesTheDesktopIcon) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&image, MORVANEL_ICON_PNG), 0) << MORVANEL_ICON_PNG;
  image.format = PNG_FORMAT_ARGB;
  std::vector<uint8_t> argb(PNG_IMAGE_SIZE(image));
  ASSERT_NE(png_image_finish_read(&image, nullptr, argb.data(), 0, nullptr), 0);
  Session& s = start(MORVANEL_BIN);
  ASSERT_TRUE(s.waitForScreen(helpPage1(dutchTexts()), 30, "help-page-1"));
  const std::vector<unsigned long> icon = x_->icon(s.windowId());
  ASSERT_GE(icon.size(), 2u) << "the window has no icon";
  ASSERT_EQ(icon[0], image.width);
  ASSERT_EQ(icon[1], image.height);
  ASSERT_EQ(icon.size(), 2 + static_cast<size_t>(image.width) * image.height);
  size_t differing = 0;
  for (size_t k = 0; k + 2 < icon.size(); ++k) {
    unsigned long expected = 0;
    for (size_t byte = 0; byte < 4; ++byte) expected = expected << 8 | argb[4 * k + byte];
    differing += (icon[k + 2] & 0xFFFFFFFFul) != expected;
  }
  EXPECT_EQ(differing, 0u);
}

// PrintScreen (or Ctrl+S) writes the next free MORVANEL-NNNN.png and says
// so in the title for two seconds. On the help page the file carries no record line;
// on a picture of the slideshow it carries the record's line, from which
// the render tool draws exactly the picture in the file, which is the
// picture in the window.
TEST_F(WindowTest, PrintScreenSavesTheScreenWithItsRecordAndSaysSoInTheTitle) {
  const std::string record =
      "  1   2  57   8  41 .31234 .06789 47.2500 0.26180     7     1   0   5     3 14  7  0  9 11 ";
  writeBytes(dir_.file("MORVANEL.txt"), FreshFile + record + "\r\n");
  writeBytes(dir_.file("MORVANEL-0001.png"), "kept");
  Session& s = start(MORVANEL_EN_BIN);
  ASSERT_TRUE(s.waitForScreen(helpPage1(englishTexts()), 30, "help-page-1"));
  auto becomes = [&](const std::function<std::string()>& title, const std::string& wanted, double seconds) {
    const auto start = std::chrono::steady_clock::now();
    while (title() != wanted &&
           std::chrono::steady_clock::now() - start < std::chrono::duration<double>(bound(seconds))) {
      pause(0.05);
    }
    return title();
  };
  auto titleBecomes = [&](const std::string& wanted, double seconds) {
    return becomes([&] { return s.title(); }, wanted, seconds);
  };
  auto plainTitleBecomes = [&](const std::string& wanted, double seconds) {
    return becomes([&] { return s.plainTitle(); }, wanted, seconds);
  };

  s.keys({"Print"});
  EXPECT_EQ(titleBecomes("MORVANEL \xe2\x80\x94 saved MORVANEL-0002.png", 5),
            "MORVANEL \xe2\x80\x94 saved MORVANEL-0002.png");
  // The same title in Latin-1 for X clients that read only WM_NAME.
  EXPECT_EQ(plainTitleBecomes("MORVANEL - saved MORVANEL-0002.png", 5), "MORVANEL - saved MORVANEL-0002.png");
  EXPECT_EQ(titleBecomes("MORVANEL", 5), "MORVANEL");
  EXPECT_EQ(plainTitleBecomes("MORVANEL", 5), "MORVANEL");
  EXPECT_EQ(readBytes(dir_.file("MORVANEL-0001.png")), "kept");
  const PngRecord help = readPngRecord(dir_.file("MORVANEL-0002.png"));
  ASSERT_TRUE(help.readable) << help.problem;
  EXPECT_FALSE(help.record.has_value()) << "the help page carries " << help.record.value_or("");
  EXPECT_TRUE(readPng(dir_.file("MORVANEL-0002.png")) == toImage(helpPage1(englishTexts())));

  pastHelp(s, englishTexts());
  s.keys({"plus", "x"});  // the slideshow draws record 1 next, and pauses on it
  const ColourImage paused = s.waitUntilStill(1.5, 60);
  ASSERT_FALSE(allBlack(paused)) << "no picture after 60 s";
  s.keys({"ctrl+s"});  // as PrintScreen
  EXPECT_EQ(titleBecomes("MORVANEL \xe2\x80\x94 saved MORVANEL-0003.png", 5),
            "MORVANEL \xe2\x80\x94 saved MORVANEL-0003.png");
  const ColourImage saved = readPng(dir_.file("MORVANEL-0003.png"));
  EXPECT_TRUE(saved == paused) << keepForInspection(saved, "saved") << " / " << keepForInspection(paused, "paused");
  const PngRecord picture = readPngRecord(dir_.file("MORVANEL-0003.png"));
  ASSERT_TRUE(picture.record.has_value()) << "the picture carries no record line";
  EXPECT_EQ(picture.record->substr(0, 4), "  1 ") << "not record 1: " << *picture.record;
  ScratchDir out;
  RunResult tool = run({MORVANEL_RENDER_BIN, "--line", *picture.record, "--out", out.file("tool.png")});
  ASSERT_EQ(tool.status, 0) << tool.err;
  const ColourImage rendered = readPng(out.file("tool.png"));
  EXPECT_TRUE(rendered == saved) << "the record line gives another picture: " << keepForInspection(rendered, "tool");
  EXPECT_TRUE(s.running()) << "the program ended: " << s.errors();
}

// ENTER then ESC saves one record, says so in the window title and ends
// with status 0. The record's numbers give the render tool's picture, and
// the recall dialog lists the record and the program draws it again
// exactly as the tool does.
TEST_F(WindowTest, SavedRecordIsRenderedByTheToolAndRecalledByTheProgram) {
  std::string record;
  {
    Session& s = start(MORVANEL_BIN);
    pastHelp(s, dutchTexts());
    s.keys({"Return"});  // saves the first picture drawn
    // The title tells of the save for two seconds; the screen does not.
    const std::string told = "MORVANEL \xe2\x80\x94 record 1 bewaard";
    const auto start = std::chrono::steady_clock::now();
    while (s.title() != told && std::chrono::steady_clock::now() - start < std::chrono::duration<double>(bound(60))) {
      pause(0.05);
    }
    EXPECT_EQ(s.title(), told);
    s.keys({"Escape"});  // ends after the next one
    ASSERT_EQ(ended(s, 60), 0) << s.errors();
    EXPECT_EQ(s.errors().find("Error"), std::string::npos) << s.errors();
    const std::string bytes = file();
    ASSERT_GT(bytes.size(), FreshFile.size() + 2);
    ASSERT_EQ(bytes.substr(0, FreshFile.size()), FreshFile);
    ASSERT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    record = bytes.substr(FreshFile.size(), bytes.size() - FreshFile.size() - 2);
    ASSERT_EQ(record.find_first_of("\r\n"), std::string::npos) << "more than one record: " << bytes;
    ASSERT_EQ(record.substr(0, 4), "  1 ");
  }
  const std::string saved = file();

  ScratchDir out;
  RunResult tool = run({MORVANEL_RENDER_BIN, "--line", record, "--out", out.file("record.png")});
  ASSERT_EQ(tool.status, 0) << tool.err;
  const ColourImage rendered = readPng(out.file("record.png"));
  ASSERT_EQ(rendered.width, ScreenWidth);
  ASSERT_TRUE(symmetric(rendered, 0, 0, ScreenWidth, ScreenHeight));

  Session& s = start(MORVANEL_BIN);
  pastHelp(s, dutchTexts());
  s.keys({"minus"});  // recall after the first picture
  // The dialog waits for a key before it clears the screen.
  const TextSet& t = dutchTexts();
  const RecallScreens dialog = recallDialog(t, "1", record);
  const Framebuffer& top = dialog.typing;
  auto dialogShown = [&](const ColourImage& img) {
    if (img.empty()) return false;
    for (int y = 6 * 16; y < 10 * 16; ++y) {
      for (int x = 0; x < ScreenWidth; ++x) {
        if (img.at(x, y) != top[static_cast<size_t>(y) * ScreenWidth + static_cast<size_t>(x)]) return false;
      }
    }
    return true;
  };
  s.nudgeUntilScreen(dialogShown, 60);
  ASSERT_TRUE(dialogShown(s.shot())) << keepForInspection(s.shot(), "dialog");
  s.type("1");
  s.keys({"Return"});
  ASSERT_TRUE(s.waitForScreen(dialog.found, 20, "recall-dialog"));

  // A key: the dialog closes, the record is drawn, and the next pass's
  // dialog waits with the picture on the screen.
  s.keys({"Shift_L"});
  ColourImage redrawn = s.waitFor([&](const ColourImage& img) { return img == rendered; }, 60);
  EXPECT_TRUE(redrawn == rendered) << "the recalled picture is not the tool's picture: "
                                   << keepForInspection(redrawn, "recalled") << " / "
                                   << keepForInspection(rendered, "tool");

  s.closeWindow();
  EXPECT_EQ(ended(s), 0);
  EXPECT_EQ(file(), saved);
}

// Closing the window ends the program with status 0, at any point, and
// leaves the file as it was; so do the window destroyed by another client
// and the X server going away.
enum class Ending { CloseButton, DestroyedFromOutside, ServerGone };

struct CloseCase {
  const char* name;
  bool pastHelp;  // close while pictures are drawn, else on help page 1
  Ending ending;
};

class CloseTest : public WindowTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseTest, EndsWithStatusZeroAndLeavesTheFile) {
  const std::string content =
      FreshFile + "  1   2  57   8  41 .31234 .06789 47.2500 0.26180     7     1   0   5     3 14  7  0  9 11 \r\n";
  writeBytes(dir_.file("MORVANEL.txt"), content);
  Session& s = start(MORVANEL_BIN);
  if (GetParam().pastHelp) {
    pastHelp(s, dutchTexts());
    s.waitFor([](const ColourImage& img) { return !allBlack(img); }, 30);
  } else {
    ASSERT_TRUE(s.waitForScreen(helpPage1(dutchTexts()), 30, "help-page-1"));
  }
  switch (GetParam().ending) {
    case Ending::CloseButton: s.closeWindow(); break;
    case Ending::DestroyedFromOutside: s.destroyWindow(); break;
    case Ending::ServerGone: x_->stop(); break;
  }
  EXPECT_EQ(ended(s), 0) << s.errors();
  EXPECT_FALSE(s.windowShown());
  EXPECT_EQ(s.errors(), "");
  EXPECT_EQ(file(), content);
}

INSTANTIATE_TEST_SUITE_P(Moments, CloseTest,
                         ::testing::Values(CloseCase{"OnTheHelpPage", false, Ending::CloseButton},
                                           CloseCase{"WhileDrawing", true, Ending::CloseButton},
                                           CloseCase{"DestroyedOnTheHelpPage", false, Ending::DestroyedFromOutside},
                                           CloseCase{"DestroyedWhileDrawing", true, Ending::DestroyedFromOutside},
                                           CloseCase{"ServerGoneWhileDrawing", true, Ending::ServerGone}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace mv::e2e
