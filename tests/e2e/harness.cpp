/*
 * Starts programs under an X server of its own and reads the display back as palette numbers, so
 * that a window can be compared pixel by pixel with a framebuffer. Process forks and reaps one
 * child, run wraps it for short commands, and XServer owns Xvfb, an optional openbox and one Xlib
 * connection. Session starts a program on that display, finds its window by title, sends keys
 * through xdotool and takes pictures through XServer::grab. The XServer has to be started before a
 * Session is built and has to outlive it, because Session copies the display name into the child's
 * environment and keeps a reference.
 */
#include "tests/e2e/harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <thread>

#include "image/png_writer.h"
#include "pixels/palette.h"
#include "services/platform/headless/headless.h"
#include "services/services.h"

// Last: Xlib's macros (None, Status, Bool, ...) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace mv::e2e {

namespace {

using Clock = std::chrono::steady_clock;

void sleepSeconds(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Window errors (a window that went away between two requests) are
// expected here; the default handler would end the test process.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

// The palette turned round, built on the first call. The key layout has to be red << 16 | green <<
// 8 | blue, as readPng and both grabs pack it; a colour outside the palette gives -1.
int colourOf(uint32_t rgb) {
  static const std::map<uint32_t, int> lookup = [] {
    std::map<uint32_t, int> m;
    for (int k = 0; k < 16; ++k) m[packedRgb(k)] = k;
    return m;
  }();
  auto it = lookup.find(rgb);
  return it == lookup.end() ? -1 : it->second;
}

// Shift that brings a channel mask down to bit 0: 0xFF00 gives 8. A zero mask gives 0 instead of
// looping for ever.
int lowestBit(unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

}  // namespace

std::string onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t from = 0;
  // For "/usr/bin:/bin" (13 characters) the pieces start at 0 and 9; the last sets `from` to 14,
  // past the size, which ends the loop.
  while (from <= dirs.size()) {
    size_t to = dirs.find(':', from);
    if (to == std::string::npos) to = dirs.size();
    std::string candidate = dirs.substr(from, to - from) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    from = to + 1;
  }
  return "";
}

// ---- processes ----

Process::Process(const Options& o) {
  // execvp wants writable strings and the options are const, so the child's argument pointers go
  // into this copy.
  std::vector<std::string> args = o.argv;
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // A group of its own, so that nothing it starts outlives the test.
    ::setpgid(0, 0);
    // A failed chdir shows up only as exit status 126, and a failed exec as 127. _exit leaves
    // without running the test process's exit handlers or flushing its copied buffers.
    if (!o.cwd.empty() && ::chdir(o.cwd.c_str()) != 0) ::_exit(126);
    int in = ::open("/dev/null", O_RDONLY);
    if (in >= 0) ::dup2(in, 0);
    // Runs after the chdir, so a relative path is taken from o.cwd. An existing file is emptied.
    auto redirect = [](const std::string& path, int fd) {
      int f = ::open(path.empty() ? "/dev/null" : path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (f >= 0) ::dup2(f, fd);
    };
    redirect(o.stdoutPath, 1);
    redirect(o.stderrPath, 2);
    for (const auto& [name, value] : o.env) {
      // Compared by content, not by pointer. Entries are applied in order, so the later of two
      // with the same name wins; Session relies on this to let a caller replace its defaults.
      if (value == Unset) {
        ::unsetenv(name.c_str());
      } else {
        ::setenv(name.c_str(), value.c_str(), 1);
      }
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::setpgid(pid_, pid_);
}

Process::~Process() { kill(); }

// Polls every 10 ms without blocking. The status is kept because a child can be reaped only once;
// later calls answer from status_. The child is looked at before the clock, so a wait of 0 seconds
// still makes one check.
std::optional<int> Process::wait(double seconds) {
  if (status_) return status_;
  const auto start = Clock::now();
  for (;;) {
    int st = 0;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      // Exit code 3 gives 3; death by SIGKILL (9) gives 137.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status_;
    }
    if (since(start) >= seconds) return std::nullopt;
    sleepSeconds(0.01);
  }
}

// Also reaps the child if it has ended, so this call can be the one that fills status_.
bool Process::running() { return !wait(0).has_value(); }

void Process::kill() {
  // After the reaping the id may belong to some other process, so nothing is signalled any more.
  // Otherwise the negative id reaches the whole group; parent and child both call setpgid, so the
  // group exists whichever of them runs first.
  if (pid_ <= 0 || status_) return;
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  // SIGKILL cannot be caught, so this blocking wait is short, and it leaves no zombie behind.
  int st = 0;
  ::waitpid(pid_, &st, 0);
  // Recorded as 137 even if the program ended by itself just before the signal.
  status_ = 128 + SIGKILL;
}

RunResult run(const std::vector<std::string>& argv, double seconds, const Env& env, const std::string& cwd) {
  ScratchDir logs;
  RunResult r;
  {
    // The inner scope ends the process before its output is read: on a timeout the destructor
    // kills it, r.status stays -1, and what it wrote until then is still returned.
    Process p({argv, cwd, env, logs.file("out"), logs.file("err")});
    auto status = p.wait(seconds);
    if (status) r.status = *status;
  }
  r.out = readBytes(logs.file("out"));
  r.err = readBytes(logs.file("err"));
  return r;
}

// ---- images ----

ColourImage toImage(const Framebuffer& fb) {
  ColourImage img;
  img.width = ScreenWidth;
  img.height = ScreenHeight;
  img.pixels.assign(fb.begin(), fb.end());
  return img;
}

ColourImage readPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
  // Set between the two libpng calls: the first reads the header, the second converts to this
  // format, so palette and grey files also arrive as three bytes a pixel.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return {};
  ColourImage img;
  img.width = static_cast<int>(image.width);
  img.height = static_cast<int>(image.height);
  img.pixels.resize(static_cast<size_t>(img.width) * static_cast<size_t>(img.height));
  for (size_t k = 0; k < img.pixels.size(); ++k) {
    // Bytes 0x12, 0x34, 0x56 become 0x123456, the key form colourOf expects.
    const uint32_t c = uint32_t{rgb[3 * k]} << 16 | uint32_t{rgb[3 * k + 1]} << 8 | rgb[3 * k + 2];
    img.pixels[k] = static_cast<int8_t>(colourOf(c));
  }
  return img;
}

long differingPixels(const ColourImage& shot, const Framebuffer& fb) {
  // An empty screenshot is 0 x 0 and ends here, so a missing window counts as wholly different
  // rather than as a match. It also keeps the loop below from indexing past a smaller picture.
  if (shot.width != ScreenWidth || shot.height != ScreenHeight) return static_cast<long>(fb.size());
  long n = 0;
  for (size_t k = 0; k < fb.size(); ++k) n += shot.pixels[k] != static_cast<int8_t>(fb[k]);
  return n;
}

std::string keepForInspection(const ColourImage& shot, const std::string& label) {
  if (shot.empty()) return "(no screenshot)";
  std::string dir = "e2e-failures";
  // Relative to the test process's working directory.
  std::filesystem::create_directories(dir);
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // There is no current test info outside a running test, hence the fallback name.
  std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "e2e";
  // Parameterized tests have '/' in their names, which would otherwise point into directories that
  // do not exist. The label is not treated this way, so it should hold no '/'.
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  std::string path = dir + "/" + name + "-" + label + ".png";
  std::vector<uint8_t> pixels(shot.pixels.size());
  // Pixels of no palette colour (-1) are written as colour 13, so in the picture they look the
  // same as real 13s.
  for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = shot.pixels[k] < 0 ? 13 : static_cast<uint8_t>(shot.pixels[k]);
  writePng(path, pixels.data(), shot.width, shot.height);
  return std::filesystem::absolute(path).string();
}

// ---- the X server ----

XServer::XServer(int width, int height) {
  // Each early return below leaves display_ null, which is what started() tests, and the reason in
  // error_.
  const std::string xvfb = onPath("Xvfb");
  if (xvfb.empty()) {
    error_ = "Xvfb is not installed (Debian package xvfb)";
    return;
  }
  int fds[2];
  if (::pipe(fds) != 0) {
    error_ = "no pipe";
    return;
  }
  // The write end of the pipe keeps its number across fork and exec, so Xvfb can be told it on the
  // command line. Our copy is closed right after; otherwise the read below would never see the end
  // of the pipe if Xvfb died.
  server_.emplace(
      Process::Options{{xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0",
                        std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp", "-noreset"},
                       "",
                       {},
                       "",
                       ""});
  ::close(fds[1]);
  // Xvfb writes the number of the display it took, then a line end.
  std::string number;
  const auto start = Clock::now();
  while (since(start) < bound(20)) {
    pollfd p{fds[0], POLLIN, 0};
    // Waits in slices of 100 ms, so that the loop gets round to noticing a server that has ended.
    if (::poll(&p, 1, 100) > 0) {
      char c;
      if (::read(fds[0], &c, 1) != 1) break;
      if (c == '\n') break;
      number += c;
    }
    if (!server_->running()) break;
  }
  ::close(fds[0]);
  if (number.empty()) {
    error_ = "Xvfb did not start";
    server_.reset();
    return;
  }
  // "99" and a line end on the pipe make the name ":99", used for our connection and as DISPLAY
  // for the programs.
  name_ = ":" + number;
  // Xlib keeps one error handler for the whole process, so this covers other connections too.
  XSetErrorHandler(ignoreXErrors);
  // Still measured from the same start: reading the number and connecting share one bound.
  while (since(start) < bound(20) && display_ == nullptr) {
    display_ = XOpenDisplay(name_.c_str());
    if (display_ == nullptr) sleepSeconds(0.05);
  }
  if (display_ == nullptr) {
    error_ = "cannot connect to Xvfb on " + name_;
    server_.reset();
    return;
  }
  // No autorepeat: a busy machine can hold a key sent by xdotool down for
  // longer than the repeat delay, and the server would then press it again
  // on its own ('b' twice turns a growth on and off, with two notes).
  XKeyboardControl control{};
  control.auto_repeat_mode = AutoRepeatModeOff;
  XChangeKeyboardControl(static_cast<Display*>(display_), KBAutoRepeatMode, &control);
  // Makes the server handle the request before anything can be typed.
  XSync(static_cast<Display*>(display_), False);
}

XServer::~XServer() { stop(); }

namespace {

// Depth first from `parent`: the first viewable window named `title`.
Window findNamed(Display* dpy, Window parent, const std::string& title) {
  Window rootReturn = 0, parentReturn = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  // Fails when the window went away during the walk; the caller's loop then goes on with the next
  // sibling.
  if (XQueryTree(dpy, parent, &rootReturn, &parentReturn, &children, &count) == 0) return 0;
  for (unsigned int k = 0; k < count && found == 0; ++k) {
    char* name = nullptr;
    if (XFetchName(dpy, children[k], &name) != 0 && name != nullptr) {
      XWindowAttributes a;
      // IsViewable means that the window and its ancestors are all mapped. A child with the right
      // title that is not viewable is passed over, but its own children are still searched.
      if (title == name && XGetWindowAttributes(dpy, children[k], &a) != 0 && a.map_state == IsViewable) {
        found = children[k];
      }
      XFree(name);
    }
    if (found == 0) found = findNamed(dpy, children[k], title);
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

unsigned long XServer::findWindow(const std::string& title) {
  auto* dpy = static_cast<Display*>(display_);
  if (dpy == nullptr) return 0;
  return findNamed(dpy, DefaultRootWindow(dpy), title);
}

bool XServer::startWindowManager() {
  // Needs started() to be true: the Xlib calls below use the connection without testing it.
  auto* dpy = static_cast<Display*>(display_);
  const std::string openbox = onPath("openbox");
  if (openbox.empty()) {
    error_ = "openbox is not installed (Debian package openbox)";
    return false;
  }
  // A configuration of its own: the machine's may name menus that are not
  // there, and openbox would show its complaint over the windows.
  const std::string config = configDir_.file("rc.xml"), menu = configDir_.file("menu.xml");
  // Both files have to be on disk before openbox starts, and the configuration names the menu by
  // its path.
  writeBytes(menu,
             "<?xml version=\"1.0\"?>\n<openbox_menu xmlns=\"http://openbox.org/3.4/menu\">"
             "<menu id=\"root-menu\" label=\"MORVANEL test\"/></openbox_menu>\n");
  writeBytes(config,
             "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
             "<keyboard><keybind key=\"A-Tab\"><action name=\"NextWindow\"/></keybind></keyboard>\n"
             "<menu><file>" +
                 menu + "</file></menu>\n</openbox_config>\n");
  windowManager_.emplace(
      Process::Options{{openbox, "--sm-disable", "--config-file", config}, "", {{"DISPLAY", name_}}, "", ""});
  // A window manager that follows the EWMH convention sets this property on the root window once
  // it has taken over.
  const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
  const auto start = Clock::now();
  bool announced = false;
  while (!announced && since(start) < bound(20) && windowManager_->running()) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // A property that is not there also gives Success, with no items, so the item count decides.
    // Data that was returned is freed even when it holds nothing.
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, AnyPropertyType, &type, &format, &items,
                           &after, &data) == Success &&
        data != nullptr) {
      XFree(data);
      announced = items > 0;
    }
    if (!announced) sleepSeconds(0.05);
  }
  // openbox announces itself before it takes the requests to show a
  // window: one made in the first moments after stays unshown for good,
  // and SDL waits for it to be shown for ever. So a window of the
  // harness's own is shown first, asked for again while it is not.
  if (announced) {
    const Window probe = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 16, 16, 0, 0, 0);
    // Empty until the first request, so that one goes out at once; later ones follow at least half
    // a second apart. This loop shares the bound of the one above.
    std::optional<Clock::time_point> asked;
    bool shown = false;
    while (!shown && since(start) < bound(20) && windowManager_->running()) {
      XWindowAttributes a;
      shown = XGetWindowAttributes(dpy, probe, &a) != 0 && a.map_state == IsViewable;
      if (!shown && (!asked || since(*asked) >= 0.5)) {
        XMapWindow(dpy, probe);
        XFlush(dpy);
        asked = Clock::now();
      }
      if (!shown) sleepSeconds(0.02);
    }
    // Removed whether or not it was shown, and the sync completes that before any program's window
    // is looked for.
    XDestroyWindow(dpy, probe);
    XSync(dpy, False);
    if (shown) return true;
  }
  // The message has to be chosen before the reset, which drops the process it asks about.
  error_ = windowManager_->running() ? "openbox did not start managing windows" : "openbox ended at its start";
  windowManager_.reset();
  return false;
}

std::optional<XServer::Geometry> XServer::geometry(unsigned long window) {
  auto* dpy = static_cast<Display*>(display_);
  if (dpy == nullptr) return std::nullopt;
  XWindowAttributes a;
  if (dpy == nullptr || window == 0 || XGetWindowAttributes(dpy, window, &a) == 0 || a.map_state != IsViewable) {
    return std::nullopt;
  }
  Window child = 0;
  int x = 0, y = 0;
  // The attributes give a position relative to the parent, which is a frame under a window
  // manager. This gives the one on the screen: a window at (1, 20) in a frame at (100, 50), both
  // without borders, yields (101, 70).
  XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
  return Geometry{x, y, a.width, a.height};
}

std::vector<unsigned long> XServer::icon(unsigned long window) {
  auto* dpy = static_cast<Display*>(display_);
  std::vector<unsigned long> out;
  if (dpy == nullptr || window == 0) return out;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  // The length is counted in 32-bit units, so up to 4 MiB are fetched.
  if (XGetWindowProperty(dpy, window, XInternAtom(dpy, "_NET_WM_ICON", False), 0, 1 << 20, False, XA_CARDINAL, &type,
                         &format, &items, &after, &data) == Success &&
      data != nullptr) {
    // Xlib hands 32-bit items as longs.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    // `items` counts values, not bytes: a single 16 x 16 icon gives 2 + 256 = 258 of them.
    out.assign(values, values + items);
    XFree(data);
  }
  return out;
}

std::string XServer::title(unsigned long window) {
  auto* dpy = static_cast<Display*>(display_);
  if (dpy == nullptr || window == 0) return "";
  // SDL sets the UTF-8 title as _NET_WM_NAME.
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  // Asks for UTF8_STRING only; a property of another type comes back with no items, and the title
  // is then empty. The 1024 units allow 4096 bytes.
  if (XGetWindowProperty(dpy, window, XInternAtom(dpy, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(dpy, "UTF8_STRING", False), &type, &format, &items, &after, &data) == Success &&
      data != nullptr) {
    text.assign(reinterpret_cast<char*>(data), items);
    XFree(data);
  }
  return text;
}

std::string XServer::plainTitle(unsigned long window) {
  auto* dpy = static_cast<Display*>(display_);
  if (dpy == nullptr || window == 0) return "";
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(dpy, window, XA_WM_NAME, 0, 1024, False, XA_STRING, &type, &format, &items, &after, &data) ==
          Success &&
      data != nullptr) {
    if (type == XA_STRING) text.assign(reinterpret_cast<char*>(data), items);
    XFree(data);
  }
  return text;
}

ColourImage XServer::grabAsIs(unsigned long window) {
  auto* dpy = static_cast<Display*>(display_);
  // geometry also answers for a missing connection, so dpy needs no test of its own here.
  auto g = geometry(window);
  if (!g || g->width <= 0 || g->height <= 0) return {};
  // Read from the root window, so whatever covers the window is in the picture too. A rectangle
  // that reaches off the screen is an X error, which the handler ignores, and gives null.
  XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), g->x, g->y, static_cast<unsigned>(g->width),
                          static_cast<unsigned>(g->height), AllPlanes, ZPixmap);
  if (img == nullptr) return {};
  // Shifts come from the image's masks, so the channel order is not assumed: a red mask of
  // 0xFF0000 gives 16.
  const int rs = lowestBit(img->red_mask), gs = lowestBit(img->green_mask), bs = lowestBit(img->blue_mask);
  ColourImage out;
  out.width = g->width;
  out.height = g->height;
  out.pixels.resize(static_cast<size_t>(g->width) * static_cast<size_t>(g->height));
  for (int y = 0; y < g->height; ++y) {
    for (int x = 0; x < g->width; ++x) {
      const unsigned long p = XGetPixel(img, x, y);
      const uint32_t rgb =
          static_cast<uint32_t>((((p & img->red_mask) >> rs) & 0xFF) << 16 |
                                (((p & img->green_mask) >> gs) & 0xFF) << 8 | (((p & img->blue_mask) >> bs) & 0xFF));
      out.pixels[static_cast<size_t>(y) * static_cast<size_t>(g->width) + static_cast<size_t>(x)] =
          static_cast<int8_t>(colourOf(rgb));
    }
  }
  XDestroyImage(img);
  return out;
}

