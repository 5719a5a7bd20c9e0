#pragma once
// The real programs in a real window: an Xvfb server of the test's own, an
// X client that looks at the display (screenshots of the X server, never of
// the program's framebuffer) and closes windows as a window manager would,
// the programs started as processes in a scratch directory, keys typed with
// xdotool, and the screens our own text service draws for comparison.
//
// Every wait polls what the screen shows, with a bound, so a slow machine
// only makes a test slower.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/platform/platform.h"
#include "tests/support/scratch.h"

namespace mv {
class Services;
}

namespace mv::e2e {

using Env = std::vector<std::pair<std::string, std::string>>;
// As the value in an Env: the variable is taken away instead.
inline constexpr const char* Unset = "\x01unset";

// The full path of a program on PATH, or empty.
std::string onPath(const std::string& name);

using testing::readBytes;
using testing::ScratchDir;
using testing::writeBytes;

// A process of the test's own; killed (by its id) when dropped while it runs.
class Process {
 public:
  struct Options {
    std::vector<std::string> argv;
    std::string cwd;         // empty: the test's own
    Env env;                 // added to (or replacing in) the test's environment
    std::string stdoutPath;  // empty: /dev/null
    std::string stderrPath;
  };
  explicit Process(const Options& options);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  // The exit status once it has ended within `seconds` (128 + n for signal n).
  std::optional<int> wait(double seconds);
  bool running();
  void kill();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A command run to its end within `seconds` (killed after), with its output.
struct RunResult {
  int status = -1;  // -1: did not end in time
  std::string out, err;
};
RunResult run(const std::vector<std::string>& argv, double seconds = 120, const Env& env = {},
              const std::string& cwd = "");

// Colour numbers of a screen as the display shows them; -1 for a pixel
// whose colour is none of the 16.
struct ColourImage {
  int width = 0;
  int height = 0;
  std::vector<int8_t> pixels;

  bool empty() const { return pixels.empty(); }
  int at(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
  bool operator==(const ColourImage&) const = default;
};

ColourImage toImage(const Framebuffer& fb);
// A PNG picture in the 16 colours (as morvanel-render writes them); empty
// when it cannot be read.
ColourImage readPng(const std::string& path);
// Pixels that differ from the framebuffer (all of them when the sizes differ).
long differingPixels(const ColourImage& shot, const Framebuffer& fb);
// Keeps a picture of a failed comparison next to the test binary's output,
// named after the running test; returns the path.
std::string keepForInspection(const ColourImage& shot, const std::string& label);

// An Xvfb server with one screen (640 x 480 x 24 unless told) on a free
// display, and a client connection to it.
class XServer {
 public:
  explicit XServer(int width = 640, int height = 480);  // check started() after it
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool started() const { return display_ != nullptr; }
  // Starts openbox on the server and waits until it shows windows; false
  // (with error()) when it is not installed or does not come up.
  bool startWindowManager();
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }  // ":N"

  struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
  };
  // The viewable window with this title (a top-level window, or one a
  // window manager has framed), 0 when none is shown.
  unsigned long findWindow(const std::string& title);
  std::optional<Geometry> geometry(unsigned long window);
  // The window's icon (_NET_WM_ICON): width, height, then 0xAARRGGBB
  // pixels row by row; empty when it has none.
  std::vector<unsigned long> icon(unsigned long window);
  // The window's title (UTF-8), empty when it has none.
  std::string title(unsigned long window);
  // Its title as WM_NAME holds it, Latin-1; empty unless it is a STRING.
  std::string plainTitle(unsigned long window);
  // The window's pixels reduced by its whole enlargement factor; empty when
  // the window is not shown or not 640 x 480 times a whole factor.
  ColourImage grab(unsigned long window);
  // The window's pixels as they are, at the window's size.
  ColourImage grabAsIs(unsigned long window);
  // Asks for another size, as a user dragging the window's corner does.
  void resize(unsigned long window, int width, int height);
  // What a window manager does when the close button is pressed.
  void closeWindow(unsigned long window);
  // The window destroyed by another client, as `xdotool windowclose` does.
  void destroyWindow(unsigned long window);
  // The X server goes away, with every window on it.
  void stop();
  // Keyboard focus to the window, so that typed keys reach it.
  void focus(unsigned long window);

 private:
  void* display_ = nullptr;  // Display*
  std::optional<Process> server_;
  std::optional<Process> windowManager_;
  ScratchDir configDir_;
  std::string name_;
  std::string error_;
};

// One of the programs in its own scratch directory under the test's X server.
class Session {
 public:
  static constexpr const char* Title = "MORVANEL";

  Session(XServer& x, const std::string& binary, const std::string& dir, Env env = {});
  ~Session();

  // xdotool key names ("x", "Return", "Escape", "minus", "F1", ...), typed
  // into the program's window one after another.
  void keys(const std::vector<std::string>& names);
  // Characters typed as they are.
  void type(const std::string& text);

  // Presses Shift alone now and then until `done` holds, for at most
  // `seconds`. A key typed while the program beeps before a wait stays in
  // the keyboard buffer and does not end the wait; Shift ends it and queues
  // nothing, so the key typed ahead is the one the program then takes.
  bool nudgeUntil(const std::function<bool()>& done, double seconds);
  bool nudgeUntilScreen(const std::function<bool(const ColourImage&)>& wanted, double seconds);

  // Screenshots until `wanted` holds, for at most `seconds`; the last one.
  ColourImage waitFor(const std::function<bool(const ColourImage&)>& wanted, double seconds);
  // Screenshots until the screen has not changed for `stillSeconds`.
  ColourImage waitUntilStill(double stillSeconds, double seconds);
  ColourImage shot();
  // Waits until the screen shows exactly `expected`; true when it did.
  bool waitForScreen(const Framebuffer& expected, double seconds, const std::string& label);

  std::optional<int> wait(double seconds) { return process_.wait(seconds); }
  bool running() { return process_.running(); }
  void closeWindow();
  void destroyWindow();
  std::string title();
  std::string plainTitle();
  unsigned long windowId() { return window(); }
  // Where the window is and how large, or why there is none, for messages.
  std::string describeWindow();
  std::string errors() const;  // what the program wrote to standard error
  bool windowShown();

 private:
  unsigned long window(double seconds = 0);

  XServer& x_;
  std::string dir_;
  std::string stderrPath_;
  Process process_;
  unsigned long window_ = 0;
};

// The screen our own services draw: the graphics mode set, then `steps`.
Framebuffer drawn(const std::function<void(Services&)>& steps);

// A whole run's time bound, scaled on slow machines by MORVANEL_E2E_SLOW
// (a factor, 1 by default).
double bound(double seconds);

}  // namespace mv::e2e
