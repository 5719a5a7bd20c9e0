#pragma once
// Key texts as the keyboard buffer hands them out: one character for a
// character key, or character 0 followed by the scan code for a key without
// a character.
#include <string>

namespace mv::keys {

inline const std::string Space = " ";
inline const std::string Enter = "\r";
inline const std::string Esc = "\x1b";
inline const std::string Backspace = "\b";
inline const std::string F1 = std::string("\0;", 2);
inline const std::string F2 = std::string("\0<", 2);
inline const std::string F3 = std::string("\0=", 2);
inline const std::string F4 = std::string("\0>", 2);
inline const std::string Left = std::string("\0K", 2);
inline const std::string Right = std::string("\0M", 2);
inline const std::string Up = std::string("\0H", 2);
inline const std::string Down = std::string("\0P", 2);

// An extended key with the given scan code.
inline std::string extended(unsigned char scanCode) { return std::string(1, '\0') + static_cast<char>(scanCode); }

}  // namespace mv::keys