void XServer::resize(unsigned long window, int width, int height) {
  // Without --sync xdotool does not wait for the new size; poll geometry before relying on it.
  RunResult r = run({"xdotool", "windowsize", std::to_string(window), std::to_string(width), std::to_string(height)},
                    bound(10), {{"DISPLAY", name_}});
  EXPECT_EQ(r.status, 0) << "xdotool windowsize failed: " << r.err;
}

ColourImage XServer::grab(unsigned long window) {
  auto* dpy = static_cast<Display*>(display_);
  auto g = geometry(window);
  // With a 640 x 480 screen, 1280 x 960 passes with factor 2, while 1280 x 900 and 1000 x 750 give
  // an empty picture.
  if (!g || g->width % ScreenWidth != 0 || g->height != g->width / ScreenWidth * ScreenHeight) return {};
  const int factor = g->width / ScreenWidth;
  // The display's pixels where the window is, not the program's own copy.
  XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), g->x, g->y, static_cast<unsigned>(g->width),
                          static_cast<unsigned>(g->height), AllPlanes, ZPixmap);
  if (img == nullptr) return {};
  const int rs = lowestBit(img->red_mask), gs = lowestBit(img->green_mask), bs = lowestBit(img->blue_mask);
  ColourImage out;
  out.width = ScreenWidth;
  out.height = ScreenHeight;
  out.pixels.resize(static_cast<size_t>(ScreenWidth) * ScreenHeight);
  for (int y = 0; y < ScreenHeight; ++y) {
    for (int x = 0; x < ScreenWidth; ++x) {
      // Takes the top left pixel of each enlarged block: with factor 2, (10, 5) is read at (20,
      // 10). The block's other pixels are not looked at; grabAsIs shows them.
      const unsigned long p = XGetPixel(img, x * factor, y * factor);
      const uint32_t rgb =
          static_cast<uint32_t>((((p & img->red_mask) >> rs) & 0xFF) << 16 |
                                (((p & img->green_mask) >> gs) & 0xFF) << 8 | (((p & img->blue_mask) >> bs) & 0xFF));
      out.pixels[static_cast<size_t>(y) * ScreenWidth + static_cast<size_t>(x)] = static_cast<int8_t>(colourOf(rgb));
    }
  }
  XDestroyImage(img);
  return out;
}

