#pragma once
// The two PNG codecs behind png_writer.h. The desktop builds use libpng
// (png_libpng.cpp); builds without it (the WebAssembly build, where
// MORVANEL_PNG_STORED is set) use a small codec of their own that writes the
// image data in stored deflate blocks and, reading, checks the chunk sums
// (png_stored.cpp). Both take the rows packed two pixels a byte, the left
// one in the high nibble, (width + 1) / 2 bytes a row, and write a 4-bit
// indexed PNG with the screen's palette.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mv::png {

inline constexpr uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// A record line is well under a kilobyte; a longer chunk is not one.
inline constexpr size_t MaxRecordLength = 4095;

// Appends the file's bytes to `out`; `record` empty writes no text chunk.
// False when the image cannot be encoded.
bool encodeWithLibpng(std::vector<uint8_t>& out, const std::vector<uint8_t>& packed, int width, int height,
                      std::string_view record);
bool encodeStored(std::vector<uint8_t>& out, const std::vector<uint8_t>& packed, int width, int height,
                  std::string_view record);

// Reads the PNG file `f` (its signature already checked) through to its
// end and sets `record` to the text of its record chunk, if it has one.
// False when the file is damaged.
bool readRecordWithLibpng(std::FILE* f, std::optional<std::string>& record);
bool readRecordStored(std::FILE* f, std::optional<std::string>& record);

}  // namespace mv::png
