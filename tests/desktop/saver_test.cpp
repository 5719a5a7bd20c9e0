// The screensaver mode under Xvfb: on the root window, in a window this
// test makes (by id, and through XSCREENSAVER_WINDOW), in a window of its
// own; the picture centred on black at the largest whole scale, following
// the window's size; its end on SIGTERM and when the window goes away; no
// parameter file. The window program's --fullscreen is here too.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "pixels/palette.h"
#include "services/platform/x11/saver_platform.h"
#include "tests/e2e/harness.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace mv {
namespace {

using Clock = std::chrono::steady_clock;
using e2e::ColourImage;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The test's own X client: it makes, resizes and destroys windows, and
// reads back what any window shows, pixel by pixel, as colour numbers.
class XClient {
 public:
  explicit XClient(const std::string& display) : d_(XOpenDisplay(display.c_str())) {}
  ~XClient() {
    if (d_ != nullptr) XCloseDisplay(d_);
  }
  bool open() const { return d_ != nullptr; }
  unsigned long root() const { return DefaultRootWindow(d_); }

  unsigned long makeWindow(int width, int height) {
    const int s = DefaultScreen(d_);
    Window w = XCreateSimpleWindow(d_, root(), 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                   WhitePixel(d_, s), WhitePixel(d_, s));
    XMapWindow(d_, w);
    XSync(d_, False);
    return w;
  }
  void resize(unsigned long w, int width, int height) {
    XResizeWindow(d_, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(d_, False);
  }
  // The size of the window with this name, however deep a window manager
  // put it; nothing when there is none.
  std::optional<std::pair<int, int>> sizeOf(const std::string& name, unsigned long under = 0) {
    Window parent = under == 0 ? root() : under, r = 0, up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d_, parent, &r, &up, &children, &count) == 0) return std::nullopt;
    std::optional<std::pair<int, int>> found;
    for (unsigned int k = 0; k < count && !found; ++k) {
      char* title = nullptr;
      if (XFetchName(d_, children[k], &title) != 0 && title != nullptr) {
        if (name == title) {
          XWindowAttributes a{};
          if (XGetWindowAttributes(d_, children[k], &a) != 0 && a.map_state == IsViewable) found = {a.width, a.height};
        }
        XFree(title);
      }
      if (!found) found = sizeOf(name, children[k]);
    }
    if (children != nullptr) XFree(children);
    return found;
  }

