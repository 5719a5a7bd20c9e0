#include "services/platform/x11/saver_platform.h"

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "services/platform/common/screen_fit.h"

// Last: Xlib's macros (None, Status, Bool, ...) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace mv {

namespace {

// A request on the window after it went away: the end, not an abort.
bool g_windowError = false;
// The server refused to attach our shared memory (it runs elsewhere).
bool g_attachRefused = false;
int g_shmRequest = -1;  // the extension's major opcode
int onXError(Display*, XErrorEvent* e) {
  if (e->error_code == BadWindow || e->error_code == BadDrawable) g_windowError = true;
  if (g_shmRequest >= 0 && e->request_code == g_shmRequest) g_attachRefused = true;
  return 0;
}
// The X server itself went away: nothing is left to draw on, and Xlib
// does not let the program go on after this handler.
int onXServerLost(Display*) { std::_Exit(0); }

constexpr auto FrameInterval = std::chrono::milliseconds(40);
constexpr int MaxPollMilliseconds = 50;

Display* dpy(void* d) { return static_cast<Display*>(d); }
XImage* img(void* i) { return static_cast<XImage*>(i); }

bool hostIsLittleEndian() {
  const uint16_t probe = 1;
  uint8_t first = 0;
  std::memcpy(&first, &probe, 1);
  return first == 1;
}

}  // namespace

namespace {

// The part of the screen a window may take: the window manager's work area
// of the first desktop when it names one, else the whole screen.
std::pair<int, int> usableArea(Display* d, int screen) {
  std::pair<int, int> area{DisplayWidth(d, screen), DisplayHeight(d, screen)};
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom workArea = XInternAtom(d, "_NET_WORKAREA", True);
  if (workArea != 0 && XGetWindowProperty(d, RootWindow(d, screen), workArea, 0, 4, False, XA_CARDINAL, &type, &format,
                                          &items, &after, &data) == Success) {
    if (type == XA_CARDINAL && format == 32 && items >= 4) {
      const auto* v = reinterpret_cast<const long*>(data);  // 32-bit items come as longs
      if (v[2] > 0 && v[3] > 0) area = {static_cast<int>(v[2]), static_cast<int>(v[3])};
    }
  }
  if (data != nullptr) XFree(data);
  return area;
}

// What a window manager and a task list want to know of the preview
// window: its name in Latin-1 (WM_NAME) and UTF-8 (_NET_WM_NAME), its
// program (WM_CLASS, the one the window program's window has), and its
// process on this machine (_NET_WM_PID with WM_CLIENT_MACHINE).
void describeOwnWindow(Display* d, Window w, const std::string& program) {
  const char* title = "MORVANEL";
  XStoreName(d, w, title);
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
  std::string name = program;
  XClassHint hint{name.data(), name.data()};
  XSetClassHint(d, w, &hint);
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') {
    char* hosts[] = {host};
    XTextProperty machine{};
    if (XStringListToTextProperty(hosts, 1, &machine) != 0) {
      XSetWMClientMachine(d, w, &machine);
      XFree(machine.value);
    }
    const long pid = static_cast<long>(::getpid());
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
  }
}

}  // namespace

X11SaverPlatform::X11SaverPlatform(SaverWindow where) : where_(where) {}

X11SaverPlatform::~X11SaverPlatform() { closeDisplay(); }

// However short the drawing time asked for, a picture takes at least one
// frame: the saver never shows more than 25 pictures a second, so it never
// spins a core on pictures no one can see.
void X11SaverPlatform::setSecondsPerPicture(double s) {
  pacer_.setSecondsPerPicture(std::max(std::chrono::duration<double>(FrameInterval).count(), s));
}

uint64_t X11SaverPlatform::nowMusicTicks() { return clock_.nowMusicTicks(); }

std::string X11SaverPlatform::displayName() const {
  const char* name = std::getenv("DISPLAY");
  const std::string display = name != nullptr ? name : "";
  if (!windowMissing_) return display;
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", where_.id);
  return std::string(id) + " (" + (display.empty() ? "DISPLAY" : display) + ")";
}

