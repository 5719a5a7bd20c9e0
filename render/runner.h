#pragma once
// The pictures of a run on a pool of worker threads. The jobs come from a
// source in a fixed order; each worker computes pictures on its own
// services and engine, and the results are taken in source order, so any
// number of workers gives the same files.
#include <functional>
#include <string>
#include <vector>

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
  std::string outDir;
  std::string outFile;
  int scale = 1;
  bool thumbnails = false;  // keep a reduced copy for the contact sheet
  bool keepGrid = false;
  int jobs = 1;
};

// One picture of the run, in source order.
struct RunPicture {
  long sourceIndex = 0;  // 1 for the first job of the source
  PictureJob job;        // recnr: the number the picture is known by
  PictureResult result;  // without its image
  std::string label;     // record number as text
  std::string path;      // file written, if any
  Image thumbnail;
};

struct RunOutcome {
  std::vector<RunPicture> pictures;  // drawable, written
  std::vector<RunPicture> failures;  // not drawable (records only)
  std::string writeError;            // the first file that could not be written
};

RunOutcome runPictures(const RunPlan& plan);

}  // namespace mv::render
