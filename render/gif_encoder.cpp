#include "render/gif_encoder.h"

#include <algorithm>
#include <array>
#include <memory>

#include "pixels/palette.h"

namespace mv::render {

namespace {

constexpr int ColourBits = 4;  // 16 colours
constexpr int ClearCode = 1 << ColourBits;
constexpr int EndCode = ClearCode + 1;
constexpr int MaxCodeBits = 12;
// The table is started afresh one code before it is full, as giflib does.
constexpr int TableLimit = (1 << MaxCodeBits) - 1;

// Codes packed into bytes, low bits first, and the bytes into sub-blocks of
// up to 255.
class CodeWriter {
 public:
  explicit CodeWriter(std::vector<uint8_t>& out) : out_(out) {}
  void put(int code, int bits) {
    buffer_ |= static_cast<uint32_t>(code) << filled_;
    filled_ += bits;
    while (filled_ >= 8) {
      byte(static_cast<uint8_t>(buffer_ & 0xFFu));
      buffer_ >>= 8;
      filled_ -= 8;
    }
  }
  void finish() {
    if (filled_ > 0) byte(static_cast<uint8_t>(buffer_ & 0xFFu));
    buffer_ = 0;
    filled_ = 0;
    flushBlock();
    out_.push_back(0);  // block terminator
  }

 private:
  void byte(uint8_t b) {
    block_[blockSize_++] = b;
    if (blockSize_ == block_.size()) flushBlock();
  }
  void flushBlock() {
    if (blockSize_ == 0) return;
    out_.push_back(static_cast<uint8_t>(blockSize_));
    out_.insert(out_.end(), block_.begin(), block_.begin() + static_cast<long>(blockSize_));
    blockSize_ = 0;
  }
  std::vector<uint8_t>& out_;
  uint32_t buffer_ = 0;
  int filled_ = 0;
  std::array<uint8_t, 255> block_{};
  size_t blockSize_ = 0;
};

// The LZW string table as a tree: next[code][colour] is the code of the
// string `code` followed by `colour`, 0 when it is not in the table yet
// (no string's code is 0, the code of a single colour).
class Compressor {
 public:
  explicit Compressor(CodeWriter& writer) : writer_(writer) { reset(); }

  void pixel(uint8_t colour) {
    if (current_ < 0) {
      current_ = colour;
      return;
    }
    const uint16_t known = next_[static_cast<size_t>(current_)][colour];
    if (known != 0) {
      current_ = known;
      return;
    }
    emit(current_);
    if (free_ >= TableLimit) {
      writer_.put(ClearCode, bits_);
      reset();
    } else {
      next_[static_cast<size_t>(current_)][colour] = static_cast<uint16_t>(free_++);
    }
    current_ = colour;
  }

  void finish() {
    if (current_ >= 0) emit(current_);
    writer_.put(EndCode, bits_);
  }

  void start() { writer_.put(ClearCode, bits_); }

 private:
  // A code is written with as many bits as the table's next code needs,
  // which the reader, one entry behind, knows as well.
  void emit(int code) {
    writer_.put(code, bits_);
    if (free_ == (1 << bits_) && bits_ < MaxCodeBits) ++bits_;
  }
  void reset() {
    for (auto& row : next_) row.fill(0);
    free_ = EndCode + 1;
    bits_ = ColourBits + 1;
  }

  CodeWriter& writer_;
  std::array<std::array<uint16_t, 16>, 1 << MaxCodeBits> next_{};
  int free_ = 0;
  int bits_ = 0;
  int current_ = -1;
};

}  // namespace

GifEncoder::GifEncoder(int scale) : scale_(std::max(1, scale)) {
  shown_.fill(0);
  const char* signature = "GIF89a";
  out_.insert(out_.end(), signature, signature + 6);
  put16(ScreenWidth * scale_);
  put16(ScreenHeight * scale_);
  // A global table of 2^4 entries, colour resolution 4 bits.
  out_.push_back(static_cast<uint8_t>(0x80 | (ColourBits - 1) << 4 | (ColourBits - 1)));
  out_.push_back(0);  // background colour
  out_.push_back(0);  // square pixels
  for (const Rgb& c : Palette) out_.insert(out_.end(), {c.r, c.g, c.b});
  // Loop for ever.
  const char* application = "NETSCAPE2.0";
  out_.insert(out_.end(), {0x21, 0xFF, 11});
  out_.insert(out_.end(), application, application + 11);
  out_.insert(out_.end(), {3, 1, 0, 0, 0});
}

GifEncoder::GifEncoder(int scale, const Framebuffer& before, bool opening)
    : scale_(std::max(1, scale)), opening_(opening), shown_(before) {}

void GifEncoder::addFrames(const GifEncoder& other) {
  if (finished_ || other.frames_ == 0) return;
  out_.insert(out_.end(), other.out_.begin(), other.out_.end());
  shown_ = other.shown_;
  frames_ += other.frames_;
}

void GifEncoder::put16(int v) {
  out_.push_back(static_cast<uint8_t>(v & 0xFF));
  out_.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void GifEncoder::addFrame(const Framebuffer& screen, int delay) {
  if (finished_) return;
  const GifFrame frame = gifFrame(screen, shown_, opening_ && frames_ == 0);
  // Graphic control: leave the frame in place, the delay, the transparent colour.
  const bool transparent = frame.transparent != NoTransparency;
  out_.insert(out_.end(), {0x21, 0xF9, 4, static_cast<uint8_t>(1 << 2 | (transparent ? 1 : 0))});
  put16(std::clamp(delay, 0, 65535));
  out_.push_back(static_cast<uint8_t>(frame.transparent & 0xFF));  // 255 when there is none, as giflib writes it
  out_.push_back(0);
  // The image descriptor: no local table, not interlaced.
  out_.push_back(0x2C);
  put16(frame.left * scale_);
  put16(frame.top * scale_);
  put16(frame.width(scale_));
  put16(frame.height(scale_));
  out_.push_back(0);
  putImageData(frame, screen);
  shown_ = screen;
  ++frames_;
}

void GifEncoder::putImageData(const GifFrame& frame, const Framebuffer& screen) {
  out_.push_back(ColourBits);  // the smallest code size
  CodeWriter writer(out_);
  auto compressor = std::make_unique<Compressor>(writer);  // its table is 128 kB
  compressor->start();
  std::vector<uint8_t> line;
  for (int y = frame.top; y <= frame.bottom; ++y) {
    gifFrameRow(frame, screen, shown_, y, scale_, line);
    for (int copy = 0; copy < scale_; ++copy) {
      for (uint8_t c : line) compressor->pixel(c);
    }
  }
  compressor->finish();
  writer.finish();
}

const std::vector<uint8_t>& GifEncoder::finish() {
  if (!finished_) out_.push_back(0x3B);
  finished_ = true;
  return out_;
}

}  // namespace mv::render
