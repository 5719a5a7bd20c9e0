// The PNG codec of builds without libpng. Writing, the image data goes into
// stored (uncompressed) deflate blocks: the file is a valid PNG of about
// width * height / 2 bytes and needs nothing but the two checksums. Reading
// walks the chunks from the signature to IEND and checks every chunk's
// CRC, a piece at a time, so any file costs a small buffer; the image data
// itself is never inflated.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "image/png_codec.h"
#include "image/png_writer.h"
#include "pixels/palette.h"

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

// CRC-32 of the chunk type and data, as PNG wants it, also in pieces:
// crcMore(crcStart(a), b) ^ 0xFFFFFFFF is the sum of a followed by b.
uint32_t crcMore(uint32_t crc, const uint8_t* p, size_t n) {
  static constexpr std::array<uint32_t, 256> table = crcTable();
  for (size_t k = 0; k < n; ++k) crc = table[(crc ^ p[k]) & 0xFFu] ^ (crc >> 8);
  return crc;
}
uint32_t crcStart(const uint8_t* p, size_t n) { return crcMore(0xFFFFFFFFu, p, n); }
uint32_t crc32(const uint8_t* p, size_t n) { return crcStart(p, n) ^ 0xFFFFFFFFu; }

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

bool readRecordChunks(std::FILE* f, std::optional<std::string>& record, std::string& problem) {
  const std::string_view keyword = PngRecordKeyword;
  auto damaged = [&](const char* why) {
    problem = std::string("the PNG file is damaged (") + why + ")";
    record.reset();
    return false;
  };
  // The file's size bounds what its chunks can claim.
  struct stat st {};
  const bool sized = ::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode);
  const uint64_t size = sized ? static_cast<uint64_t>(st.st_size) : MaxFileSize;
  if (size > MaxFileSize) {
    problem = "the PNG file is larger than " + std::to_string(MaxFileSize >> 20) + " MiB, more than any picture has";
    return false;
  }
  uint8_t signature[sizeof Signature];
  if (std::fread(signature, 1, sizeof signature, f) != sizeof signature) return damaged("it ends inside its signature");
  std::vector<uint8_t> body;  // of a chunk that is read: IHDR, a text chunk
  uint8_t buffer[16384];      // the rest passes through here for its sum
  uint64_t total = sizeof Signature;
  for (size_t chunks = 0;; ++chunks) {
    if (chunks >= MaxChunks) {
      problem = "the PNG file has more than " + std::to_string(MaxChunks) + " chunks, more than any picture has";
      record.reset();
      return false;
    }
    uint8_t head[8];
    if (std::fread(head, 1, sizeof head, f) != sizeof head) return damaged("it ends before its IEND chunk");
    const uint32_t length = bigEndian(head);
    if (length > 0x7FFFFFFFu) return damaged("a chunk length beyond the PNG limit");
    total += uint64_t{length} + 12;
    if (total > size) return damaged("a chunk runs past the end of the file");
    const std::string_view name(reinterpret_cast<const char*>(head + 4), 4);
    if (chunks == 0 && (name != "IHDR" || length != 13)) return damaged("it does not start with its IHDR chunk");
    const bool text = name == "tEXt" && !record;
    if (text && length > MaxTextChunk) {
      // A text chunk this long is read only when it is not the record's.
      const size_t peek = keyword.size() + 1;
      if (length >= peek) {
        body.resize(peek);
        if (std::fread(body.data(), 1, peek, f) != peek) return damaged("it ends inside a chunk");
        if (std::memcmp(body.data(), keyword.data(), keyword.size()) == 0 && body[keyword.size()] == 0) {
          problem = "its record chunk holds " + std::to_string(length) + " bytes, more than a record line can have";
          record.reset();
          return false;
        }
      }
    }
    const bool keep = name == "IHDR" || (text && length <= MaxTextChunk);
    uint32_t crc = crcStart(head + 4, 4);
    if (keep) {
      body.resize(length);
      if (std::fread(body.data(), 1, length, f) != length) return damaged("it ends inside a chunk");
      crc = crcMore(crc, body.data(), length);
    } else {
      uint32_t left = length;
      if (text && length > MaxTextChunk) {
        const uint32_t peeked = static_cast<uint32_t>(keyword.size() + 1);
        crc = crcMore(crc, body.data(), peeked);
        left -= peeked;
      }
      while (left > 0) {
        const size_t want = std::min<size_t>(left, sizeof buffer);
        if (std::fread(buffer, 1, want, f) != want) return damaged("it ends inside a chunk");
        crc = crcMore(crc, buffer, want);
        left -= static_cast<uint32_t>(want);
      }
    }
    uint8_t sum[4];
    if (std::fread(sum, 1, sizeof sum, f) != sizeof sum) return damaged("it ends inside a chunk");
    if ((crc ^ 0xFFFFFFFFu) != bigEndian(sum)) return damaged("a chunk's sum is wrong");
    if (name == "IEND") return true;
    if (!keep || name != "tEXt") continue;
    const std::string_view chunk(reinterpret_cast<const char*>(body.data()), body.size());
    if (chunk.size() > keyword.size() && chunk.substr(0, keyword.size()) == keyword && chunk[keyword.size()] == '\0') {
      const std::string_view value = chunk.substr(keyword.size() + 1);
      // A value cut at a 0 byte is all a PNG library would give back, too.
      const std::string_view line = value.substr(0, value.find('\0'));
      if (line.size() > MaxRecordLength) {
        problem = "its record chunk holds a line of " + std::to_string(line.size()) +
                  " bytes, more than a record line can have";
        return false;
      }
      record = std::string(line);
    }
  }
}

}  // namespace mv::png
