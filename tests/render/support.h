#pragma once
// Test support for the render tool: a scratch directory, file bytes, PNG
// decoding through libpng, the tool run in-process, and a reference picture
// computed on a headless screen as the program computes it.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "paramfile/record.h"
#include "pixels/palette.h"
#include "render/cli.h"
#include "services/platform/headless/headless.h"
#include "services/services.h"
#include "tests/support/scratch.h"

namespace mv::render::test {

using mv::testing::ScratchDir;
using mv::testing::readBytes;
using mv::testing::writeBytes;

const std::string Header = "nr  fig fig2 fr imdl   b     c     ro     bet       modl  irev isw kl :   paletkleuren";

// A parameter file with the header, the empty line and the given record lines.
inline std::string parameterFile(const std::vector<std::string>& records) {
  std::string text = Header + "\r\n\r\n";
  for (const std::string& r : records) text += r + "\r\n";
  return text;
}

// A decoded PNG as palette indices; `paletteOk` tells whether its palette
// starts with the screen's 16 colours.
struct Decoded {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  bool paletteOk = false;
  bool ok = false;
  uint8_t at(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// libpng reports errors by longjmp: everything the reading changes lives
// behind `state`, which is set before setjmp and not changed after it.
inline Decoded decodePng(const std::string& path) {
  struct State {
    Decoded d;
    std::vector<png_bytep> rows;
  };
  auto state = std::make_unique<State>();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return {};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return {};
  }
  Decoded& d = state->d;
  png_init_io(png, f);
  png_read_info(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) png_error(png, "not indexed");
  png_set_packing(png);  // one index per byte
  png_read_update_info(png, info);
  d.width = static_cast<int>(png_get_image_width(png, info));
  d.height = static_cast<int>(png_get_image_height(png, info));
  png_colorp palette = nullptr;
  int entries = 0;
  png_get_PLTE(png, info, &palette, &entries);
  d.paletteOk = entries >= 16;
  for (int k = 0; k < 16 && d.paletteOk; ++k) {
    const Rgb& want = Palette[static_cast<size_t>(k)];
    d.paletteOk = palette[k].red == want.r && palette[k].green == want.g && palette[k].blue == want.b;
  }
  d.pixels.resize(static_cast<size_t>(d.width) * static_cast<size_t>(d.height));
  state->rows.resize(static_cast<size_t>(d.height));
  for (int y = 0; y < d.height; ++y) {
    state->rows[static_cast<size_t>(y)] = d.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(d.width);
  }
  png_read_image(png, state->rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  d.ok = true;
  return std::move(d);
}

inline bool samePixels(const Decoded& d, const Framebuffer& fb) {
  return d.ok && d.width == ScreenWidth && d.height == ScreenHeight &&
         std::equal(fb.begin(), fb.end(), d.pixels.begin());
}

struct ToolRun {
  int status = -1;
  std::string out, err;
  // Lines written to standard error.
  int errLines() const { return static_cast<int>(std::count(err.begin(), err.end(), '\n')); }
};

inline ToolRun runTool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  ToolRun r;
  r.status = renderMain(args, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// A record computed and drawn on a headless screen the way the program
// shows a recalled record, with the given renderer and sweep direction.
struct Reference {
  HeadlessPlatform platform;
  Services svc{platform};
  Engine engine{svc.num, svc.rng};
  PassResult pass = PassResult::Faulted;

  Reference() {
    platform.setSecondsPerPicture(0);
    svc.screen.setGraphicsMode();
    svc.screen.setWorldWindow(-319, -239, 320, 240);
  }
  void compute(std::string_view line, const ColourList& start = {}) {
    engine.colours() = start;
    parseRecordLine(svc, line, engine.params(), engine.colours());
    engine.draw().pictureMode = 1;
    pass = engine.gridPass();
  }
  const Framebuffer& draw(int renderer, int16_t dir) {
    engine.draw().dir = dir;
    engine.renderInto(renderer, svc.screen);
    svc.screen.flushPoints();
    return svc.screen.framebuffer();
  }
};

}  // namespace mv::render::test
