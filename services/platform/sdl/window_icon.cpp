/*
 * Decodes the PNG in memory to RGBA with libpng and hands it to SDL as a surface; a failed step
 * leaves the window's icon as it was.
 */
#include "services/platform/sdl/window_icon.h"

#include <png.h>

#include <vector>

namespace mv {

void setWindowIcon(SDL_Window* window, const uint8_t* png, size_t size) {
  if (window == nullptr || png == nullptr || size == 0) return;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png, size) == 0) return;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0) return;
  const int width = static_cast<int>(image.width);
  const int height = static_cast<int>(image.height);
  // The surface borrows the pixels in rgba without copying them, so it must be freed before the
  // vector goes.
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

}  // namespace mv
