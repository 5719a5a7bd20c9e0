#pragma once
// The window's icon: the desktop entry's icon (the icon record's picture),
// built into the program.
#include <SDL.h>

#include <cstddef>
#include <cstdint>

namespace mv {

// The PNG bytes, generated at build time; empty when the build had no icon.
extern const uint8_t WindowIconPng[];
extern const size_t WindowIconPngSize;

// Gives the window that icon; does nothing when it cannot be decoded.
void setWindowIcon(SDL_Window* window);

}  // namespace mv
