// Both PNG codecs give files that libpng decodes to the same pixels, carry
// the record line, and find damage when reading back; the stored codec is
// the only one of the WebAssembly build.
#include <png.h>
#include <zlib.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "image/png_codec.h"
#include "image/png_writer.h"
#include "pixels/palette.h"

namespace mv {
namespace {

using Encode = bool (*)(std::vector<uint8_t>&, const std::vector<uint8_t>&, int, int, std::string_view);
struct Codec {
  const char* name;
  Encode encode;
};
// The round trip runs over this table, so both encoders must meet the same expectations for pixels
// and record.
const Codec Codecs[] = {
    {"libpng", png::encodeWithLibpng},
    {"stored", png::encodeStored},
};

// Colour numbers packed two a byte, the left one in the high nibble.
std::vector<uint8_t> pack(const std::vector<uint8_t>& pixels, int width, int height) {
  // An odd width rounds up, so a row of 5 pixels takes 3 bytes and each row starts on a byte of
  // its own.
  const size_t stride = (static_cast<size_t>(width) + 1) / 2;
  // The zero fill is needed because the nibbles are or-ed in, and it leaves the unused low nibble
  // of an odd row at 0: a row of 1, 2, 3 packs to 0x12 0x30.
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
  // libpng wants the structure zeroed and its version set before reading begins.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
  // The format must be set between the two read calls, because PNG_IMAGE_SIZE is computed from it:
  // three bytes a pixel here. Any failure returns an empty vector, which the caller notices by its
  // size.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return rgb;
}

// The record as the chunk walker reads it back.
std::optional<std::string> readBack(const std::vector<uint8_t>& bytes, bool& ok, std::string* problem = nullptr) {
  std::FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  // Writing leaves the position at the end, and the walker has to start at the signature.
  std::rewind(f);
  std::optional<std::string> record;
  std::string why;
  // ok and the record are separate answers: a good file without a record gives true and nullopt.
  ok = png::readRecordChunks(f, record, why);
  std::fclose(f);
  if (problem != nullptr) *problem = why;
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
      // The factor 7 has no divisor in common with 16, so 16 neighbouring pixels show all 16
      // colours. On the 640-wide screen, k / 640 moves each row on by one; without it all rows
      // would be alike, since 640 * 7 is a multiple of 16.
      for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<uint8_t>((k * 7 + k / 640) % 16);
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(codec.encode(bytes, pack(pixels, im.width, im.height), im.width, im.height, im.record));
      int width = 0, height = 0;
      const std::vector<uint8_t> rgb = decodeRgb(bytes, width, height);
      // This must be fatal, because the loop below indexes rgb by the number of pixels and a
      // failed decode gives an empty vector.
      ASSERT_EQ(rgb.size(), pixels.size() * 3);
      EXPECT_EQ(width, im.width);
      EXPECT_EQ(height, im.height);
      // Counting the wrong pixels gives one failure for an image instead of up to 307200.
      size_t wrong = 0;
      for (size_t k = 0; k < pixels.size(); ++k) {
        const Rgb& c = Palette[pixels[k]];
        if (rgb[3 * k] != c.r || rgb[3 * k + 1] != c.g || rgb[3 * k + 2] != c.b) ++wrong;
      }
      EXPECT_EQ(wrong, 0u);
      bool ok = false;
      const std::optional<std::string> record = readBack(bytes, ok);
      EXPECT_TRUE(ok);
      EXPECT_EQ(record, im.record.empty() ? std::nullopt : std::optional<std::string>(im.record));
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
  // The last 12 bytes are IEND and the 4 before them are the sum of the chunk ahead of it, so this
  // byte lies in that chunk's data, which then no longer matches its sum.
  flipped[flipped.size() - 20] ^= 0x10;  // inside the image data
  // IEND has no data and takes 12 bytes: length, type and sum of 4 each. The cut falls between
  // chunks, so those that remain are whole.
  std::vector<uint8_t> noEnd(good.begin(), good.end() - 12);
  std::vector<uint8_t> noHeader(good.begin(), good.begin() + 8);
  // IHDR ends at byte 33: 8 of signature, then 4 of length, 4 of type, 13 of data and 4 of sum.
  noHeader.insert(noHeader.end(), good.begin() + 33, good.end());
  const Case cases[] = {
      {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + 60)},
      {"a byte changed", flipped},
      {"no IEND", noEnd},
      {"no IHDR first", noHeader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool ok = true;
    std::string problem;
    readBack(c.bytes, ok, &problem);
    EXPECT_FALSE(ok);
    EXPECT_NE(problem.find("damaged"), std::string::npos) << problem;
  }
}

// A chunk of the bytes given, with its length and sum.
std::vector<uint8_t> chunk(const std::string& type, const std::string& body, uint32_t claimed = 0xFFFFFFFFu) {
  std::vector<uint8_t> out;
  // The default value of claimed stands for the true length. Another value changes only the length
  // field; the body is still written as given.
  const uint32_t length = claimed == 0xFFFFFFFFu ? static_cast<uint32_t>(body.size()) : claimed;
  // PNG numbers have their high byte first, so a length of 13 becomes 00 00 00 0D.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(length >> shift));
  const std::string typed = type + body;
  out.insert(out.end(), typed.begin(), typed.end());
  uLong sum = crc32(0L, Z_NULL, 0);
  // The sum covers type and body but not the length, so a chunk with a false length still carries
  // the right sum for its bytes.
  sum = crc32(sum, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(sum >> shift));
  return out;
}

// Files made to cost memory or time: a header that claims a huge image, a
// text chunk that claims gigabytes, endless chunks. Each is answered from a
// small buffer, refused with a reason when it passes a limit.
TEST(PngCodec, RecordIsReadWithoutDecodingTheImage) {
  const std::string record = "  1   1   1   1   1 .10000 ";
  auto file = [](std::vector<std::vector<uint8_t>> chunks) {
    std::vector<uint8_t> out(png::Signature, png::Signature + 8);
    for (const auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
    return out;
  };
  // 1 000 000 x 1 000 000 pixels, 4-bit indexed.
  const std::string huge("\x00\x0f\x42\x40\x00\x0f\x42\x40\x04\x03\x00\x00\x00", 13);
  // A zero byte parts keyword and text in a tEXt chunk. It is added as a char, since a string
  // literal "\0" would add nothing.
  const std::string keyword = std::string(PngRecordKeyword) + '\0';
  std::vector<std::vector<uint8_t>> many = {chunk("IHDR", huge)};
  // With IHDR in front, this makes one chunk more than MaxChunks. Each is well formed and takes
  // only 12 bytes, so the count is what gets refused.
  for (size_t k = 0; k < png::MaxChunks; ++k) many.push_back(chunk("abCd", ""));
  // This is no zlib stream: its first two bytes, 0x7878, are not a multiple of 31 as a zlib header
  // must be. Accepting such a file shows that the data was not inflated.
  const std::vector<uint8_t> idat = chunk("IDAT", std::string(200000, 'x'));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
    std::optional<std::string> record;
    std::string problem;
  };
  const Case cases[] = {
      {"a huge image, its data never inflated",
       file({chunk("IHDR", huge), chunk("tEXt", keyword + record), idat, chunk("IEND", "")}), true, record, ""},
      {"record after the image data",
       file({chunk("IHDR", huge), idat, chunk("tEXt", keyword + record), chunk("IEND", "")}), true, record, ""},
      {"a text chunk claiming 2 GB", file({chunk("IHDR", huge), chunk("tEXt", keyword + record, 0x78000077u)}), false,
       std::nullopt, "runs past the end of the file"},
      {"a long text chunk of another keyword",
       file({chunk("IHDR", huge), chunk("tEXt", "Comment" + std::string(1, '\0') + std::string(100000, 'c')),
             chunk("tEXt", keyword + record), chunk("IEND", "")}),
       true, record, ""},
      {"a record chunk beyond any record line",
       file({chunk("IHDR", huge), chunk("tEXt", keyword + std::string(5000, '1')), chunk("IEND", "")}), false,
       std::nullopt, "more than a record line can have"},
      {"a chunk length beyond the PNG limit", file({chunk("IHDR", huge), chunk("IDAT", "", 0x80000000u)}), false,
       std::nullopt, "damaged"},
      {"endless chunks", file(many), false, std::nullopt, "more than 100000 chunks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool ok = !c.ok;
    std::string problem;
    EXPECT_EQ(readBack(c.bytes, ok, &problem), c.record);
    EXPECT_EQ(ok, c.ok);
    // An empty expected problem is found in any text, so for the accepted cases this check passes
    // whatever the message says.
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
  // A (sparse) file larger than any picture is not walked at all.
  std::FILE* f = std::tmpfile();
  std::fwrite(png::Signature, 1, 8, f);
  // Truncating to one byte over the limit extends the file without writing its contents. The
  // signature in front is right, which leaves the size as the reason to refuse.
  ASSERT_EQ(::ftruncate(::fileno(f), static_cast<off_t>(png::MaxFileSize + 1)), 0);
  std::rewind(f);
  std::optional<std::string> none;
  std::string problem;
  EXPECT_FALSE(png::readRecordChunks(f, none, problem));
  EXPECT_NE(problem.find("larger than 64 MiB"), std::string::npos) << problem;
  std::fclose(f);
}

}  // namespace
}  // namespace mv
