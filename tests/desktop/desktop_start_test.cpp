// The window programs as the menu entries start them (--desktop) under
// Xvfb: the parameter file in the user's data folder and the pictures in
// the user's pictures folder, each made when missing, nothing in the
// folder the program was started in; an error report also in a message box
// that ENTER closes, after which the program ends with status 1.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/e2e/harness.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>

namespace mv {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool waitUntil(const std::function<bool()>& done, double seconds) {
  const auto start = Clock::now();
  while (!done()) {
    if (Clock::now() - start > std::chrono::duration<double>(e2e::bound(seconds))) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

class DesktopStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (e2e::onPath("xdotool").empty()) GTEST_SKIP() << "skipped: xdotool is not installed (Debian package xdotool)";
    x_.emplace(1024, 768);
    if (!x_->started()) GTEST_SKIP() << "skipped: " << x_->error();
  }

  // The English program with --desktop in `started_` (the menu's folder),
  // with the home folder `home_` and no XDG variables of the test's own.
  std::unique_ptr<e2e::Process> start(e2e::Env env = {}) {
    e2e::Env all = {{"DISPLAY", x_->name()},       {"SDL_AUDIODRIVER", "dummy"},    {"HOME", home_.path()},
                    {"XDG_DATA_HOME", e2e::Unset}, {"XDG_CONFIG_HOME", e2e::Unset}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    for (auto& e : env) all.push_back(e);
    return std::make_unique<e2e::Process>(
        e2e::Process::Options{{MORVANEL_EN_BIN, "--desktop", "--mute"}, started_.path(), all, "", logs_.file("err")});
  }
  std::string errors() const { return e2e::readBytes(logs_.file("err")); }
  unsigned long windowNamed(const std::string& title) {
    unsigned long w = 0;
    waitUntil([&] { return (w = x_->findWindow(title)) != 0; }, 20);
    return w;
  }
  void press(unsigned long window, const std::string& key) {
    x_->focus(window);
    const e2e::RunResult r = e2e::run({"xdotool", "key", key}, e2e::bound(30), {{"DISPLAY", x_->name()}});
    EXPECT_EQ(r.status, 0) << r.err;
  }

  // The mapped top-level window whose UTF-8 title (_NET_WM_NAME) this is:
  // the toolkit's message box keeps no Latin-1 WM_NAME.
  unsigned long topLevelTitled(const std::string& title) {
    Display* d = XOpenDisplay(x_->name().c_str());
    if (d == nullptr) return 0;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    unsigned long found = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) != 0) {
      for (unsigned int k = 0; k < count && found == 0; ++k) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(d, children[k], &a) == 0 || a.map_state != IsViewable) continue;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, children[k], XInternAtom(d, "_NET_WM_NAME", False), 0, 256, False,
                               XInternAtom(d, "UTF8_STRING", False), &type, &format, &items, &after,
                               &data) == Success &&
            data != nullptr) {
          if (std::string(reinterpret_cast<char*>(data), items) == title) found = children[k];
          XFree(data);
        }
      }
      if (children != nullptr) XFree(children);
    }
    XCloseDisplay(d);
    return found;
  }

  std::optional<e2e::XServer> x_;
  e2e::ScratchDir home_, started_, logs_;
};

TEST_F(DesktopStartTest, FilesGoToTheUsersFolders) {
  fs::create_directories(home_.file(".config"));
  e2e::writeBytes(home_.file(".config/user-dirs.dirs"), "XDG_PICTURES_DIR=\"$HOME/Plaatjes\"\n");
  auto p = start();
  const unsigned long w = windowNamed("MORVANEL");
  ASSERT_NE(w, 0u) << errors();
  const std::string file = home_.file(".local/share/morvanel/MORVANEL.txt");
  EXPECT_TRUE(waitUntil([&] { return fs::exists(file); }, 20)) << "no " << file;
  press(w, "ctrl+s");
  const std::string picture = home_.file("Plaatjes/MORVANEL-0001.png");
  EXPECT_TRUE(waitUntil([&] { return fs::exists(picture); }, 20)) << "no " << picture << "\n" << errors();
  x_->closeWindow(w);
  EXPECT_EQ(p->wait(e2e::bound(10)), 0) << errors();
  EXPECT_TRUE(fs::is_empty(started_.path())) << "files in the folder the program was started in";
}

// XDG_DATA_HOME names the data folder; --file still names another file.
TEST_F(DesktopStartTest, DataFolderFromTheEnvironmentAndFileFromTheCommandLine) {
  auto p = start({{"XDG_DATA_HOME", home_.file("data")}});
  const unsigned long w = windowNamed("MORVANEL");
  ASSERT_NE(w, 0u) << errors();
  EXPECT_TRUE(waitUntil([&] { return fs::exists(home_.file("data/morvanel/MORVANEL.txt")); }, 20));
  x_->closeWindow(w);
  EXPECT_EQ(p->wait(e2e::bound(10)), 0) << errors();

  e2e::Process named({{MORVANEL_EN_BIN, "--desktop", "--mute", "--file", started_.file("own.txt")},
                      started_.path(),
                      {{"DISPLAY", x_->name()},
                       {"SDL_AUDIODRIVER", "dummy"},
                       {"HOME", home_.path()},
                       {"ASAN_OPTIONS", "detect_leaks=0"}},
                      "",
                      ""});
  EXPECT_TRUE(waitUntil([&] { return fs::exists(started_.file("own.txt")); }, 20));
  const unsigned long again = windowNamed("MORVANEL");
  ASSERT_NE(again, 0u);
  x_->closeWindow(again);
  EXPECT_EQ(named.wait(e2e::bound(10)), 0);
}

// A parameter file that ends inside its first record: the report on
// standard error as always, and in a message box; ENTER presses its OK.
TEST_F(DesktopStartTest, ErrorReportShowsInAMessageBoxThatEnterCloses) {
  fs::create_directories(home_.file(".local/share/morvanel"));
  e2e::writeBytes(home_.file(".local/share/morvanel/MORVANEL.txt"), "nr header\r\n\r\n  1   3   5\r\n");
  auto p = start();
  unsigned long box = 0;
  waitUntil([&] { return (box = topLevelTitled("MORVANEL: error")) != 0; }, 20);
  ASSERT_NE(box, 0u) << "no message box; the program " << (p->running() ? "runs" : "ended") << "\n" << errors();
  EXPECT_TRUE(p->running()) << "the program did not wait for the box";
  EXPECT_NE(errors().find("Error "), std::string::npos) << errors();
  EXPECT_NE(errors().find(" at pgm-ctr: "), std::string::npos);
  press(box, "Return");
  EXPECT_EQ(p->wait(e2e::bound(10)), 1) << errors();
  EXPECT_TRUE(fs::is_empty(started_.path()));
}

}  // namespace
}  // namespace mv
