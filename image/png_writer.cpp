#include "image/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

std::vector<uint8_t> encodePng(const uint8_t* pixels, int width, int height, std::string_view record) {
  std::vector<uint8_t> out;
  if (width <= 0 || height <= 0 || pixels == nullptr) return out;
  // Two pixels per byte, the left one in the high nibble.
  const size_t stride = (static_cast<size_t>(width) + 1) / 2;
  std::vector<uint8_t> packed(stride * static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t c = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] & 15u;
      uint8_t& byte = packed[static_cast<size_t>(y) * stride + static_cast<size_t>(x) / 2];
      byte = static_cast<uint8_t>(byte | ((x % 2 == 0) ? (c << 4) : c));
    }
  }
  std::string keyword = PngRecordKeyword;
  std::string value(record);
  png_text text{};
  text.compression = PNG_TEXT_COMPRESSION_NONE;
  text.key = keyword.data();
  text.text = value.data();
  text.text_length = value.size();
  if (!encode(out, packed, width, height, record.empty() ? nullptr : &text)) out.clear();
  return out;
}

bool writePng(const std::string& path, const uint8_t* pixels, int width, int height, bool exclusive,
              std::string_view record) {
  const std::vector<uint8_t> bytes = encodePng(pixels, width, height, record);
  if (bytes.empty()) return false;
  bool ok = false;
  {
    FileCloser file{std::fopen(path.c_str(), exclusive ? "wbx" : "wb")};
    if (file.f == nullptr) return false;
    ok = std::fwrite(bytes.data(), 1, bytes.size(), file.f) == bytes.size();
    if (std::fflush(file.f) != 0) ok = false;
  }
  if (!ok) std::remove(path.c_str());
  return ok;
}

namespace {

// Reads the whole file (text chunks may follow the image data) and copies
// out the record chunk. As in encode, nothing with a destructor lives
// across the setjmp.
bool decodeRecord(std::FILE* f, PngRecord* result, char* found, size_t foundSize, bool* hasRecord) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, f);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_textp texts = nullptr;
  int count = 0;
  png_get_text(png, info, &texts, &count);
  for (int k = 0; k < count; ++k) {
    if (std::strcmp(texts[k].key, PngRecordKeyword) != 0 || texts[k].text == nullptr) continue;
    const size_t length = std::strlen(texts[k].text);
    if (length >= foundSize) continue;
    std::memcpy(found, texts[k].text, length + 1);
    *hasRecord = true;
    break;
  }
  result->readable = true;
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

PngRecord readPngRecord(const std::string& path) {
  PngRecord result;
  FileCloser file{std::fopen(path.c_str(), "rb")};
  if (file.f == nullptr) {
    result.problem = std::strerror(errno);
    return result;
  }
  unsigned char signature[8] = {};
  const size_t got = std::fread(signature, 1, sizeof signature, file.f);
  if (got != sizeof signature && std::ferror(file.f)) {
    result.problem = std::strerror(errno);
    return result;
  }
  if (got != sizeof signature || png_sig_cmp(signature, 0, sizeof signature) != 0) {
    result.problem = "not a PNG file";
    return result;
  }
  std::rewind(file.f);
  // A record line is well under a kilobyte; a longer chunk is not one.
  std::vector<char> found(4096, '\0');
  bool hasRecord = false;
  if (!decodeRecord(file.f, &result, found.data(), found.size(), &hasRecord)) {
    result.readable = false;
    result.problem = "the PNG file is damaged";
    return result;
  }
  if (hasRecord) result.record = std::string(found.data());
  return result;
}

}  // namespace mv