  // Every named window on the screen with its size and whether it is
  // shown, one a line, for messages.
  std::string namedWindows(unsigned long under = 0) {
    Window parent = under == 0 ? root() : under, r = 0, up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d_, parent, &r, &up, &children, &count) == 0) return "";
    std::string text;
    for (unsigned int k = 0; k < count; ++k) {
      char* title = nullptr;
      if (XFetchName(d_, children[k], &title) != 0 && title != nullptr) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(d_, children[k], &a) != 0) {
          text += "  \"" + std::string(title) + "\" " + std::to_string(a.width) + " x " + std::to_string(a.height) +
                  (a.map_state == IsViewable ? " shown\n" : " not shown\n");
        }
        XFree(title);
      }
      text += namedWindows(children[k]);
    }
    if (children != nullptr) XFree(children);
    return text;
  }

  // A property of the window as bytes (8-bit) or numbers (32-bit), with
  // its type's name; nothing when the window has none.
  struct Property {
    std::string type;
    std::string bytes;
    std::vector<long> numbers;
  };
  std::optional<Property> property(unsigned long w, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int r = XGetWindowProperty(d_, w, XInternAtom(d_, name, False), 0, 1024, False, AnyPropertyType, &type,
                                     &format, &items, &after, &data);
    std::optional<Property> p;
    if (r == Success && type != 0) {
      p = Property{};
      char* typeName = XGetAtomName(d_, type);
      p->type = typeName;
      XFree(typeName);
      if (format == 8) p->bytes.assign(reinterpret_cast<char*>(data), items);
      if (format == 32) p->numbers.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + items);
    }
    if (data != nullptr) XFree(data);
    return p;
  }
  std::pair<int, int> size(unsigned long w) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(d_, w, &a) == 0) return {0, 0};
    return {a.width, a.height};
  }

  void destroy(unsigned long w) {
    XDestroyWindow(d_, w);
    XSync(d_, False);
  }

  // Every pixel of the window; -1 where the colour is none of the 16.
  ColourImage grab(unsigned long w) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(d_, w, &a) == 0) return {};
    XImage* im =
        XGetImage(d_, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (im == nullptr) return {};
    static const std::map<uint32_t, int> colours = [] {
      std::map<uint32_t, int> m;
      for (int k = 0; k < 16; ++k) m[packedRgb(k)] = k;
      return m;
    }();
    ColourImage out;
    out.width = a.width;
    out.height = a.height;
    out.pixels.resize(static_cast<size_t>(a.width) * static_cast<size_t>(a.height));
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        const unsigned long p = XGetPixel(im, x, y);
        const uint32_t rgb = static_cast<uint32_t>(((p & im->red_mask) >> shift(im->red_mask)) << 16 |
                                                   ((p & im->green_mask) >> shift(im->green_mask)) << 8 |
                                                   ((p & im->blue_mask) >> shift(im->blue_mask)));
        auto it = colours.find(rgb);
        out.pixels[static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x)] =
            static_cast<int8_t>(it == colours.end() ? -1 : it->second);
      }
    }
    XDestroyImage(im);
    return out;
  }

 private:
  static int shift(unsigned long mask) {
    int s = 0;
    while (mask != 0 && (mask & 1) == 0) {
      mask >>= 1;
      ++s;
    }
    return s;
  }
  Display* d_;
};

// Where the 640 x 480 picture should be in a window: whole enlargement
// `scale`, centred.
struct Placement {
  int scale = 1;
  int left = 0, top = 0;
};

Placement centred(int width, int height) {
  const int scale = std::min(width / 640, height / 480);
  return {scale, (width - 640 * scale) / 2, (height - 480 * scale) / 2};
}

// The screen's 640 x 480 colour numbers when `shot` shows a finished
// carpet at `at`: black around it, every pixel one of the 16 colours,
// blocks of scale x scale, mirror-symmetric about both centre lines, more
// than one colour. Empty otherwise; `why` says what was wrong.
std::vector<int8_t> carpetAt(const ColourImage& shot, const Placement& at, std::string* why) {
  auto fail = [&](const std::string& reason) {
    if (why != nullptr) *why = reason;
    return std::vector<int8_t>{};
  };
  if (shot.empty()) return fail("no picture of the window");
  const int w = 640 * at.scale, h = 480 * at.scale;
  if (at.left + w > shot.width || at.top + h > shot.height) return fail("window too small");
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const bool inside = x >= at.left && x < at.left + w && y >= at.top && y < at.top + h;
      if (!inside && shot.at(x, y) != 0)
        return fail("not black outside the picture at " + std::to_string(x) + "," + std::to_string(y));
    }
  }
  std::vector<int8_t> screen(640 * 480);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const int c = shot.at(at.left + x * at.scale, at.top + y * at.scale);
      if (c < 0) return fail("a colour outside the palette");
      for (int dy = 0; dy < at.scale; ++dy) {
        for (int dx = 0; dx < at.scale; ++dx) {
          if (shot.at(at.left + x * at.scale + dx, at.top + y * at.scale + dy) != c) return fail("not whole blocks");
        }
      }
      screen[static_cast<size_t>(y * 640 + x)] = static_cast<int8_t>(c);
    }
  }
  bool colours = false;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const int8_t c = screen[static_cast<size_t>(y * 640 + x)];
      if (c != screen[static_cast<size_t>(y * 640 + 639 - x)] ||
          c != screen[static_cast<size_t>((479 - y) * 640 + x)]) {
        return fail("not symmetric");
      }
      colours = colours || c != screen[0];
    }
  }
  if (!colours) return fail("a single colour");
  return screen;
}

