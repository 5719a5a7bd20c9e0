// The PNG codec of builds without libpng. Writing, the image data goes into
// stored (uncompressed) deflate blocks: the file is a valid PNG of about
// width * height / 2 bytes and needs nothing but the two checksums. Reading
// walks the chunks from the signature to IEND and checks every chunk's
// CRC; the image data itself is not inflated.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "pixels/palette.h"
#include "image/png_codec.h"
#include "image/png_writer.h"

namespace mv::png {

namespace {

constexpr std::array<uint32_t, 256> crcTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}

// CRC-32 of the chunk type and data, as PNG wants it.
uint32_t crc32(const uint8_t* p, size_t n) {
  static constexpr std::array<uint32_t, 256> table = crcTable();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t k = 0; k < n; ++k) crc = table[(crc ^ p[k]) & 0xFFu] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

uint32_t bigEndian(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

class Bytes {
 public:
  explicit Bytes(std::vector<uint8_t>& out) : data(out) {}

  void u8(uint32_t v) { data.push_back(static_cast<uint8_t>(v)); }
  void u16le(uint32_t v) {
    u8(v & 0xFFu);
    u8(v >> 8);
  }
  void u32be(uint32_t v) {
    u8(v >> 24);
    u8((v >> 16) & 0xFFu);
    u8((v >> 8) & 0xFFu);
    u8(v & 0xFFu);
  }
  void append(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    data.insert(data.end(), b, b + n);
  }

  // A chunk: length, type, data, CRC-32 of type and data.
  void chunk(const char (&type)[5], const std::vector<uint8_t>& body) {
    u32be(static_cast<uint32_t>(body.size()));
    const size_t start = data.size();
    append(type, 4);
    append(body.data(), body.size());
    u32be(crc32(data.data() + start, data.size() - start));
  }

  std::vector<uint8_t>& data;
};

// The zlib stream of `raw` in stored blocks, with its Adler-32.
std::vector<uint8_t> storedZlib(const std::vector<uint8_t>& raw) {
  constexpr size_t MaxBlock = 65535;
  std::vector<uint8_t> out;
  Bytes z(out);
  z.u8(0x78);  // deflate, 32 KiB window
  z.u8(0x01);  // no preset dictionary; 0x7801 is a multiple of 31
  size_t at = 0;
  do {
    const size_t n = std::min(MaxBlock, raw.size() - at);
    z.u8(at + n == raw.size() ? 1 : 0);  // BFINAL on the last, BTYPE 00 (stored)
    z.u16le(static_cast<uint32_t>(n));
    z.u16le(static_cast<uint32_t>(~n & 0xFFFFu));
    z.append(raw.data() + at, n);
    at += n;
  } while (at < raw.size());
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521u;
    b = (b + a) % 65521u;
  }
  z.u32be((b << 16) | a);
  return out;
}

}  // namespace

bool encodeStored(std::vector<uint8_t>& out, const std::vector<uint8_t>& packed, int width, int height,
                  std::string_view record) {
  const size_t stride = (static_cast<size_t>(width) + 1) / 2;
  if (packed.size() < stride * static_cast<size_t>(height)) return false;
  std::vector<uint8_t> header;
  Bytes h(header);
  h.u32be(static_cast<uint32_t>(width));
  h.u32be(static_cast<uint32_t>(height));
  h.u8(4);  // bit depth
  h.u8(3);  // indexed colour
  h.u8(0);  // deflate
  h.u8(0);  // adaptive filtering
  h.u8(0);  // no interlace
  std::vector<uint8_t> palette;
  Bytes p(palette);
  for (const Rgb& colour : Palette) {
    p.u8(colour.r);
    p.u8(colour.g);
    p.u8(colour.b);
  }
  // Every row starts with filter type 0 (none).
  std::vector<uint8_t> raw;
  raw.reserve((stride + 1) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    const uint8_t* row = packed.data() + static_cast<size_t>(y) * stride;
    raw.insert(raw.end(), row, row + stride);
  }

  Bytes file(out);
  file.append(Signature, sizeof Signature);
  file.chunk("IHDR", header);
  file.chunk("PLTE", palette);
  if (!record.empty()) {
    std::vector<uint8_t> text;
    Bytes t(text);
    t.append(PngRecordKeyword, std::strlen(PngRecordKeyword) + 1);  // keyword and its 0
    t.append(record.data(), record.size());
    file.chunk("tEXt", text);
  }
  file.chunk("IDAT", storedZlib(raw));
  file.chunk("IEND", {});
  return true;
}

bool readRecordStored(std::FILE* f, std::optional<std::string>& record) {
  std::vector<uint8_t> bytes;
  uint8_t buffer[16384];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  if (std::ferror(f) || bytes.size() < sizeof Signature) return false;

  const std::string_view keyword = PngRecordKeyword;
  size_t at = sizeof Signature;
  bool first = true;
  while (bytes.size() - at >= 12) {
    const size_t length = bigEndian(&bytes[at]);
    if (length > bytes.size() - at - 12) return false;  // cut short
    const uint8_t* type = &bytes[at + 4];
    const uint8_t* body = type + 4;
    if (crc32(type, length + 4) != bigEndian(body + length)) return false;
    const std::string_view name(reinterpret_cast<const char*>(type), 4);
    if (first && name != "IHDR") return false;
    first = false;
    if (name == "IEND") return true;
    const std::string_view text(reinterpret_cast<const char*>(body), length);
    if (name == "tEXt" && !record && text.size() > keyword.size() && text.substr(0, keyword.size()) == keyword &&
        text[keyword.size()] == '\0') {
      const std::string_view value = text.substr(keyword.size() + 1);
      // A value cut at a 0 byte is all libpng would give back, too.
      const std::string_view line = value.substr(0, value.find('\0'));
      if (line.size() <= MaxRecordLength) record = std::string(line);
    }
    at += length + 12;
  }
  return false;  // no IEND
}

}  // namespace mv::png