void XServer::closeWindow(unsigned long window) {
  auto* dpy = static_cast<Display*>(display_);
  if (dpy == nullptr || window == 0) return;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  // It is only a request: the program may take its time or stay open.
  XSendEvent(dpy, window, False, NoEventMask, &ev);
  XSync(dpy, False);
}

void XServer::destroyWindow(unsigned long window) {
  RunResult r = run({"xdotool", "windowclose", std::to_string(window)}, bound(10), {{"DISPLAY", name_}});
  EXPECT_EQ(r.status, 0) << "xdotool windowclose failed: " << r.err;
}

void XServer::stop() {
  // The order matters: Xlib ends the whole process when it finds its connection broken, so the
  // connection is closed while the server still runs. With display_ null and both processes
  // dropped, a second call, as from the destructor, does nothing.
  windowManager_.reset();
  if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
  display_ = nullptr;
  if (server_) {
    ::kill(server_->pid(), SIGTERM);
    // SIGTERM lets Xvfb remove its lock file and socket; it is killed only if that takes more than
    // 5 seconds.
    if (!server_->wait(5)) server_->kill();
  }
  server_.reset();
}

void XServer::focus(unsigned long window) {
  auto* dpy = static_cast<Display*>(display_);
  if (dpy == nullptr || window == 0) return;
  XSetInputFocus(dpy, window, RevertToPointerRoot, CurrentTime);
  // xdotool types over another connection, so the focus has to be in force before it starts or the
  // first keys could go elsewhere.
  XSync(dpy, False);
}

