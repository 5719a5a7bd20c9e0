#pragma once
// The pictures of a run on a pool of worker threads. The jobs come from a
// source in a fixed order; each worker computes pictures on its own
// services and engine, and the results are taken in source order, so any
// number of workers gives the same files.
#include <functional>
#include <string>
#include <vector>

#include "render/buildup.h"
#include "render/image.h"
#include "render/picture.h"

namespace mv::render {

struct RunPlan {
  // The next job, in order; false when there are no more. Called under the
  // runner's lock, one call at a time.
  std::function<bool(PictureJob&)> next;
  // Seeded runs: pictures without a drawable pass are dropped silently and
  // the pictures that remain are numbered 1, 2, ... in order.
  bool seeded = false;
  // Stop after this many pictures (0: when the source has no more jobs).
  long wanted = 0;
  // Where the pictures go: DIR/<number>.png, or the one file `outFile`.
  // "-" as outFile: the PNG's bytes come back in the picture instead.
  std::string outDir;
  std::string outFile;
  // The build-up of each picture as an animated GIF: DIR/<number>.gif, or
  // the one file `gifFile`.
  std::string gifDir;
  std::string gifFile;
  FrameTiming timing;
  int scale = 1;
  // Wallpaper size for the PNGs (0: the picture itself) and the scale of
  // its tiles (0: the largest whole tile that fits).
  int wallpaperWidth = 0, wallpaperHeight = 0, wallpaperScale = 0;
  bool thumbnails = false;  // keep a reduced copy for the contact sheet
  bool keepGrid = false;
  int jobs = 1;
  // Told the number of pictures finished so far (written, or for records
  // found not drawable), after each; called under the runner's lock.
  std::function<void(long)> progress;
};

// One picture of the run, in source order.
struct RunPicture {
  long sourceIndex = 0;      // 1 for the first job of the source
  PictureJob job;            // recnr: the number the picture is known by
  PictureResult result;      // without its image
  std::string label;         // record number as text
  std::string path;          // file written, if any
  std::string gifPath;       // animation written, if any
  std::vector<uint8_t> png;  // the PNG itself, for outFile "-"
  Image thumbnail;
};

struct RunOutcome {
  std::vector<RunPicture> pictures;  // drawable, written
  std::vector<RunPicture> failures;  // not drawable (records only)
  std::string writeError;            // the first file that could not be written, and why
  std::string writeProblem;
};

RunOutcome runPictures(const RunPlan& plan);

}  // namespace mv::render
