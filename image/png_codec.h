#pragma once
// The two PNG codecs behind png_writer.h. The desktop builds use libpng
// (png_libpng.cpp); builds without it (the WebAssembly build, where
// MORVANEL_PNG_STORED is set) use a small codec of their own that writes the
// image data in stored deflate blocks (png_stored.cpp), where the chunk
// walker that reads the record back lives too. Both take the rows packed two pixels a byte, the left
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
// What reading a record looks at, at most: text chunks up to 64 KiB are
// read, longer ones only passed through; the largest picture written (a
// wallpaper of 10240 x 7680 in stored blocks) stays well under both limits.
inline constexpr uint32_t MaxTextChunk = 64 * 1024;
inline constexpr size_t MaxChunks = 100000;
inline constexpr uint64_t MaxFileSize = uint64_t{64} << 20;

// Appends the file's bytes to `out`; `record` empty writes no text chunk.
// False when the image cannot be encoded.
bool encodeWithLibpng(std::vector<uint8_t>& out, const std::vector<uint8_t>& packed, int width, int height,
                      std::string_view record);
bool encodeStored(std::vector<uint8_t>& out, const std::vector<uint8_t>& packed, int width, int height,
                  std::string_view record);

// Walks the chunks of the PNG file `f` (from its first byte) through to
// IEND, checking each chunk's length, sum and order without inflating the
// image data, and sets `record` to the text of its record chunk, if it has
// one. False with `problem` when the file is damaged or past the limits
// above. Every build reads records this way, whichever codec wrote them.
bool readRecordChunks(std::FILE* f, std::optional<std::string>& record, std::string& problem);

}  // namespace mv::png