// ---- a program in a window ----

namespace {
// Made on first use and kept until the test process exits, so errors() can still read a log after
// the program has ended.
ScratchDir& logsDir() {
  static ScratchDir logs;
  return logs;
}
// Numbers the log files, so that sessions in one test process do not overwrite each other's.
int sessionCount = 0;
}  // namespace

// stderrPath_ has to stay declared before process_: members are initialized in that order, and the
// lambda reads it. The program is executed after the change to `dir`, so a relative path in
// `binary` is looked up from there.
Session::Session(XServer& x, const std::string& binary, const std::string& dir, Env env)
    : x_(x), dir_(dir), stderrPath_(logsDir().file("stderr-" + std::to_string(++sessionCount))), process_([&] {
        // In the sanitizer build the window system's libraries (D-Bus, the
        // GL driver that SDL loads and unloads) keep allocations to the
        // end, which the leak check would report as the program's; memory
        // errors are still caught, and our own code's leaks are checked by
        // the headless tests of the same code.
        const char* asan = std::getenv("ASAN_OPTIONS");
        Env all = {{"DISPLAY", x.name()},
                   {"SDL_AUDIODRIVER", "dummy"},
                   {"ASAN_OPTIONS",
                    std::string(asan != nullptr ? asan : "") + (asan != nullptr ? ":" : "") + "detect_leaks=0"}};
        // Added last, so that a caller's entry replaces the default of the same name. A caller's
        // own ASAN_OPTIONS therefore replaces the joined value as a whole.
        for (auto& e : env) all.push_back(e);
        return Process::Options{{binary}, dir, all, "", stderrPath_};
      }()) {}