bool X11SaverPlatform::openDisplay() {
  if (display_ != nullptr) return true;
  windowMissing_ = false;
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return false;
  display_ = d;
  XSetErrorHandler(onXError);
  XSetIOErrorHandler(onXServerLost);
  g_windowError = false;

  const int screen = DefaultScreen(d);
  switch (where_.kind) {
    case SaverWindow::Kind::Root: window_ = RootWindow(d, screen); break;
    case SaverWindow::Kind::Existing: window_ = where_.id; break;
    case SaverWindow::Kind::Own: {
      const auto [areaWidth, areaHeight] = usableArea(d, screen);
      const int scale = openingScale(areaWidth, areaHeight);
      window_ = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, static_cast<unsigned>(ScreenWidth * scale),
                                    static_cast<unsigned>(ScreenHeight * scale), 0, BlackPixel(d, screen),
                                    BlackPixel(d, screen));
      ownWindow_ = true;
      describeOwnWindow(d, window_, where_.program);
      deleteAtom_ = XInternAtom(d, "WM_DELETE_WINDOW", False);
      Atom protocols[] = {deleteAtom_};
      XSetWMProtocols(d, window_, protocols, 1);
      XMapWindow(d, window_);
      break;
    }
  }
  XWindowAttributes a{};
  if (XGetWindowAttributes(d, window_, &a) == 0 || g_windowError) {
    windowMissing_ = where_.kind == SaverWindow::Kind::Existing;
    closeDisplay();
    return false;
  }
  // Only the window's size, exposure and end: never its keys or pointer.
  XSelectInput(d, window_, StructureNotifyMask | ExposureMask);

  visual_ = a.visual;
  depth_ = a.depth;
  colormap_ = a.colormap != 0 ? a.colormap : DefaultColormap(d, screen);
  pixels_.assign(16, BlackPixel(d, screen));
  for (int k = 0; k < 16; ++k) {
    const Rgb16 rgb = wideRgb(k);
    XColor c{};
    c.red = rgb.r;
    c.green = rgb.g;
    c.blue = rgb.b;
    c.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(d, colormap_, &c) != 0) pixels_[static_cast<size_t>(k)] = c.pixel;
  }
  gc_ = XCreateGC(d, window_, 0, nullptr);
  int event = 0, error = 0;
  sharedMemory_ = XShmQueryExtension(d) == True && XQueryExtension(d, "MIT-SHM", &g_shmRequest, &event, &error) == True;
  relayout(a.width, a.height);

  // SIGINT / SIGTERM: the screensaver's ordinary end, at once.
  signals_.install();
  XSync(d, False);
  // A window that goes away once it was found (before the first picture
  // or later) is the saver's ordinary end.
  if (g_windowError) windowGone_ = true;
  return true;
}

void X11SaverPlatform::closeDisplay() {
  if (display_ != nullptr) {
    Display* d = dpy(display_);
    dropImage();
    if (gc_ != nullptr) XFreeGC(d, static_cast<GC>(gc_));
    if (ownWindow_ && !windowGone_) XDestroyWindow(d, window_);
    XCloseDisplay(d);
  }
  image_ = nullptr;
  gc_ = nullptr;
  display_ = nullptr;
  ownWindow_ = false;
  signals_.remove();
}

void X11SaverPlatform::dropImage() {
  if (image_ == nullptr) return;
  Display* d = dpy(display_);
  if (shm_ != nullptr) {
    auto* info = static_cast<XShmSegmentInfo*>(shm_);
    XShmDetach(d, info);
    XSync(d, False);
    img(image_)->data = nullptr;  // the segment is not XDestroyImage's to free
    XDestroyImage(img(image_));
    shmdt(info->shmaddr);
    delete info;
    shm_ = nullptr;
  } else {
    XDestroyImage(img(image_));  // frees its pixels too
  }
  image_ = nullptr;
}

// An image of the picture's size in memory shared with the X server, so
// that sending rows is a copy on the server's side, not a transfer of
// every byte over the connection. False when the server cannot have it.
bool X11SaverPlatform::sharedImage() {
  Display* d = dpy(display_);
  auto* info = new XShmSegmentInfo{};
  XImage* im = XShmCreateImage(d, static_cast<Visual*>(visual_), static_cast<unsigned>(depth_), ZPixmap, nullptr, info,
                               static_cast<unsigned>(layout_.width), static_cast<unsigned>(layout_.height));
  if (im == nullptr) {
    delete info;
    return false;
  }
  const size_t bytes = static_cast<size_t>(im->bytes_per_line) * static_cast<size_t>(im->height);
  info->shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (info->shmid < 0) {
    XDestroyImage(im);
    delete info;
    return false;
  }
  info->shmaddr = im->data = static_cast<char*>(shmat(info->shmid, nullptr, 0));
  info->readOnly = False;
  bool attached = info->shmaddr != reinterpret_cast<char*>(-1);
  if (attached) {
    g_attachRefused = false;
    attached = XShmAttach(d, info) == True;
    XSync(d, False);
    attached = attached && !g_attachRefused;
  }
  // Gone with the last detach, also if the program ends abruptly.
  shmctl(info->shmid, IPC_RMID, nullptr);
  if (!attached) {
    if (info->shmaddr != reinterpret_cast<char*>(-1)) shmdt(info->shmaddr);
    im->data = nullptr;
    XDestroyImage(im);
    delete info;
    return false;
  }
  std::memset(im->data, 0, bytes);
  image_ = im;
  shm_ = info;
  return true;
}

