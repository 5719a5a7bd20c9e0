// The thumbnails of the page's gallery, computed in Web Workers (see
// web/gallery-worker.js). One worker reads the parameter file: it writes
// the file into this module's memory file system and reads it as the
// recall dialog does, a chunk of records at a time, so that it can answer
// the page between chunks; the page asks it for the records near the view
// (their numbers, record lines and the records as bytes). The other
// workers compute pictures from those bytes, reduced to 160 x 120 by the
// contact sheet's rule (render/image.h, thumbnail()), as PNGs: a tenth of
// the memory of the same picture on a canvas. No ASYNCIFY: nothing here
// waits.
#include <emscripten.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "render/image.h"
#include "render/picture.h"
#include "render/runs.h"
#include "render/sources.h"

namespace {

using namespace mv::render;

// At most this many records of one file are kept (80 bytes each); the
// records after them are left out, and the page says so.
constexpr size_t MaxRecords = 500000;

// A record as read, in the bytes the page hands from the reading worker to
// a computing one (both run this module, so the layout is the same).
struct Packed {
  mv::ParameterSet params;
  mv::ColourList colours;
  float recnr;
  int32_t readFault;
  int32_t readFaultPlace;
};
static_assert(std::is_trivially_copyable_v<Packed>);

PictureJob unpack(const Packed& p) {
  PictureJob job;
  job.params = p.params;
  job.colours = p.colours;
  job.recnr = p.recnr;
  job.readFault = p.readFault;
  job.readFaultPlace = p.readFaultPlace;
  return job;
}

std::string digitsGrouped(size_t n) {
  std::string digits = std::to_string(n);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, " ");
  return digits;
}

struct Gallery {
  // The reading worker's side.
  std::string path;
  std::unique_ptr<RecordReader> reader;
  std::vector<Packed> records;
  bool finished = true;
  std::string readError;  // why reading stopped early, when it did
  std::string page;       // the last page of numbers and lines asked for
  // The computing workers' side.
  PictureMaker maker;
  Packed job{};
  std::vector<uint8_t> png;  // the last thumbnail as an indexed PNG
  std::string failure;       // why the last picture asked for has none
};

Gallery& gallery() {
  static Gallery g;
  return g;
}

void stopReading(Gallery& g) {
  g.finished = true;
  const auto& error = g.reader->error();
  if (error && !g.reader->opened()) {
    g.readError = "it cannot be read: " + errorText(error->number, error->place);
  } else if (error) {
    g.readError =
        "the " + ordinal(static_cast<long>(g.records.size()) + 1) +
        " record cannot be read; the records after it are left out: " + readErrorText(g.path, g.records.size(), *error);
  }
  g.reader.reset();
}

}  // namespace

extern "C" {

// Starts reading the file at `path` from its first record; what was read
// before is dropped.
EMSCRIPTEN_KEEPALIVE void mv_thumbs_read_start(const char* path) {
  Gallery& g = gallery();
  g.path = path;
  g.records.clear();
  g.records.shrink_to_fit();
  g.readError.clear();
  g.finished = false;
  g.reader = std::make_unique<RecordReader>(g.path);
  if (g.reader->finished()) stopReading(g);
}

// Reads up to `most` more records; returns how many have been read.
// Reading stops at a record that cannot be read (mv_thumbs_read_error says
// why, and the records before it are kept) and after MaxRecords records.
EMSCRIPTEN_KEEPALIVE int mv_thumbs_read_more(int most) {
  Gallery& g = gallery();
  PictureJob job;
  for (int k = 0; k < most && !g.finished; ++k) {
    if (!g.reader->next(job)) {
      stopReading(g);
      break;
    }
    if (g.records.size() == MaxRecords) {
      g.readError = "only its first " + digitsGrouped(MaxRecords) +
                    " records are shown: the gallery holds no more";
      g.finished = true;
      g.reader.reset();
      break;
    }
    g.records.push_back({job.params, job.colours, job.recnr, job.readFault, job.readFaultPlace});
  }
  return static_cast<int>(g.records.size());
}

EMSCRIPTEN_KEEPALIVE int mv_thumbs_read_finished() { return gallery().finished ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE const char* mv_thumbs_read_error() { return gallery().readError.c_str(); }

// Records from..from+count-1 (those read) as text, one line each: the
// record number as a label, a tab, and the record in its exact form.
EMSCRIPTEN_KEEPALIVE const char* mv_thumbs_page(int from, int count) {
  Gallery& g = gallery();
  g.page.clear();
  for (int k = from; k >= 0 && k < from + count && static_cast<size_t>(k) < g.records.size(); ++k) {
    const Packed& p = g.records[static_cast<size_t>(k)];
    g.page += numberLabel(p.recnr);
    g.page += '\t';
    g.page += g.maker.recordLine(p.recnr, p.params, p.colours);
    g.page += '\n';
  }
  return g.page.c_str();
}

// Record `index` as bytes (mv_thumbs_record_size of them, the records
// after it following), for mv_thumbs_make in another worker.
EMSCRIPTEN_KEEPALIVE const Packed* mv_thumbs_record(int index) {
  Gallery& g = gallery();
  return index >= 0 && static_cast<size_t>(index) < g.records.size() ? &g.records[static_cast<size_t>(index)] : nullptr;
}
EMSCRIPTEN_KEEPALIVE int mv_thumbs_record_size() { return static_cast<int>(sizeof(Packed)); }

// Where the bytes of the record to compute go.
EMSCRIPTEN_KEEPALIVE Packed* mv_thumbs_job() { return &gallery().job; }

// Computes the record in mv_thumbs_job: 1 when it has a picture, whose
// thumbnail mv_thumbs_png then holds, 0 when it has none, and
// mv_thumbs_failure says why.
EMSCRIPTEN_KEEPALIVE int mv_thumbs_make() {
  Gallery& g = gallery();
  g.failure.clear();
  const PictureJob job = unpack(g.job);
  const PictureResult result = g.maker.make(job);
  if (result.pass != mv::PassResult::Drawable || !result.image) {
    g.failure = failureText(result);
    return 0;
  }
  const Image thumb = thumbnail(*result.image);
  g.png = encodeImage(thumb.pixels.data(), thumb.width, thumb.height, 1,
                      g.maker.recordLine(job.recnr, job.params, job.colours));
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
