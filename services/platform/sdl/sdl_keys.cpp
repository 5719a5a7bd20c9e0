/*
 * Translates SDL key presses and text input into key texts for the keyboard buffer. A press either
 * yields its text at once from keyDown, or yields nothing there and its character comes through
 * textToCp437. textSuppressed applies the same Alt and Ctrl rules as keyDown, so that a
 * combination already answered there does not also arrive as a character. The functions keep no
 * state between calls.
 */
#include "services/platform/sdl/sdl_keys.h"

#include "services/keys.h"
#include "services/platform/common/screen_fit.h"

namespace mv::sdlkeys {

namespace {

KeyResult key(std::string text) { return KeyResult{KeyAction::Key, std::move(text)}; }
KeyResult extended(unsigned char scanCode) { return key(keys::extended(scanCode)); }

// Keypad keys that give no text (NumLock off) act as the cursor keys.
KeyResult keypadWithoutText(SDL_Keycode k) {
  // The codes match those keyDown gives the separate cursor keys, such as 72 for up; only the
  // middle 5 has a code of its own. Keys not listed give None.
  switch (k) {
    case SDLK_KP_8: return extended(72);
    case SDLK_KP_4: return extended(75);
    case SDLK_KP_6: return extended(77);
    case SDLK_KP_2: return extended(80);
    case SDLK_KP_7: return extended(71);
    case SDLK_KP_1: return extended(79);
    case SDLK_KP_9: return extended(73);
    case SDLK_KP_3: return extended(81);
    case SDLK_KP_0: return extended(82);
    case SDLK_KP_PERIOD: return extended(83);
    case SDLK_KP_5: return extended(76);
    default: return {};
  }
}

}  // namespace

bool isModifier(SDL_Keycode k) {
  switch (k) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK: return true;
    default: return false;
  }
}

// The order of the tests matters: modifiers first, then keys with a fixed text whatever modifier
// is held, then letters, keypad and other printable keys, whose result depends on the modifiers.
KeyResult keyDown(const SDL_Keysym& ks) {
  const SDL_Keycode k = ks.sym;
  if (isModifier(k)) return KeyResult{KeyAction::Modifier, {}};
  switch (k) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return key("\r");
    case SDLK_ESCAPE: return key("\x1b");
    case SDLK_BACKSPACE: return key("\b");
    case SDLK_TAB: return key("\t");
    case SDLK_F1: return extended(59);
    case SDLK_F2: return extended(60);
    case SDLK_F3: return extended(61);
    case SDLK_F4: return extended(62);
    case SDLK_F5: return extended(63);
    case SDLK_F6: return extended(64);
    case SDLK_F7: return extended(65);
    case SDLK_F8: return extended(66);
    case SDLK_F9: return extended(67);
    case SDLK_F10: return extended(68);
    case SDLK_F11: return extended(133);
    case SDLK_F12: return extended(134);
    case SDLK_UP: return extended(72);
    case SDLK_LEFT: return extended(75);
    case SDLK_RIGHT: return extended(77);
    case SDLK_DOWN: return extended(80);
    case SDLK_HOME: return extended(71);
    case SDLK_END: return extended(79);
    case SDLK_PAGEUP: return extended(73);
    case SDLK_PAGEDOWN: return extended(81);
    case SDLK_INSERT: return extended(82);
    case SDLK_DELETE: return extended(83);
    default: break;
  }
  // Right Alt is AltGr on many layouts: its characters arrive as text.
  const bool altGr = (ks.mod & (KMOD_RALT | KMOD_MODE)) != 0;
  // Ctrl held together with AltGr does not count, so a character composed that way is left to text
  // input.
  const bool ctrl = (ks.mod & KMOD_CTRL) != 0 && !altGr;
  const bool alt = (ks.mod & KMOD_LALT) != 0;
  if (k >= SDLK_a && k <= SDLK_z) {
    // Ctrl+C gives 'c' - 'a' + 1 = 3.
    if (ctrl && !alt) return key(std::string(1, static_cast<char>(k - SDLK_a + 1)));
    if (alt) return extended(static_cast<unsigned char>(0x80 + (k - SDLK_a)));  // some non-zero code
    return {};                                                                  // the letter arrives as text
  }
  // Relies on SDL numbering these keypad keys consecutively. Enter lies in the range too but was
  // answered above.
  if (k >= SDLK_KP_DIVIDE && k <= SDLK_KP_PERIOD) {
    if ((ks.mod & KMOD_NUM) != 0) return {};  // a digit or sign arrives as text
    KeyResult r = keypadWithoutText(k);
    // Without NumLock the operator keys have no cursor meaning, so they fall through to None.
    if (r.action == KeyAction::Key) return r;
    return {};
  }
  if (k >= 32 && k < 127) {
    // Keeps the low five bits, giving 0xA0 to 0xBF: Alt+1 is 0xA0 + (0x31 & 0x1F) = 0xB1. Keys 32
    // apart, such as ; and [, share a code.
    if (alt || ctrl) return extended(static_cast<unsigned char>(0xA0 + (k & 0x1F)));
    return {};  // arrives as text
  }
  // Any other key without a character: some non-zero scan code.
  return extended(static_cast<unsigned char>(0xC0 + (ks.scancode & 0x3F)));
}

bool textSuppressed(Uint16 mod) {
  const bool altGr = (mod & (KMOD_RALT | KMOD_MODE)) != 0;
  // Left Alt suppresses text even with AltGr held; Ctrl does so only without it.
  return (mod & KMOD_LALT) != 0 || ((mod & KMOD_CTRL) != 0 && !altGr);
}

// The lead byte tells how many continuation bytes follow, and each of those adds six bits: C3 A9
// gives 3, then (3 << 6) | 0x29 = 0xE9. The input must be a zero-terminated string, not null.
std::string textToCp437(const char* utf8) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p != 0) {
    uint32_t cp = 0;
    int extra = 0;
    if (*p < 0x80) {
      cp = *p;
    } else if ((*p & 0xE0) == 0xC0) {
      cp = *p & 0x1Fu;
      extra = 1;
    } else if ((*p & 0xF0) == 0xE0) {
      cp = *p & 0x0Fu;
      extra = 2;
    } else if ((*p & 0xF8) == 0xF0) {
      cp = *p & 0x07u;
      extra = 3;
    } else {
      ++p;  // a stray continuation byte
      continue;
    }
    ++p;
    bool ok = true;
    for (int i = 0; i < extra; ++i) {
      // The terminating zero fails this test as well, so a sequence cut short never reads past the
      // end.
      if ((*p & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (*p & 0x3Fu);
      ++p;
    }
    // The byte that broke the sequence was not consumed; it is decoded next as a new start.
    if (!ok) continue;
    // Code 0 means there is no equivalent, so nothing is added.
    if (const unsigned char code = cp437FromCodePoint(cp)) out += static_cast<char>(code);
  }
  return out;
}

}  // namespace mv::sdlkeys