// A new window size: a new layout and an image of the picture's size.
void X11SaverPlatform::relayout(int width, int height) {
  windowWidth_ = width;
  windowHeight_ = height;
  layout_ = pictureArea(width, height);
  // Nearest neighbour: the framebuffer column under each picture column.
  sourceColumns_.resize(static_cast<size_t>(layout_.width));
  for (int x = 0; x < layout_.width; ++x) sourceColumns_[static_cast<size_t>(x)] = x * ScreenWidth / layout_.width;
  dropImage();
  wholeWindow_ = true;
  dirty_ = true;
  if (sharedMemory_ && sharedImage()) return;
  sharedMemory_ = false;  // refused once: the plain way from now on
  Display* d = dpy(display_);
  const int pad = 32;
  XImage* probe = XCreateImage(d, static_cast<Visual*>(visual_), static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(layout_.width), static_cast<unsigned>(layout_.height), pad, 0);
  if (probe == nullptr) return;
  probe->data =
      static_cast<char*>(std::calloc(static_cast<size_t>(probe->bytes_per_line), static_cast<size_t>(layout_.height)));
  if (probe->data == nullptr) {
    XDestroyImage(probe);
    return;
  }
  image_ = probe;
  wholeWindow_ = true;
  dirty_ = true;
}

void X11SaverPlatform::pumpX() {
  if (display_ == nullptr) return;
  Display* d = dpy(display_);
  while (XPending(d) > 0) {
    XEvent e;
    XNextEvent(d, &e);
    switch (e.type) {
      case ConfigureNotify:
        if (e.xconfigure.window == window_ &&
            (e.xconfigure.width != windowWidth_ || e.xconfigure.height != windowHeight_)) {
          relayout(e.xconfigure.width, e.xconfigure.height);
        }
        break;
      case Expose:
        if (e.xexpose.count == 0) {
          wholeWindow_ = true;
          dirty_ = true;
        }
        break;
      case DestroyNotify:
        if (e.xdestroywindow.window == window_) windowGone_ = true;
        break;
      case ClientMessage:
        if (ownWindow_ && static_cast<unsigned long>(e.xclient.data.l[0]) == deleteAtom_) windowGone_ = true;
        break;
      default: break;
    }
  }
  if (g_windowError) windowGone_ = true;
}

bool X11SaverPlatform::quitRequested() const { return windowGone_ || SignalGuard::signalled(); }

// ---- drawing ----

// Converts picture rows [firstRow, firstRow + rowCount) of the image from the
// framebuffer and sends them.
void X11SaverPlatform::putRows(int firstRow, int rowCount) {
  XImage* im = img(image_);
  const bool direct32 = im->bits_per_pixel == 32 && (im->byte_order == LSBFirst) == hostIsLittleEndian();
  for (int r = firstRow; r < firstRow + rowCount; ++r) {
    const uint8_t* src = framebuffer().data() + static_cast<size_t>(sourceRow(r)) * ScreenWidth;
    if (direct32) {
      auto* row = reinterpret_cast<uint32_t*>(im->data + static_cast<ptrdiff_t>(r) * im->bytes_per_line);
      for (int x = 0; x < layout_.width; ++x)
        row[x] = static_cast<uint32_t>(pixels_[src[sourceColumns_[static_cast<size_t>(x)]] & 15u]);
    } else {
      for (int x = 0; x < layout_.width; ++x)
        XPutPixel(im, x, r, pixels_[src[sourceColumns_[static_cast<size_t>(x)]] & 15u]);
    }
  }
  if (shm_ != nullptr) {
    XShmPutImage(dpy(display_), window_, static_cast<GC>(gc_), im, 0, firstRow, layout_.x, layout_.y + firstRow,
                 static_cast<unsigned>(layout_.width), static_cast<unsigned>(rowCount), False);
  } else {
    XPutImage(dpy(display_), window_, static_cast<GC>(gc_), im, 0, firstRow, layout_.x, layout_.y + firstRow,
              static_cast<unsigned>(layout_.width), static_cast<unsigned>(rowCount));
  }
}

