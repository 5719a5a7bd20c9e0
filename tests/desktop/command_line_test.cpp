// The three window programs started with a command line that only asks a
// question (--help, --version) or makes no sense: they answer on the
// terminal without a display, without a window and without touching the
// parameter file.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/harness.h"

namespace mv {
namespace {

struct Program {
  const char* name;
  const char* binary;
  const char* usage;    // the first words of --help
  const char* tryHelp;  // the end of the error line
};

const Program Programs[] = {
    {"morvanel", MORVANEL_BIN, "Gebruik: morvanel ", "; probeer 'morvanel --help'\n"},
    {"morvanel-en", MORVANEL_EN_BIN, "Usage: morvanel-en ", "; try 'morvanel-en --help'\n"},
    {"morvanel-classic", MORVANEL_CLASSIC_BIN, "Gebruik: morvanel-classic ", "; probeer 'morvanel-classic --help'\n"},
};

// Without DISPLAY: a program that tried to open its window would fail or
// run on invisibly until the time bound.
e2e::RunResult runWithoutDisplay(const Program& p, const std::vector<std::string>& args, const std::string& dir) {
  std::vector<std::string> argv = {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER", p.binary};
  argv.insert(argv.end(), args.begin(), args.end());
  return e2e::run(argv, e2e::bound(10), {}, dir);
}

TEST(WindowProgramCommandLine, AnswersWithoutAWindow) {
  for (const Program& p : Programs) {
    SCOPED_TRACE(p.name);
    e2e::ScratchDir dir;

    const e2e::RunResult help = runWithoutDisplay(p, {"--help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind(p.usage, 0), 0u) << help.out;
    EXPECT_NE(help.out.find("ESCAPE"), std::string::npos);
    EXPECT_EQ(help.err, "");

    const e2e::RunResult version = runWithoutDisplay(p, {"--version"}, dir.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string(p.name) + " " MORVANEL_VERSION "\n");
    EXPECT_EQ(version.err, "");

    for (const std::vector<std::string>& wrong :
         std::vector<std::vector<std::string>>{{"--nonsense"}, {"--seed"}, {"MORVANEL.txt"}, {"--mute", "-x"}}) {
      SCOPED_TRACE(wrong.front());
      const e2e::RunResult r = runWithoutDisplay(p, wrong, dir.path());
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err.rfind(std::string(p.name) + ": ", 0), 0u) << r.err;
      ASSERT_GE(r.err.size(), std::string(p.tryHelp).size());
      EXPECT_EQ(r.err.substr(r.err.size() - std::string(p.tryHelp).size()), p.tryHelp);
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);  // one line
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

}  // namespace
}  // namespace mv