// Asks the program to close and gives it 5 seconds before killing it. With no window to ask, the 5
// seconds pass first.
Session::~Session() {
  if (process_.running()) {
    closeWindow();
    if (!process_.wait(5)) process_.kill();
  }
}

// Keeps the id found last and searches again once that window is no longer viewable. The search
// goes by title alone, so two sessions on one server can find each other's window. `seconds` is
// taken as it is, so callers apply bound themselves; 0 makes a single attempt.
unsigned long Session::window(double seconds) {
  const auto start = Clock::now();
  for (;;) {
    if (window_ == 0 || !x_.geometry(window_)) window_ = x_.findWindow(Title);
    if (window_ != 0 || since(start) >= seconds) return window_;
    sleepSeconds(0.05);
  }
}

bool Session::windowShown() { return window() != 0; }

void Session::keys(const std::vector<std::string>& names) {
  // A window still missing after the bound gives 0, which focus ignores; the keys are sent all the
  // same.
  x_.focus(window(bound(10)));
  std::vector<std::string> argv = {"xdotool", "key", "--delay", "60"};
  argv.insert(argv.end(), names.begin(), names.end());
  RunResult r = run(argv, bound(30), {{"DISPLAY", x_.name()}});
  EXPECT_EQ(r.status, 0) << "xdotool key failed: " << r.err;
}

