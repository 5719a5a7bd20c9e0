// The record line of morvanel-render --line: the line is read as a record
// (recordFromLine), computed and painted (PictureMaker, as each worker of
// the tool does) and written as a PNG picture.
//
// Input: the line, up to the first byte 0 (a command line cannot carry one).
//
// Properties beyond "no crash": a line that cannot be read is an error
// report (62 or 6), never another exception; computing a picture never
// throws; a drawable picture is mirror-symmetric about both centre lines,
// uses only the 16 colours, and can be written.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/support.h"
#include "render/image.h"
#include "render/picture.h"
#include "render/sources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mv;
  using fuzz::check;
  const void* nul = std::memchr(data, 0, size);
  const size_t length = nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) : size;
  const std::string_view line(reinterpret_cast<const char*>(data), length);

  render::PictureJob job;
  try {
    job = render::recordFromLine(line);
  } catch (const ErrorReport& e) {
    check(e.number == err::ReadPastEnd || e.number == err::Overflow, "a line fails with an unexpected error",
          std::to_string(e.number));
    return 0;
  }

  // One maker for the whole run, as a worker of the tool keeps one.
  static render::PictureMaker maker;
  render::PictureResult result;
  try {
    result = maker.make(job);
  } catch (...) {
    fuzz::broken("computing a picture threw", std::string(line));
  }
  if (result.pass != PassResult::Drawable) {
    check(!result.image, "a picture without a drawable pass has an image");
    return 0;
  }
  check(result.image != nullptr, "a drawable picture has no image");
  const Framebuffer& fb = *result.image;
  for (int y = 0; y < ScreenHeight; ++y) {
    for (int x = 0; x < ScreenWidth; ++x) {
      const uint8_t c = fb[static_cast<size_t>(y) * ScreenWidth + static_cast<size_t>(x)];
      check(c < 16, "a colour beyond the 16", std::string(line));
      check(c == fb[static_cast<size_t>(y) * ScreenWidth + static_cast<size_t>(ScreenWidth - 1 - x)],
            "the picture is not symmetric about the vertical centre line", std::string(line));
      check(c == fb[static_cast<size_t>(ScreenHeight - 1 - y) * ScreenWidth + static_cast<size_t>(x)],
            "the picture is not symmetric about the horizontal centre line", std::string(line));
    }
  }
  static const std::string out = fuzz::scratchDirectory() + "/line.png";
  check(render::writeImage(out, fb.data(), ScreenWidth, ScreenHeight, 1), "the picture cannot be written");
  return 0;
}
