// The record chunk of the PNG files the system writes, as morvanel-render
// --png reads it from any file it is given.
//
// Input: the bytes of a file that claims to be a PNG.
//
// Properties beyond "no crash, no leak": a file that cannot be read says
// why; a record found is under the length limit; and the input's first
// line, written as the record chunk of a small PNG, reads back unchanged.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/support.h"
#include "image/png_writer.h"
#include "render/sources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mv;
  using fuzz::check;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static const std::string path = fuzz::scratchDirectory() + "/any.png";
  fuzz::writeBytes(path, bytes);
  const PngRecord got = readPngRecord(path);
  check(got.readable || !got.problem.empty(), "an unreadable file without a reason", std::string(bytes));
  if (got.record) {
    check(got.record->size() < 4096, "a record chunk beyond the length limit", std::string(bytes));
    try {
      render::recordFromLine(*got.record);
    } catch (const ErrorReport&) {
      // A line that is not a record is reported as such by the tool.
    }
  }

  // Round trip: the text up to the first line end or byte 0.
  const size_t end = std::min(bytes.find_first_of(std::string_view("\0\r\n", 3)), std::min<size_t>(size, 4000));
  const std::string line(bytes.substr(0, end));
  if (line.empty()) return 0;
  static const std::string written = fuzz::scratchDirectory() + "/written.png";
  const uint8_t pixels[] = {1, 2, 3, 4, 5, 6};
  check(writePng(written, pixels, 3, 2, IfExists::Replace, line).ok(), "a PNG with a record chunk cannot be written",
        line);
  const PngRecord back = readPngRecord(written);
  check(back.readable && back.record == line, "the record chunk does not read back as written", line);
  return 0;
}