void Session::type(const std::string& text) {
  x_.focus(window(bound(10)));
  // No shell is involved, so spaces and quotes in the text arrive unchanged.
  RunResult r = run({"xdotool", "type", "--delay", "60", text}, bound(30), {{"DISPLAY", x_.name()}});
  EXPECT_EQ(r.status, 0) << "xdotool type failed: " << r.err;
}

bool Session::nudgeUntil(const std::function<bool()>& done, double seconds) {
  const auto start = Clock::now();
  for (;;) {
    // Seven checks 0.1 s apart put about 0.7 s between two Shift presses, and as much before the
    // first. The bound is applied in here, so pass plain seconds; a value already scaled would be
    // scaled twice.
    for (int k = 0; k < 7; ++k) {
      if (done()) return true;
      if (since(start) >= bound(seconds)) return false;
      sleepSeconds(0.1);
    }
    // The program's end may be just what `done` looks for, so it is asked once more.
    if (!process_.running()) return done();
    keys({"Shift_L"});
  }
}

bool Session::nudgeUntilScreen(const std::function<bool(const ColourImage&)>& wanted, double seconds) {
  return nudgeUntil(
      [&] {
        ColourImage s = shot();
        // An empty picture is never handed to `wanted`, which may therefore read pixels without a
        // check.
        return !s.empty() && wanted(s);
      },
      seconds);
}