void X11SaverPlatform::present(Present when) {
  if (!dirty_ || image_ == nullptr || windowGone_) return;
  const auto now = Clock::now();
  if (when == Present::WhenDue && now - lastPresent_ < FrameInterval) return;
  Display* d = dpy(display_);
  GC gc = static_cast<GC>(gc_);
  if (wholeWindow_) {
    // The black around the picture.
    XSetForeground(d, gc, pixels_[0]);
    const PictureArea& l = layout_;
    const auto u = [](int v) { return static_cast<unsigned>(std::max(0, v)); };
    XFillRectangle(d, window_, gc, 0, 0, u(windowWidth_), u(l.y));
    XFillRectangle(d, window_, gc, 0, l.y + l.height, u(windowWidth_), u(windowHeight_ - l.y - l.height));
    XFillRectangle(d, window_, gc, 0, l.y, u(l.x), u(l.height));
    XFillRectangle(d, window_, gc, l.x + l.width, l.y, u(windowWidth_ - l.x - l.width), u(l.height));
  }
  // Runs of picture rows whose framebuffer row changed since it was sent.
  const Framebuffer& fb = framebuffer();
  std::vector<bool> changed(ScreenHeight);
  for (int y = 0; y < ScreenHeight; ++y) {
    const size_t at = static_cast<size_t>(y) * ScreenWidth;
    changed[static_cast<size_t>(y)] = wholeWindow_ || std::memcmp(fb.data() + at, shown_.data() + at, ScreenWidth) != 0;
  }
  int runStart = -1;
  for (int r = 0; r <= layout_.height; ++r) {
    const bool c = r < layout_.height && changed[static_cast<size_t>(sourceRow(r))];
    if (c && runStart < 0) runStart = r;
    if (!c && runStart >= 0) {
      putRows(runStart, r - runStart);
      runStart = -1;
    }
  }
  shown_ = fb;
  // Shared rows must be read by the server before they are written again.
  if (shm_ != nullptr) {
    XSync(d, False);
  } else {
    XFlush(d);
  }
  wholeWindow_ = false;
  dirty_ = false;
  lastPresent_ = now;
}

void X11SaverPlatform::screenChanged() {
  dirty_ = true;
  pumpX();
  present(Present::Now);
}

void X11SaverPlatform::pointsDrawn(uint32_t count) {
  dirty_ = true;
  const double now = steadySeconds(Clock::now());
  const double due = pacer_.pointsDrawn(count, now);
  pumpX();
  present(Present::WhenDue);
  if (due > now) waitUntil(steadyTime(due));
}

void X11SaverPlatform::serviceReturned(ServiceCall) {
  pumpX();
  present(Present::Now);
}

// ---- time ----

// Sleeps on the X connection, so that a size change or the window's end
// is handled at once; a signal ends the sleep early.
void X11SaverPlatform::waitUntil(Clock::time_point until) {
  for (;;) {
    pumpX();
    present(Present::WhenDue);
    if (quitRequested()) return;
    const auto now = Clock::now();
    if (now >= until) return;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    const int timeout = static_cast<int>(std::clamp<long long>(ms, 1, MaxPollMilliseconds));
    if (display_ != nullptr) {
      pollfd p{ConnectionNumber(dpy(display_)), POLLIN, 0};
      ::poll(&p, 1, timeout);
    } else {
      pollfd none{-1, 0, 0};
      ::poll(&none, 0, timeout);
    }
  }
}

void X11SaverPlatform::sleepUntil(uint64_t musicTicks, KeySink&) {
  const uint64_t now = nowMusicTicks();
  if (musicTicks <= now) {
    pumpX();
    return;
  }
  const auto wait = std::chrono::duration<double>(static_cast<double>(musicTicks - now) * MusicTickSeconds);
  waitUntil(Clock::now() + std::chrono::duration_cast<Clock::duration>(wait));
}

void X11SaverPlatform::pumpEvents(KeySink&) { pumpX(); }

// ---- sound: none, with the timing of the tunes kept ----

void X11SaverPlatform::queueTone(const Tone& tone) { silentQueue_.queue(tone, nowMusicTicks()); }

uint64_t X11SaverPlatform::queuedMusicTicks() { return silentQueue_.queuedMusicTicks(nowMusicTicks()); }

}  // namespace mv
