#pragma once
// Writes images of colour numbers 0..15 as indexed PNG files with the
// screen's 16-colour palette.
#include <cstdint>
#include <string>

#include "services/platform/platform.h"

namespace mv {

// `pixels` holds width * height colour numbers, row by row from the top;
// only their low four bits are used. Returns false (and leaves no partial
// file behind) when the file cannot be written. With `exclusive` an existing
// file is never overwritten: the call fails instead.
bool writePng(const std::string& path, const uint8_t* pixels, int width, int height, bool exclusive = false);

inline bool writePng(const std::string& path, const Framebuffer& fb, bool exclusive = false) {
  return writePng(path, fb.data(), ScreenWidth, ScreenHeight, exclusive);
}

}  // namespace mv