ColourImage Session::shot() {
  unsigned long w = window();
  return w == 0 ? ColourImage{} : x_.grab(w);
}

ColourImage Session::waitFor(const std::function<bool(const ColourImage&)>& wanted, double seconds) {
  const auto start = Clock::now();
  for (;;) {
    ColourImage s = shot();
    if (!s.empty() && wanted(s)) return s;
    // On a timeout or the program's end the last picture is returned although it does not satisfy
    // `wanted`, and it may be empty, so the caller has to test the result.
    if (since(start) >= bound(seconds) || !process_.running()) return s;
    sleepSeconds(0.1);
  }
}

ColourImage Session::waitUntilStill(double stillSeconds, double seconds) {
  const auto start = Clock::now();
  ColourImage last = shot();
  auto stillSince = Clock::now();
  for (;;) {
    sleepSeconds(0.1);
    ColourImage s = shot();
    // A missing window restarts the still period, so an empty picture never counts as still.
    // Changes that come and go between two shots are not seen.
    if (s.empty() || !(s == last)) {
      last = std::move(s);
      stillSince = Clock::now();
    } else if (since(stillSince) >= stillSeconds) {
      return last;
    }
    // Giving up returns the latest picture too, so the result does not tell whether the screen
    // came to rest.
    if (since(start) >= bound(seconds) || !process_.running()) return last;
  }
}

