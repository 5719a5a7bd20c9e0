#pragma once
// The program's window as the X window system sees it, beyond SDL's own
// events: the window destroyed from outside, the keyboard taken by a window
// manager's shortcut, and the X server going away. Without X (another video
// driver, or a build without Xlib) everything here does nothing.
#include <SDL.h>

#include <string>
#include <string_view>

namespace mv::x11window {

// Installs the X error handlers once the window exists. An error about a
// window that is gone is noted (gone() turns true) instead of ending the
// process; losing the connection to the X server ends the program with
// status 0 at once, as an ordinary end (nothing is being written then:
// the parameter file is written in one go while no window call runs).
void install(SDL_Window* window);

// The window was destroyed by someone else.
bool gone();

// The window's title as UTF-8 (_NET_WM_NAME), whatever the locale: SDL
// sets it only when Xlib can convert the text in the current locale, which
// the C locale cannot for the dash of the PrintScreen message. WM_NAME,
// whose type STRING means Latin-1, gets the same title in Latin-1 (SDL
// would leave the UTF-8 bytes there in the C locale).
void setTitle(const char* utf8);

// A UTF-8 text in Latin-1, for X's STRING properties: characters beyond
// Latin-1 become '-' for the dashes and '?' otherwise, as do bytes that are
// not UTF-8.
std::string latin1(std::string_view utf8);

// After SDL destroyed the window, before SDL's video ends: waits for the X
// server's answers, so that errors about a window destroyed from outside
// reach our handler and not the default one SDL puts back at the end.
void settle();

enum class Event {
  Other,
  KeyboardLeft,  // the window lost the keyboard, also to a window manager's grab
  Destroyed,     // the window was destroyed from outside
};

// What a raw window-system event (SDL_SYSWMEVENT) means for the program.
Event classify(const SDL_SysWMmsg& msg);

}  // namespace mv::x11window
