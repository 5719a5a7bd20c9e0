#pragma once
// Writes images of colour numbers 0..15 as indexed PNG files with the
// screen's 16-colour palette, optionally carrying the picture's record line
// in a text chunk, and reads that line back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/platform/platform.h"

namespace mv {

// The keyword of the text chunk that holds a picture's record line.
inline constexpr const char* PngRecordKeyword = "MORVANEL record";

// `pixels` holds width * height colour numbers, row by row from the top;
// only their low four bits are used. `record` is the picture's record line
// (without a line end); empty writes no text chunk. An empty result means
// the image could not be encoded.
std::vector<uint8_t> encodePng(const uint8_t* pixels, int width, int height, std::string_view record = {});

// The same as a file. Returns false (and leaves no partial file behind)
// when the file cannot be written. With `exclusive` an existing file is
// never overwritten: the call fails instead.
bool writePng(const std::string& path, const uint8_t* pixels, int width, int height, bool exclusive = false,
              std::string_view record = {});

inline bool writePng(const std::string& path, const Framebuffer& fb, bool exclusive = false,
                     std::string_view record = {}) {
  return writePng(path, fb.data(), ScreenWidth, ScreenHeight, exclusive, record);
}

// The record line a PNG file carries in its "MORVANEL record" text chunk.
struct PngRecord {
  bool readable = false;              // the file opened and decoded as a PNG
  std::optional<std::string> record;  // absent when the file has no such chunk
  std::string problem;                // why it is not readable, for messages
};
PngRecord readPngRecord(const std::string& path);

}  // namespace mv
