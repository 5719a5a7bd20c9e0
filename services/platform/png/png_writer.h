#pragma once
// Writes images of colour numbers 0..15 as indexed PNG files with the
// screen's 16-colour palette.
#include <cstdint>
#include <string>

#include "services/platform/platform.h"

namespace mv {

// `pixels` holds width * height colour numbers, row by row from the top;
// only their low four bits are used. Returns false (and leaves no partial
// file behind) when the file cannot be written.
bool writePng(const std::string& path, const uint8_t* pixels, int width, int height);

inline bool writePng(const std::string& path, const Framebuffer& fb) {
  return writePng(path, fb.data(), ScreenWidth, ScreenHeight);
}

}  // namespace mv
