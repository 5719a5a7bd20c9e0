/*
 * Tracks one X11 window through Xlib, beside SDL. install() stores the window and display that the
 * other calls work on, and settle() forgets them, after which setTitle() does nothing. Both the
 * error handler and classify() can set the shared gone flag, which stays set until the next
 * install(). Without MORVANEL_HAVE_X11 the window calls are empty stubs, while latin1() is built
 * either way.
 */
#include "services/platform/sdl/x11_window.h"

#ifdef MORVANEL_HAVE_X11
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#endif

namespace mv::x11window {

std::string latin1(std::string_view utf8) {
  std::string out;
  size_t k = 0;
  while (k < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[k]);
    const int extra = lead < 0x80             ? 0
                      : (lead & 0xE0) == 0xC0 ? 1
                      : (lead & 0xF0) == 0xE0 ? 2
                      : (lead & 0xF8) == 0xF0 ? 3
                                              : -1;
    // A bad lead byte or a sequence cut off by the end costs one '?' and one byte, so decoding
    // resumes at the very next byte.
    if (extra < 0 || k + static_cast<size_t>(extra) >= utf8.size()) {
      out += '?';
      ++k;
      continue;
    }
    // The mask keeps the lead's payload bits and each further byte adds six: E2 80 93 gives 2,
    // then 0x80, then 0x2013, which comes out as '-'.
    unsigned long code = extra == 0 ? lead : lead & (0x3Fu >> extra);
    bool valid = true;
    for (int n = 1; n <= extra; ++n) {
      const auto c = static_cast<unsigned char>(utf8[k + static_cast<size_t>(n)]);
      if ((c & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      code = code << 6 | (c & 0x3Fu);
    }
    if (!valid) {
      out += '?';
      ++k;
      continue;
    }
    k += static_cast<size_t>(extra) + 1;
    if (code < 0x100) {
      out += static_cast<char>(code);
    } else if (code >= 0x2010 && code <= 0x2015) {  // hyphens and dashes
      out += '-';
    } else {
      out += '?';
    }
  }
  return out;
}

#ifdef MORVANEL_HAVE_X11

namespace {

std::atomic<bool> g_gone{false};
std::atomic<unsigned long> g_window{0};
Display* g_display = nullptr;

int onError(Display*, XErrorEvent* e) {
  // Requests about our window after it was destroyed fail; anything else
  // that fails is not worth ending the program for either.
  if (e->error_code == BadWindow || e->error_code == BadDrawable || e->resourceid == g_window.load()) {
    g_gone = true;
  }
  return 0;
}

// Xlib would end the process itself if this handler returned; _exit also skips exit handlers and
// destructors, which might still use the dead connection.
int onConnectionLost(Display*) { ::_exit(0); }

}  // namespace

void install(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL checks this version before filling in the rest, so it must be set first.
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  g_window = info.info.x11.window;
  g_display = info.info.x11.display;
  g_gone = false;
  XSetErrorHandler(onError);
  XSetIOErrorHandler(onConnectionLost);
  // SDL leaves these raw events off by default, and classify() depends on them.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool gone() { return g_gone.load(); }

void setTitle(const char* utf8) {
  if (g_display == nullptr || g_window.load() == 0 || g_gone.load()) return;
  const Atom name = XInternAtom(g_display, "_NET_WM_NAME", False);
  const Atom utf8String = XInternAtom(g_display, "UTF8_STRING", False);
  XChangeProperty(g_display, g_window.load(), name, utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8), static_cast<int>(std::strlen(utf8)));
  const std::string plain = latin1(utf8);
  XChangeProperty(g_display, g_window.load(), XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
  // Xlib buffers requests; without the flush the new title could wait for a later call.
  XFlush(g_display);
}

void settle() {
  // The sync comes before the reset because onError still compares against g_window.
  if (g_display != nullptr) XSync(g_display, False);
  g_display = nullptr;
  g_window = 0;
}

Event classify(const SDL_SysWMmsg& msg) {
  if (msg.subsystem != SDL_SYSWM_X11) return Event::Other;
  const XEvent& e = msg.msg.x11.event;
  if (e.type == FocusOut) return Event::KeyboardLeft;
  if (e.type == DestroyNotify && e.xdestroywindow.window == g_window.load()) {
    g_gone = true;
    return Event::Destroyed;
  }
  return Event::Other;
}

#else

void install(SDL_Window*) {}
bool gone() { return false; }
void setTitle(const char*) {}
void settle() {}
Event classify(const SDL_SysWMmsg&) { return Event::Other; }

#endif

}  // namespace mv::x11window
