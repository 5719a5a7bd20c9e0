// The program in a real window with a parameter file whose second record
// cannot be computed: growth of b on, then the slideshow. After the show
// reaches that record the program still takes ESC and the window's close.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "paramfile/record.h"
#include "shell/texts/texts.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/screens.h"

namespace mv::e2e {
namespace {

const std::string Good =
    "  1   3  78  78  60 .45505 .16909 64.2231 0.21795    12     0   1   9     8 15 14  9  4  5  1  6  3 10 ";
// The same picture with ro 0 and with kl 0.
const std::string RoZero =
    "  2   3  78  78  60 .45505 .16909  0.0000 0.21795    12     0   1   9     8 15 14  9  4  5  1  6  3 10 ";
const std::string KlZero =
    "  2   3  78  78  60 .45505 .16909 64.2231 0.21795    12     0   1   0     8 ";

struct Ending {
  const char* name;
  const std::string* second;  // record 2
  bool closeWindow;           // else ESC
  double seconds;             // from the event to the program's end
};

// ESC is taken by the key poll after the next picture (about two seconds
// of drawing, then the beep, and longer when the machine is busy); the
// window's close at once.
const Ending Endings[] = {
    {"RoZeroEsc", &RoZero, false, 6},
    {"RoZeroClose", &RoZero, true, 1},
    {"KlZeroEsc", &KlZero, false, 6},
    {"KlZeroClose", &KlZero, true, 1},
};

class DroppedPassWindowTest : public ::testing::TestWithParam<Ending> {};

TEST_P(DroppedPassWindowTest, AfterTheRecordThatCannotBeComputedTheProgramStillEnds) {
  if (onPath("xdotool").empty()) GTEST_SKIP() << "skipped: xdotool is not installed (Debian package xdotool)";
  XServer x;
  if (!x.started()) GTEST_SKIP() << "skipped: " << x.error();
  ScratchDir dir;
  const Ending& e = GetParam();
  writeBytes(dir.file("MORVANEL.txt"),
             std::string(pictures::FileHeader) + "\r\n\r\n" + Good + "\r\n" + *e.second + "\r\n");
  Session s(x, MORVANEL_BIN, dir.path());
  const TextSet& t = dutchTexts();
  ASSERT_TRUE(s.waitForScreen(helpPage1(t), 30, "help-page-1"));
  const Framebuffer page2 = helpPage2(t);
  s.nudgeUntilScreen([&](const ColourImage& img) { return differingPixels(img, page2) == 0; }, 20);
  s.nudgeUntilScreen([&](const ColourImage& img) { return differingPixels(img, page2) != 0; }, 20);
  // 'b' after the first picture, '+' after the second; then record 1 is
  // drawn and record 2 faults.
  s.keys({"b", "plus"});
  std::this_thread::sleep_for(std::chrono::duration<double>(bound(9)));
  ASSERT_TRUE(s.running()) << s.errors();

  const auto sent = std::chrono::steady_clock::now();
  if (e.closeWindow) {
    s.closeWindow();
  } else {
    s.keys({"Escape"});
  }
  const std::optional<int> status = s.wait(bound(e.seconds));
  ASSERT_TRUE(status.has_value()) << "the program did not end within " << e.seconds << " s";
  EXPECT_EQ(*status, 0) << s.errors();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  RecordProperty("seconds", std::to_string(took));
}

INSTANTIATE_TEST_SUITE_P(Files, DroppedPassWindowTest, ::testing::ValuesIn(Endings),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace mv::e2e
