#pragma once
// The window's icon, from the PNG bytes the program gives.
#include <SDL.h>

#include <cstddef>
#include <cstdint>

namespace mv {

// Gives the window the icon of these PNG bytes; does nothing without any or
// when they cannot be decoded.
void setWindowIcon(SDL_Window* window, const uint8_t* png, size_t size);

}  // namespace mv
