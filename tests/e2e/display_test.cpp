// The programs without a display: each ends at once with the report for a
// screen it cannot open and a line in its language, before it touches the
// parameter file. SDL's invisible video drivers are used only when named.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace mv::e2e {
namespace {

struct NoDisplayCase {
  const char* name;
  const char* binary;
  std::vector<std::string> unset;  // environment variables taken away
  Env env;                         // and set
  const char* words;               // the line after the report
};

class NoDisplayTest : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplayTest, EndsWithTheScreenReportAndLeavesNoFile) {
  const NoDisplayCase& c = GetParam();
  if (std::string(c.binary).empty()) GTEST_SKIP() << "skipped: the classic program is not built";
  ScratchDir dir;
  std::vector<std::string> argv = {"env"};
  for (const std::string& name : c.unset) argv.insert(argv.end(), {"-u", name});
  argv.push_back(c.binary);
  RunResult r = run(argv, bound(2), c.env, dir.path());
  EXPECT_EQ(r.status, 1) << (r.status == -1 ? "still running after 2 s" : r.err);
  EXPECT_EQ(r.err, std::string("Error 5 at pgm-ctr: 101\n") + c.words + "\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "the program created a file";
}

const std::vector<std::string> NoSession = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
constexpr const char* DutchWords =
    "het venster kan niet worden geopend: er is geen beeldscherm ingesteld (DISPLAY is leeg)";
constexpr const char* EnglishWords = "the window cannot be opened: no display is set (DISPLAY is empty)";

INSTANTIATE_TEST_SUITE_P(
    Programs, NoDisplayTest,
    ::testing::Values(NoDisplayCase{"DutchWithoutDisplay", MORVANEL_BIN, NoSession, {}, DutchWords},
                      NoDisplayCase{"EnglishWithoutDisplay", MORVANEL_EN_BIN, NoSession, {}, EnglishWords},
                      NoDisplayCase{"ClassicWithoutDisplay", MORVANEL_CLASSIC_BIN, NoSession, {}, DutchWords},
                      // A display that nobody serves is named in the words.
                      NoDisplayCase{"EnglishOnADisplayNobodyServes",
                                    MORVANEL_EN_BIN,
                                    {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
                                    {{"DISPLAY", ":999"}},
                                    "the window cannot be opened on display :999"},
                      // An X driver asked for by name without a display fails the same way.
                      NoDisplayCase{"DutchWithTheXDriverNamed",
                                    MORVANEL_BIN,
                                    {"DISPLAY", "WAYLAND_DISPLAY"},
                                    {{"SDL_VIDEODRIVER", "x11"}},
                                    DutchWords}),
    [](const auto& test) { return std::string(test.param.name); });

// Asked for by name, the offscreen driver runs the program without a window.
TEST(InvisibleDriverTest, NamedOffscreenDriverRuns) {
  ScratchDir dir;
  Process p({{"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", MORVANEL_BIN},
             dir.path(),
             {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}},
             "",
             ""});
  EXPECT_FALSE(p.wait(bound(2)).has_value()) << "the program ended without a display although offscreen was named";
}

}  // namespace
}  // namespace mv::e2e
