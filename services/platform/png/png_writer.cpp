/*
 * Packs one-byte colour numbers into four bits per pixel and writes them through libpng as a
 * 16-colour palette PNG. writePng checks its input, owns the packed rows and the stream, and
 * deletes the file if encoding or flushing fails. encode only passes the finished rows to libpng,
 * so both must compute the same row stride from the width.
 */
#include "services/platform/png/png_writer.h"

#include <png.h>

#include <cstdio>
#include <vector>

#include "services/palette.h"

namespace mv {

namespace {

struct FileCloser {
  std::FILE* f;
  ~FileCloser() {
    if (f != nullptr) std::fclose(f);
  }
};

// libpng reports errors by longjmp; nothing with a destructor may live
// between setjmp and the calls that can fail, so the rows are prepared
// by the caller.
bool encode(std::FILE* f, const std::vector<uint8_t>& packed, int width, int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Rounds up for an odd width: 5 pixels take (5 + 1) / 2 = 3 bytes.
  const size_t stride = (static_cast<size_t>(width) + 1) / 2;
  // A libpng error in any call below comes back here with a non-zero value. Both pointers were set
  // before this point and do not change until they are destroyed, so they are still valid for the
  // cleanup.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    palette[i].red = Palette[static_cast<size_t>(i)].r;
    palette[i].green = Palette[static_cast<size_t>(i)].g;
    palette[i].blue = Palette[static_cast<size_t>(i)].b;
  }
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, const_cast<png_bytep>(packed.data() + static_cast<size_t>(y) * stride));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool writePng(const std::string& path, const uint8_t* pixels, int width, int height, bool exclusive) {
  if (width <= 0 || height <= 0 || pixels == nullptr) return false;
  // Two pixels per byte, the left one in the high nibble.
  const size_t stride = (static_cast<size_t>(width) + 1) / 2;
  std::vector<uint8_t> packed(stride * static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t c = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] & 15u;
      uint8_t& byte = packed[static_cast<size_t>(y) * stride + static_cast<size_t>(x) / 2];
      // Works by OR because the buffer starts at zero: colours 3 and 10 give 0x30, then 0x3A. With
      // an odd width the last low nibble of a row stays 0.
      byte = static_cast<uint8_t>(byte | ((x % 2 == 0) ? (c << 4) : c));
    }
  }
  bool ok = false;
  {
    FileCloser file{std::fopen(path.c_str(), exclusive ? "wbx" : "wb")};
    if (file.f == nullptr) return false;
    ok = encode(file.f, packed, width, height);
    // Pushes buffered bytes out now, so that a late write error still counts before the stream
    // closes.
    if (std::fflush(file.f) != 0) ok = false;
  }
  // The inner scope has closed the stream by now. A failed open returned earlier, so a file that
  // blocked an exclusive write is not deleted.
  if (!ok) std::remove(path.c_str());
  return ok;
}

}  // namespace mv
