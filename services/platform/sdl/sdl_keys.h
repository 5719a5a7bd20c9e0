#pragma once
// SDL keyboard events -> key texts of the keyboard buffer.
#include <SDL.h>

#include <string>

namespace mv::sdlkeys {

enum class KeyAction {
  None,      // the key produces text through SDL_TEXTINPUT (or nothing)
  Modifier,  // Shift, Ctrl, Alt and the like: only the key-down flag
  Key,       // a key text for the buffer
};

struct KeyResult {
  KeyAction action = KeyAction::None;
  std::string keyText;
};

// The key text of a key that goes down. Printable characters come as text
// input instead (the result is None); Ctrl with a letter gives the control
// character, as the PC keyboard does.
KeyResult keyDown(const SDL_Keysym& key);

// Shift, Ctrl, Alt, the system key and the lock keys.
bool isModifier(SDL_Keycode key);

// A modifier counts as a key going down when it is released without another
// key having gone down while it was held: a plain tap of Shift ends a wait,
// while Alt+Enter, Alt+Tab or Ctrl+C leave no tap of their own.
class ModifierTaps {
 public:
  void keyDown(SDL_Keycode key, bool repeat) {
    if (repeat && key == pending_) return;
    pending_ = isModifier(key) ? key : SDLK_UNKNOWN;
  }
  // True when this release completes a tap.
  bool keyUp(SDL_Keycode key) {
    const bool tap = key == pending_ && key != SDLK_UNKNOWN;
    pending_ = SDLK_UNKNOWN;
    return tap;
  }
  // The window lost the keyboard: a release that follows is not a tap.
  void forget() { pending_ = SDLK_UNKNOWN; }

 private:
  SDL_Keycode pending_ = SDLK_UNKNOWN;
};

// Text typed with left Alt or Ctrl held is not a character: keyDown has
// already given the key its own text.
bool textSuppressed(Uint16 mod);

// Characters of a text input event (UTF-8) as code page 437 codes; characters
// code page 437 lacks are dropped.
std::string textToCp437(const char* utf8);

}  // namespace mv::sdlkeys
