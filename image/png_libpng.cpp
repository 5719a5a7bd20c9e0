// The PNG codec over libpng (the desktop builds).
#include <png.h>

#include <cstring>

#include "image/png_codec.h"
#include "image/png_writer.h"
#include "pixels/palette.h"

namespace mv::png {

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void noFlush(png_structp) {}

// Errors come back as results; libpng's own messages would only repeat them.
[[noreturn]] void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quietWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp; nothing with a destructor may live
// between setjmp and the calls that can fail, so the rows and the text are
// prepared by the caller.
bool encode(std::vector<uint8_t>& out, const std::vector<uint8_t>& packed, int width, int height, png_text* text) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  const size_t stride = (static_cast<size_t>(width) + 1) / 2;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, appendBytes, noFlush);
  // Deflate level 2, measured on 150 seeded pictures: 2.7 ms a picture
  // against 10 ms at zlib's default level 6 (level 1: 2.2 ms, level 3:
  // 4.7 ms), for files 15 % larger (58 KB against 50 KB; level 1: 20 %).
  // The pixels are the same at every level.
  png_set_compression_level(png, 2);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    palette[i].red = Palette[static_cast<size_t>(i)].r;
    palette[i].green = Palette[static_cast<size_t>(i)].g;
    palette[i].blue = Palette[static_cast<size_t>(i)].b;
  }
  png_set_PLTE(png, info, palette, 16);
  if (text != nullptr) png_set_text(png, info, text, 1);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, const_cast<png_bytep>(packed.data() + static_cast<size_t>(y) * stride));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool encodeWithLibpng(std::vector<uint8_t>& out, const std::vector<uint8_t>& packed, int width, int height,
                      std::string_view record) {
  std::string keyword = PngRecordKeyword;
  std::string value(record);
  png_text text{};
  text.compression = PNG_TEXT_COMPRESSION_NONE;
  text.key = keyword.data();
  text.text = value.data();
  text.text_length = value.size();
  return encode(out, packed, width, height, record.empty() ? nullptr : &text);
}

}  // namespace mv::png
