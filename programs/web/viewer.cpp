// The picture of one record line for the page's viewer, with the render
// tool's code: the picture and its build-up in the renderer's order, the
// PNG with the record chunk, the animated GIF, and the record saved as the
// next one of a parameter file. A module of its own, without ASYNCIFY:
// nothing here waits.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/png_writer.h"
#include "paramfile/record.h"
#include "render/gif.h"
#include "render/picture.h"
#include "render/runs.h"
#include "render/sources.h"
#include "services/platform/headless/headless.h"
#include "services/report.h"
#include "services/services.h"

namespace {

using namespace mv;
using namespace mv::render;

// The record the viewer shows, and the bytes of the last file made.
struct Viewer {
  PictureJob job;
  PictureResult result;
  std::string line;  // as the program writes it
  std::string stem;  // for file names
  std::string problem;
  std::vector<uint8_t> output;
  int saved = 0;  // the number the record was saved with
  // The saved record, read back, gives another picture than the link's:
  // the file keeps 5 decimals of b, c and bet, 4 of ro.
  bool savedDiffers = false;
};

// Whether the record line the parameter file keeps for `job` draws another
// picture than `picture`. Values that come back unchanged give the same
// picture; others are computed again and compared.
bool savedPictureDiffers(const PictureJob& job, const Framebuffer& picture) {
  HeadlessPlatform platform;
  Services svc(platform);
  PictureJob saved = job;
  const std::string line = formatRecord(svc.format, 1, savedParameters(job.params), job.colours);
  parseRecordLine(svc, line, saved.params, saved.colours);
  if (saved.params == job.params) return false;
  PictureMaker maker;
  const PictureResult again = maker.make(saved);
  return again.pass != PassResult::Drawable || !again.image || *again.image != picture;
}

Viewer& viewer() {
  static Viewer v;
  return v;
}

constexpr const char* GifScratch = "/tmp/morvanel-viewer.gif";

}  // namespace

extern "C" {

// Reads `text` as a record line and computes its picture: 1 when there is
// one, else 0 with the reason in mv_viewer_problem().
EMSCRIPTEN_KEEPALIVE int mv_viewer_open(const char* text) {
  Viewer& v = viewer();
  v = Viewer{};
  const std::string line = text;
  try {
    v.job = recordFromLine(line);
  } catch (const ErrorReport& error) {
    v.problem = "it is not a record: " + notARecordText(line, error);
    return 0;
  }
  PictureMaker maker;
  v.result = maker.make(v.job, render::PictureMaker::KeepGrid::No, render::PictureMaker::KeepOrder::Yes);
  if (v.result.pass != PassResult::Drawable || !v.result.order) {
    v.problem = "record " + numberLabel(v.job.recnr) + " cannot be computed: " + failureText(v.result);
    return 0;
  }
  v.line = maker.recordLine(v.job.recnr, v.job.params, v.job.colours);
  v.stem = fileStem(v.job.recnr);
  return 1;
}

EMSCRIPTEN_KEEPALIVE const char* mv_viewer_problem() { return viewer().problem.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* mv_viewer_line() { return viewer().line.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* mv_viewer_stem() { return viewer().stem.c_str(); }

// The painted points in their order: (row * 640 + column) << 4 | colour.
EMSCRIPTEN_KEEPALIVE const uint32_t* mv_viewer_order() {
  const Viewer& v = viewer();
  return v.result.order ? v.result.order->data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE int mv_viewer_order_length() {
  const Viewer& v = viewer();
  return v.result.order ? static_cast<int>(v.result.order->size()) : 0;
}

// The finished picture as a PNG carrying its record line; the length of
// the bytes at mv_viewer_output(), 0 when it cannot be made.
EMSCRIPTEN_KEEPALIVE int mv_viewer_png() {
  Viewer& v = viewer();
  v.output.clear();
  if (v.result.image) v.output = encodePng(v.result.image->data(), ScreenWidth, ScreenHeight, v.line);
  return static_cast<int>(v.output.size());
}

// The build-up as an animated GIF, as morvanel-render --animate makes it.
EMSCRIPTEN_KEEPALIVE int mv_viewer_gif() {
  Viewer& v = viewer();
  v.output.clear();
  if (!v.result.order) return 0;
  GifAnimation gif;
  Framebuffer screen{};
  const bool ok = gif.open(GifScratch) && addBuildUp(gif, screen, *v.result.order, FrameTiming{}) && gif.close();
  if (!ok) {
    v.problem = gif.problem();
    return 0;
  }
  if (std::FILE* f = std::fopen(GifScratch, "rb")) {
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    v.output = std::move(bytes);
  }
  std::remove(GifScratch);
  return static_cast<int>(v.output.size());
}

EMSCRIPTEN_KEEPALIVE const uint8_t* mv_viewer_output() { return viewer().output.data(); }

// Appends the record to the parameter file at `path` as the program saves
// with ENTER (the parameter file's rounding; mv_viewer_saved_differs says
// whether that changes the picture), numbered one after the file's last record (wrapping past
// 32767 as the program's counter does); the file is made when missing.
// 1 when saved (its number in mv_viewer_saved()), else 0 with the reason in
// mv_viewer_problem().
EMSCRIPTEN_KEEPALIVE int mv_viewer_save(const char* path) {
  Viewer& v = viewer();
  if (!v.result.order) return 0;
  HeadlessPlatform platform;
  Services svc(platform);
  ParameterFile file(svc, path);
  try {
    ParameterSet last;
    ColourList lastColours;
    const auto nr = static_cast<int16_t>(file.prepareParameterFile(last, lastColours) + 1);
    file.appendRecord(nr, savedParameters(v.job.params), v.job.colours);
    v.saved = nr;
    v.savedDiffers = v.result.image && savedPictureDiffers(v.job, *v.result.image);
    return 1;
  } catch (const ErrorReport& error) {
    v.problem = errorText(error.number, error.place);
    return 0;
  }
}

EMSCRIPTEN_KEEPALIVE int mv_viewer_saved() { return viewer().saved; }
// 1 when the record just saved shows a slightly different picture from the
// file than the one the viewer shows.
EMSCRIPTEN_KEEPALIVE int mv_viewer_saved_differs() { return viewer().savedDiffers ? 1 : 0; }

}  // extern "C"
