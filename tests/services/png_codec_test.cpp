// Both PNG codecs give files that libpng decodes to the same pixels, carry
// the record line, and find damage when reading back; the stored codec is
// the only one of the WebAssembly build.
#include <png.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "pixels/palette.h"
#include "image/png_codec.h"

namespace mv {
namespace {

using Encode = bool (*)(std::vector<uint8_t>&, const std::vector<uint8_t>&, int, int, std::string_view);
using ReadRecord = bool (*)(std::FILE*, std::optional<std::string>&);

struct Codec {
  const char* name;
  Encode encode;
  ReadRecord readRecord;
};
const Codec Codecs[] = {
    {"libpng", png::encodeWithLibpng, png::readRecordWithLibpng},
    {"stored", png::encodeStored, png::readRecordStored},
};

// Colour numbers packed two a byte, the left one in the high nibble.
std::vector<uint8_t> pack(const std::vector<uint8_t>& pixels, int width, int height) {
  const size_t stride = (static_cast<size_t>(width) + 1) / 2;
  std::vector<uint8_t> packed(stride * static_cast<size_t>(height), 0);
  for (size_t k = 0; k < pixels.size(); ++k) {
    const size_t x = k % static_cast<size_t>(width), y = k / static_cast<size_t>(width);
    packed[y * stride + x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? pixels[k] << 4 : pixels[k]);
  }
  return packed;
}

// The image as libpng's simplified reader sees it, in RGB.
std::vector<uint8_t> decodeRgb(const std::vector<uint8_t>& bytes, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return rgb;
}

std::optional<std::string> readBack(const Codec& codec, const std::vector<uint8_t>& bytes, bool& ok) {
  std::FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  std::optional<std::string> record;
  ok = codec.readRecord(f, record);
  std::fclose(f);
  return record;
}

TEST(PngCodec, PixelsAndRecordLineRoundTrip) {
  struct Image {
    const char* what;
    int width, height;
    std::string record;
  };
  // The screen spans several stored blocks; 5 x 3 has a half byte per row.
  const Image images[] = {
      {"screen", 640, 480, "  4   2  57   8  41 .31234 .06789 47.2500 0.26180     7     1   0   2     3 14  7 "},
      {"odd width, no record", 5, 3, ""},
      {"one pixel", 1, 1, "x"},
  };
  for (const Codec& codec : Codecs) {
    for (const Image& im : images) {
      SCOPED_TRACE(std::string(codec.name) + ": " + im.what);
      std::vector<uint8_t> pixels(static_cast<size_t>(im.width) * static_cast<size_t>(im.height));
      for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<uint8_t>((k * 7 + k / 640) % 16);
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(codec.encode(bytes, pack(pixels, im.width, im.height), im.width, im.height, im.record));
      int width = 0, height = 0;
      const std::vector<uint8_t> rgb = decodeRgb(bytes, width, height);
      ASSERT_EQ(rgb.size(), pixels.size() * 3);
      EXPECT_EQ(width, im.width);
      EXPECT_EQ(height, im.height);
      size_t wrong = 0;
      for (size_t k = 0; k < pixels.size(); ++k) {
        const Rgb& c = Palette[pixels[k]];
        if (rgb[3 * k] != c.r || rgb[3 * k + 1] != c.g || rgb[3 * k + 2] != c.b) ++wrong;
      }
      EXPECT_EQ(wrong, 0u);
      for (const Codec& reader : Codecs) {
        SCOPED_TRACE(std::string("read by ") + reader.name);
        bool ok = false;
        const std::optional<std::string> record = readBack(reader, bytes, ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(record, im.record.empty() ? std::nullopt : std::optional<std::string>(im.record));
      }
    }
  }
}

TEST(PngCodec, DamagedFilesAreNotReadable) {
  std::vector<uint8_t> good;
  ASSERT_TRUE(png::encodeStored(good, pack({1, 2, 3, 4, 5, 6}, 3, 2), 3, 2, "  1   1   1   1   1 .10000 "));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> flipped = good;
  flipped[flipped.size() - 20] ^= 0x10;  // inside the image data
  std::vector<uint8_t> noEnd(good.begin(), good.end() - 12);
  std::vector<uint8_t> noHeader(good.begin(), good.begin() + 8);
  noHeader.insert(noHeader.end(), good.begin() + 33, good.end());
  const Case cases[] = {
      {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + 60)},
      {"a byte changed", flipped},
      {"no IEND", noEnd},
      {"no IHDR first", noHeader},
  };
  for (const Codec& reader : Codecs) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(reader.name) + ": " + c.what);
      bool ok = true;
      readBack(reader, c.bytes, ok);
      EXPECT_FALSE(ok);
    }
  }
}

}  // namespace
}  // namespace mv
