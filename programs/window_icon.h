#pragma once
// The window's icon: the desktop entry's icon (the icon record's picture),
// built into the window programs.
#include <cstddef>
#include <cstdint>

namespace mv {

// The PNG bytes, generated at build time; empty when the build had no icon.
extern const uint8_t WindowIconPng[];
extern const size_t WindowIconPngSize;

}  // namespace mv