// Waits for a finished carpet at `at` that differs from `other` (empty:
// any) and stays for a moment; returns it, or empty after `seconds`.
std::vector<int8_t> waitForCarpet(XClient& x, unsigned long window, const Placement& at, double seconds,
                                  const std::vector<int8_t>& other = {}, std::string* why = nullptr) {
  const auto start = Clock::now();
  while (since(start) < seconds) {
    std::vector<int8_t> first = carpetAt(x.grab(window), at, why);
    if (!first.empty() && first != other) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (carpetAt(x.grab(window), at, why) == first) return first;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

class SaverTest : public ::testing::Test {
 protected:
  void start(int width, int height) {
    server_ = std::make_unique<e2e::XServer>(width, height);
    if (!server_->started()) GTEST_SKIP() << "skipped: " << server_->error();
    client_ = std::make_unique<XClient>(server_->name());
    ASSERT_TRUE(client_->open());
  }

  // The saver in a scratch working directory, short times so a test runs quickly.
  std::unique_ptr<e2e::Process> saver(std::vector<std::string> args, e2e::Env env = {}) {
    args.insert(args.begin(), {MORVANEL_BIN, "--saver", "--delay", "1.5", "--build-seconds", "0.5"});
    env.emplace_back("DISPLAY", server_->name());
    return std::make_unique<e2e::Process>(e2e::Process::Options{args, dir_.path(), env, "", logs_.file("err")});
  }
  std::string errors() const { return e2e::readBytes(logs_.file("err")); }
  void expectNoFiles() { EXPECT_TRUE(std::filesystem::is_empty(dir_.path())) << "the saver wrote into its directory"; }

  std::unique_ptr<e2e::XServer> server_;
  std::unique_ptr<XClient> client_;
  e2e::ScratchDir dir_, logs_;
};

TEST_F(SaverTest, RootWindowShowsCarpetAfterCarpetAndSigtermEndsIt) {
  start(1600, 1200);
  auto p = saver({"--root"});
  const Placement at{2, 160, 120};
  std::string why;
  const std::vector<int8_t> first = waitForCarpet(*client_, client_->root(), at, e2e::bound(20), {}, &why);
  ASSERT_FALSE(first.empty()) << why << "\n" << errors();
  // After the delay comes another picture.
  EXPECT_FALSE(waitForCarpet(*client_, client_->root(), at, e2e::bound(20), first, &why).empty()) << why;

  ASSERT_TRUE(p->running());
  ::kill(p->pid(), SIGTERM);
  EXPECT_EQ(p->wait(e2e::bound(1)), 0);
  EXPECT_EQ(errors(), "");
  expectNoFiles();
}

TEST_F(SaverTest, WindowByIdFollowsItsSizeAndEndsWithIt) {
  start(1600, 1200);
  const unsigned long w = client_->makeWindow(800, 600);
  auto p = saver({"-window-id", std::to_string(w)});
  std::string why;
  EXPECT_FALSE(waitForCarpet(*client_, w, centred(800, 600), e2e::bound(20), {}, &why).empty()) << why << errors();

  client_->resize(w, 1400, 1000);  // scale 2, re-centred
  EXPECT_FALSE(waitForCarpet(*client_, w, centred(1400, 1000), e2e::bound(20), {}, &why).empty()) << why;

  client_->destroy(w);
  EXPECT_EQ(p->wait(e2e::bound(2)), 0) << errors();
  expectNoFiles();
}

// Also with --root: while the daemon runs, its window stands for the root.
TEST_F(SaverTest, ScreensaverDaemonsWindowActsLikeAnId) {
  start(1024, 768);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{}, {"--root"}}) {
    SCOPED_TRACE(args.empty() ? "no target" : "--root");
    const unsigned long w = client_->makeWindow(700, 500);
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", w);
    auto p = saver(args, {{"XSCREENSAVER_WINDOW", hex}});
    std::string why;
    EXPECT_FALSE(waitForCarpet(*client_, w, centred(700, 500), e2e::bound(20), {}, &why).empty()) << why << errors();
    ::kill(p->pid(), SIGINT);
    EXPECT_EQ(p->wait(e2e::bound(1)), 0);
    client_->destroy(w);
  }
  expectNoFiles();
}