bool Session::waitForScreen(const Framebuffer& expected, double seconds, const std::string& label) {
  ColourImage s = waitFor([&](const ColourImage& img) { return differingPixels(img, expected) == 0; }, seconds);
  // Needed because waitFor returns its last picture on a timeout as well.
  if (differingPixels(s, expected) == 0) return true;
  // Marks the test as failed but lets it go on, so a caller that cannot continue has to check the
  // result.
  ADD_FAILURE() << label << ": the window does not show the expected screen (" << differingPixels(s, expected)
                << " pixels differ); screenshot " << keepForInspection(s, label) << ", expected "
                << keepForInspection(toImage(expected), label + "-expected") << "; " << describeWindow();
  return false;
}

std::string Session::describeWindow() {
  const unsigned long w = window();
  if (w == 0) return process_.running() ? "no window named MORVANEL is shown" : "the program has ended: " + errors();
  auto g = x_.geometry(w);
  if (!g) return "the window is not viewable";
  return "the window is " + std::to_string(g->width) + " x " + std::to_string(g->height) + " at " +
         std::to_string(g->x) + ", " + std::to_string(g->y);
}

void Session::closeWindow() {
  unsigned long w = window();
  if (w != 0) x_.closeWindow(w);
}

std::string Session::title() { return x_.title(window()); }
std::string Session::plainTitle() { return x_.plainTitle(window()); }

void Session::destroyWindow() {
  unsigned long w = window();
  if (w != 0) x_.destroyWindow(w);
}

// Reads the file as it stands now; while the program runs, more may follow.
std::string Session::errors() const { return readBytes(stderrPath_); }

// ---- our own drawing ----

Framebuffer drawn(const std::function<void(Services&)>& steps) {
  // Declared before svc, which is built on it, so it is destroyed after it.
  HeadlessPlatform platform;
  Services svc(platform);
  svc.screen.setGraphicsMode();
  steps(svc);
  return svc.screen.framebuffer();
}

double bound(double seconds) {
  const char* slow = std::getenv("MORVANEL_E2E_SLOW");
  // Text that is no number reads as 0 and ends up as factor 1 below. A value that is set also
  // takes the place of the sanitizer's 4.
  double factor = slow != nullptr ? std::atof(slow) : 1.0;
#if defined(__SANITIZE_ADDRESS__)
  // The programs under test are sanitized too and start several times slower.
  if (slow == nullptr) factor = 4.0;
#endif
  // Bounds are never shortened: for 20 seconds, "3" gives 60 and "0.5" still gives 20.
  return seconds * (factor >= 1 ? factor : 1.0);
}

}  // namespace mv::e2e
