// The thumbnails of the page's gallery, computed in a Web Worker (see
// web/gallery-worker.js). The worker writes a parameter file into this
// module's memory file system; the module reads it as the recall dialog
// does and computes the picture of any of its records, reduced to 160 x 120
// by the contact sheet's rule (render/image.h, thumbnail()), as a PNG: a
// tenth of the memory of the same picture on a canvas. No ASYNCIFY: nothing
// here waits.
#include <emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/image.h"
#include "render/picture.h"
#include "render/runs.h"
#include "render/sources.h"

namespace {

using namespace mv::render;

struct Gallery {
  std::vector<PictureJob> records;
  std::vector<std::string> labels;  // the record numbers as text
  std::vector<std::string> lines;   // each record as a line of the file
  std::string readError;            // why reading stopped, when it did
  PictureMaker maker;
  std::vector<uint8_t> png;  // the last thumbnail as an indexed PNG
  std::string failure;       // why the last picture asked for has none
};

Gallery& gallery() {
  static Gallery g;
  return g;
}

const std::string& at(const std::vector<std::string>& texts, int index) {
  static const std::string none;
  return index >= 0 && static_cast<size_t>(index) < texts.size() ? texts[static_cast<size_t>(index)] : none;
}

}  // namespace

extern "C" {

// Reads every record of the file at `path`; returns how many were read.
// Reading stops at a record that cannot be read; mv_thumbs_read_error says
// why, and the records before it are kept.
EMSCRIPTEN_KEEPALIVE int mv_thumbs_read(const char* path) {
  Gallery& g = gallery();
  RecordsRead read = readRecords(path);
  g.records = std::move(read.records);
  g.labels.clear();
  g.lines.clear();
  for (const PictureJob& job : g.records) {
    g.labels.push_back(numberLabel(job.recnr));
    g.lines.push_back(g.maker.recordLine(job.recnr, job.params, job.colours));
  }
  g.readError.clear();
  if (read.error && !read.opened) {
    g.readError = "it cannot be read: " + errorText(read.error->number, read.error->place);
  } else if (read.error) {
    g.readError = "the " + ordinal(static_cast<long>(g.records.size()) + 1) +
                  " record cannot be read; the records after it are left out: " +
                  readErrorText(path, g.records.size(), *read.error);
  }
  return static_cast<int>(g.records.size());
}

EMSCRIPTEN_KEEPALIVE const char* mv_thumbs_read_error() { return gallery().readError.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* mv_thumbs_label(int index) { return at(gallery().labels, index).c_str(); }
EMSCRIPTEN_KEEPALIVE const char* mv_thumbs_line(int index) { return at(gallery().lines, index).c_str(); }

// Computes record `index` (0 the first read); 1 when it has a picture,
// whose thumbnail mv_thumbs_pixels then holds, 0 when it has none, and
// mv_thumbs_failure says why.
EMSCRIPTEN_KEEPALIVE int mv_thumbs_make(int index) {
  Gallery& g = gallery();
  g.failure.clear();
  if (index < 0 || static_cast<size_t>(index) >= g.records.size()) {
    g.failure = "there is no such record";
    return 0;
  }
  const PictureResult result = g.maker.make(g.records[static_cast<size_t>(index)]);
  if (result.pass != mv::PassResult::Drawable || !result.image) {
    g.failure = failureText(result);
    return 0;
  }
  const Image thumb = thumbnail(*result.image);
  g.png = encodeImage(thumb.pixels.data(), thumb.width, thumb.height, 1, g.lines[static_cast<size_t>(index)]);
  if (g.png.empty()) {
    g.failure = "its thumbnail cannot be encoded";
    return 0;
  }
  return 1;
}

// The last thumbnail, 160 x 120, as the bytes of an indexed PNG with the
// screen's palette and the record line in its text chunk.
EMSCRIPTEN_KEEPALIVE const uint8_t* mv_thumbs_png() { return gallery().png.data(); }
EMSCRIPTEN_KEEPALIVE int mv_thumbs_png_size() { return static_cast<int>(gallery().png.size()); }
EMSCRIPTEN_KEEPALIVE const char* mv_thumbs_failure() { return gallery().failure.c_str(); }

}  // extern "C"
