// Every file the tool writes appears whole or not at all: a full disk or an
// interrupt leaves the files that were there byte for byte, no truncated
// file under a final name and no temporary file behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "tests/render/support.h"
#include "tests/support/hostile_files.h"

namespace mv::render::test {
namespace {

namespace fs = std::filesystem;

const std::string Example =
    " 12   2  57   8  41 .31234 .06789 47.2500 0.26180     7     1   0   5     3 14  7  0  9 11 ";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

TEST(WholeFiles, AFullDiskLeavesTheOldFilesAsTheyWere) {
  ScratchDir scratch;
  const std::string dir = scratch.file("disk");
  fs::create_directory(dir);
  mv::testing::SmallFileSystem disk(dir);
  if (!disk.ok()) GTEST_SKIP() << "skipped: mounting a tmpfs is not permitted here (" << disk.error() << ")";
  const std::string old = "the bytes of the picture that was there\n";
  const std::string png = dir + "/pic.png", gif = dir + "/a.gif", sheet = dir + "/s.png", grid = dir + "/g.txt";
  for (const std::string& path : {png, gif, sheet, grid}) writeBytes(path, old);
  ASSERT_TRUE(disk.fillUp());
  const std::set<std::string> before = namesIn(dir);

  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string target;
  };
  const Case cases[] = {
      {"picture", {"--line", Example, "--out", png}, png},
      {"animation", {"--line", Example, "--animate", gif}, gif},
      {"slideshow", {"--seed", "1", "--count", "2", "--animate", gif, "--slideshow"}, gif},
      {"sheet", {"--line", Example, "--sheet", sheet}, sheet},
      {"grid", {"--line", Example, "--grid", grid}, grid},
      {"parameter file", {"--seed", "1", "--count", "3", "--params", dir + "/p.txt"}, dir + "/p.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun r = runTool(c.args);
    EXPECT_EQ(r.status, status::BadInput);
    EXPECT_TRUE(contains(r.err, "cannot write " + c.target)) << r.err;
    EXPECT_EQ(namesIn(dir), before);  // nothing new, no temporary left
    if (fs::exists(c.target)) {
      EXPECT_EQ(readBytes(c.target), old);
    }
  }

  // With room again, the parameter file that failed is written: nothing of
  // the failed run stands in its way.
  fs::remove(dir + "/filler");
  const ToolRun again = runTool({"--seed", "1", "--count", "3", "--params", dir + "/p.txt"});
  EXPECT_EQ(again.status, status::Ok) << again.err;
  EXPECT_EQ(readBytes(dir + "/p.txt").substr(0, Header.size()), Header);
}

TEST(WholeFiles, ParameterFileIsNeverWrittenOverEvenWhenItAppearsMeanwhile) {
  ScratchDir dir;
  const std::string params = dir.file("p.txt");
  // An empty file stands for a new one, as before.
  writeBytes(params, "");
  ToolRun r = runTool({"--seed", "1", "--count", "2", "--params", params});
  EXPECT_EQ(r.status, status::Ok) << r.err;
  const std::string written = readBytes(params);
  EXPECT_EQ(written.substr(0, Header.size()), Header);
  r = runTool({"--seed", "2", "--count", "2", "--params", params});
  EXPECT_EQ(r.status, status::BadInput);
  EXPECT_TRUE(contains(r.err, "exists already")) << r.err;
  EXPECT_EQ(readBytes(params), written);
  EXPECT_EQ(namesIn(dir.file("")), std::set<std::string>{"p.txt"});
}

TEST(WholeFiles, ReplacedFilesKeepTheirLinksAndPermissions) {
  ScratchDir dir;
  const std::string real = dir.file("real.png"), link = dir.file("link.png");
  writeBytes(real, "old");
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink(real, link);
  const ToolRun r = runTool({"--line", Example, "--out", link});
  ASSERT_EQ(r.status, status::Ok) << r.err;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(decodePng(real).ok);
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(namesIn(dir.file("")), (std::set<std::string>{"link.png", "real.png"}));
  // A device is written in place.
  EXPECT_EQ(runTool({"--line", Example, "--out", "/dev/null", "--animate", "/dev/null"}).status, status::Ok);
}

// The built tool, started on a long run of animations and stopped by a
// signal once it is writing one.
struct Interrupted {
  int status = -1;
  std::set<std::string> names;
};

Interrupted interruptAnimations(const std::string& dir, int signal) {
  const pid_t pid = fork();
  if (pid == 0) {
    ::signal(SIGINT, SIG_DFL);  // whatever the test runner ignores
    ::signal(SIGTERM, SIG_DFL);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::execl(MORVANEL_RENDER_BINARY, MORVANEL_RENDER_BINARY, "--seed", "1", "--count", "300", "--animate", dir.c_str(),
            "--build-seconds", "60", "--fps", "50", "--jobs", "2", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  Interrupted got;
  if (pid < 0) return got;
  // Waits until a temporary (a name with a leading dot) is there.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  bool writing = false;
  while (!writing && std::chrono::steady_clock::now() < giveUp) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
      writing = writing || entry.path().filename().string()[0] == '.';
    if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, signal);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  got.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  got.names = namesIn(dir);
  return got;
}

TEST(WholeFiles, AnInterruptRemovesTheUnfinishedFiles) {
  for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    SCOPED_TRACE(signal);
    ScratchDir scratch;
    const std::string dir = scratch.file("gifs");
    const Interrupted got = interruptAnimations(dir, signal);
    EXPECT_EQ(got.status, status);
    for (const std::string& name : got.names) {
      EXPECT_NE(name[0], '.') << name;
      // Each GIF left is complete: it ends with the trailer byte.
      const std::string bytes = readBytes(dir + "/" + name);
      ASSERT_FALSE(bytes.empty()) << name;
      EXPECT_EQ(bytes.substr(0, 6), "GIF89a") << name;
      EXPECT_EQ(bytes.back(), ';') << name;
    }
  }
}

}  // namespace
}  // namespace mv::render::test
