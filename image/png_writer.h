#pragma once
// Writes images of colour numbers 0..15 as indexed PNG files with the
// screen's 16-colour palette, optionally carrying the picture's record line
// in a text chunk, and reads that line back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pixels/framebuffer.h"

namespace mv {

// The keyword of the text chunk that holds a picture's record line.
inline constexpr const char* PngRecordKeyword = "MORVANEL record";

// `pixels` holds width * height colour numbers, row by row from the top;
// only their low four bits are used. `record` is the picture's record line
// (without a line end); empty writes no text chunk. An empty result means
// the image could not be encoded.
std::vector<uint8_t> encodePng(const uint8_t* pixels, int width, int height, std::string_view record = {});

// Whether writing a file may take the place of one that exists.
enum class IfExists { Replace, Fail };

// The outcome of writing a file: 0, or the system's reason (an errno value;
// EEXIST when IfExists::Fail met an existing file, EINVAL for an image
// without pixels, ENOMEM when it could not be encoded).
struct FileWrite {
  int error = 0;
  bool ok() const noexcept { return error == 0; }
};

// The same as a file. A failed write leaves no partial file behind.
FileWrite writePng(const std::string& path, const uint8_t* pixels, int width, int height,
                   IfExists ifExists = IfExists::Replace, std::string_view record = {});

// Writes bytes that encodePng made; what writePng does after encoding.
FileWrite writePngBytes(const std::string& path, const std::vector<uint8_t>& png,
                        IfExists ifExists = IfExists::Replace);

inline FileWrite writePng(const std::string& path, const Framebuffer& fb, IfExists ifExists = IfExists::Replace,
                          std::string_view record = {}) {
  return writePng(path, fb.data(), ScreenWidth, ScreenHeight, ifExists, record);
}

// The record line a PNG file carries in its "MORVANEL record" text chunk.
struct PngRecord {
  bool readable = false;              // the file opened and decoded as a PNG
  std::optional<std::string> record;  // absent when the file has no such chunk
  std::string problem;                // why it is not readable, for messages
};
PngRecord readPngRecord(const std::string& path);

}  // namespace mv