// The preview opens at the scale the window program opens at on this
// screen, and says what it is as the window program's window does.
TEST_F(SaverTest, OwnWindowWithoutATarget) {
  start(1600, 1200);
  auto p = saver({});
  unsigned long w = 0;
  const auto begin = Clock::now();
  while (w == 0 && since(begin) < e2e::bound(10)) {
    w = server_->findWindow("MORVANEL");
    if (w == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_NE(w, 0u) << errors();
  EXPECT_EQ(client_->size(w), std::make_pair(1280, 960));
  const auto wmClass = client_->property(w, "WM_CLASS");
  ASSERT_TRUE(wmClass.has_value());
  EXPECT_EQ(wmClass->bytes, std::string("morvanel\0morvanel\0", 18));
  const auto pid = client_->property(w, "_NET_WM_PID");
  ASSERT_TRUE(pid.has_value());
  EXPECT_EQ(pid->type, "CARDINAL");
  EXPECT_EQ(pid->numbers, std::vector<long>{p->pid()});
  EXPECT_TRUE(client_->property(w, "WM_CLIENT_MACHINE").has_value());
  const auto name = client_->property(w, "WM_NAME");
  const auto netName = client_->property(w, "_NET_WM_NAME");
  ASSERT_TRUE(name.has_value() && netName.has_value());
  EXPECT_EQ(name->type, "STRING");
  EXPECT_EQ(name->bytes, "MORVANEL");
  EXPECT_EQ(netName->type, "UTF8_STRING");
  EXPECT_EQ(netName->bytes, "MORVANEL");
  std::string why;
  EXPECT_FALSE(waitForCarpet(*client_, w, {2, 0, 0}, e2e::bound(20), {}, &why).empty()) << why;
  server_->closeWindow(w);  // as a window manager's close button
  EXPECT_EQ(p->wait(e2e::bound(2)), 0) << errors();
  expectNoFiles();
}

TEST_F(SaverTest, WindowThatDoesNotExistIsAnError) {
  start(640, 480);
  auto p = saver({"--window-id", "0x7fffff"});
  const std::optional<int> status = p->wait(e2e::bound(5));
  EXPECT_EQ(status, 1);
  EXPECT_NE(errors().find("Error 5 at pgm-ctr: 101"), std::string::npos) << errors();
  // The window is named, with the real reason (the Dutch program's words).
  EXPECT_NE(errors().find("het venster 0x7fffff ("), std::string::npos) << errors();
  EXPECT_NE(errors().find(") bestaat niet"), std::string::npos) << errors();
  expectNoFiles();
}

// The window program on the full screen at once, against its usual
// window of 640 x 480 on a screen too small for twice that; full screen
// is the window manager's to give.
TEST_F(SaverTest, FullScreenOptionOfTheWindowProgram) {
  if (e2e::onPath("openbox").empty()) GTEST_SKIP() << "skipped: openbox is not installed (Debian package openbox)";
  start(1000, 800);
  ASSERT_TRUE(server_->startWindowManager()) << server_->error();
  for (bool full : {false, true}) {
    SCOPED_TRACE(full ? "--fullscreen" : "window");
    std::vector<std::string> argv = {MORVANEL_BIN, "--mute"};
    if (full) argv.push_back("--fullscreen");
    const std::string err = logs_.file(full ? "err-full" : "err-window");
    e2e::Process p({argv, dir_.path(), {{"DISPLAY", server_->name()}, {"SDL_AUDIODRIVER", "dummy"}}, "", err});
    const std::pair<int, int> wanted = full ? std::make_pair(1000, 800) : std::make_pair(640, 480);
    std::optional<std::pair<int, int>> size;
    // Until the window has the size it is to have, or the program ends.
    const auto begin = Clock::now();
    while (p.running() && since(begin) < e2e::bound(30)) {
      size = client_->sizeOf("MORVANEL");
      if (size == wanted) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::optional<int> ended = p.wait(0);
    ASSERT_FALSE(ended.has_value()) << "the program ended with status " << *ended << ": " << e2e::readBytes(err);
    ASSERT_TRUE(size.has_value()) << "no window named MORVANEL is shown; the named windows:\n"
                                  << client_->namedWindows() << e2e::readBytes(err);
    EXPECT_EQ(*size, wanted) << e2e::readBytes(err);
    // Only the window's size is the point here: how the program ends is
    // the window tests' (a sanitized build reports a leak of the graphics
    // driver that the window manager brings in).
    ::kill(p.pid(), SIGTERM);
    EXPECT_TRUE(p.wait(e2e::bound(5)).has_value());
  }
}

}  // namespace
}  // namespace mv

namespace mv {
namespace {

// The screensaver's backend in this process, drawing into a window of the
// test: on a server with MIT-SHM the rows go through shared memory, and
// what the window shows is the framebuffer at the window's scale, after a
// change of a few rows too (the shared image is sent again, not stale).
TEST_F(SaverTest, SharedMemoryImageShowsTheFramebuffer) {
  start(1600, 1200);
  const unsigned long w = client_->makeWindow(1280, 960);
  const char* before = std::getenv("DISPLAY");
  const std::string kept = before != nullptr ? before : "";
  setenv("DISPLAY", server_->name().c_str(), 1);
  {
    X11SaverPlatform saver({SaverWindow::Kind::Existing, w});
    ASSERT_TRUE(saver.openDisplay());
    EXPECT_TRUE(saver.sendsThroughSharedMemory()) << "Xvfb offers MIT-SHM";
    Framebuffer& fb = saver.framebuffer();
    for (size_t k = 0; k < fb.size(); ++k) fb[k] = static_cast<uint8_t>((k % ScreenWidth) / 40);
    // Mirror-symmetric with more than one colour, as carpetAt wants.
    for (int y = 0; y < ScreenHeight; ++y) {
      for (int x = ScreenWidth / 2; x < ScreenWidth; ++x) {
        fb[static_cast<size_t>(y * ScreenWidth + x)] = fb[static_cast<size_t>(y * ScreenWidth + ScreenWidth - 1 - x)];
      }
    }
    const auto shown = [&](const Framebuffer& want) {
      std::string why;
      const std::vector<int8_t> screen = carpetAt(client_->grab(w), {2, 0, 0}, &why);
      return !screen.empty() && std::equal(screen.begin(), screen.end(), want.begin());
    };
    const auto waitShown = [&](const Framebuffer& want) {
      const auto begin = Clock::now();
      while (since(begin) < e2e::bound(10)) {
        saver.screenChanged();
        if (shown(want)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      return false;
    };
    EXPECT_TRUE(waitShown(fb));
    for (int y = 100; y < 110; ++y) {
      for (int x = 0; x < ScreenWidth; ++x) fb[static_cast<size_t>(y * ScreenWidth + x)] = 14;
    }
    for (int y = 370; y < 380; ++y) {
      for (int x = 0; x < ScreenWidth; ++x) fb[static_cast<size_t>(y * ScreenWidth + x)] = 14;
    }
    EXPECT_TRUE(waitShown(fb));
    saver.closeDisplay();
  }
  if (before != nullptr) {
    setenv("DISPLAY", kept.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

}  // namespace
}  // namespace mv
