#pragma once
// One animation of many pictures, each built up over the one before, made
// on a pool of threads: the pictures are computed and their frames encoded
// in parallel, a bounded number ahead of the one being written; only the
// screen each build-up starts from and the writing follow their order, so
// the file is the same for any number of threads.
#include <cstddef>
#include <functional>
#include <vector>

#include "render/buildup.h"
#include "render/gif.h"
#include "render/picture.h"

namespace mv::render {

struct SlideshowPlan {
  int threads = 1;
  // Pictures computed or encoded but not yet written, at most (at least 1).
  size_t window = 1;
  FrameTiming timing;
  int scale = 1;
  // Told the number of pictures written so far, after each.
  std::function<void(long)> progress;
};

// The build-ups of `jobs` in their order into `gif`, which is open. False
// when a job has no drawable pass or the file cannot be written (gif's
// problem() then says why); anything thrown on a thread (memory ran out)
// is thrown again here once every thread has stopped.
bool addSlideshow(GifAnimation& gif, const std::vector<PictureJob>& jobs, const SlideshowPlan& plan);

}  // namespace mv::render
