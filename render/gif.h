#pragma once
// Animated GIF output: the screen's 16 colours as the global colour table,
// looping for ever, each frame stored as only the rectangle that changed
// since the frame before (pixels in it that did not change are transparent
// when a colour is free for that).
#include <cstdint>
#include <memory>
#include <string>

#include "render/buildup.h"
#include "services/platform/platform.h"

namespace mv::render {

class GifFrames;

class GifAnimation {
 public:
  // Every frame is enlarged `scale` times (nearest neighbour).
  explicit GifAnimation(int scale = 1);
  ~GifAnimation();
  GifAnimation(const GifAnimation&) = delete;
  GifAnimation& operator=(const GifAnimation&) = delete;

  // Starts the file; the screen before the first frame is black.
  bool open(const std::string& path);
  // The screen as it is now, shown for delay hundredths of a second.
  bool addFrame(const Framebuffer& screen, int delay);
  // Frames encoded apart (GifFrames) from the screen this animation shows
  // now, as addFrame would have written them.
  bool addFrames(const GifFrames& frames);
  // Ends the file; false when anything could not be written (the file is
  // then removed).
  bool close();

  // Why the last call failed, for messages.
  const std::string& problem() const { return problem_; }

 private:
  struct File;  // the open file and the screen of the frame before
  std::unique_ptr<File> file_;
  std::string problem_;
};

// Frames of an animation encoded in memory on their own, so that the
// pictures of one animation can be encoded on several threads and added to
// it (GifAnimation::addFrames) in their order: the bytes are those the
// animation writes for the same frames itself.
class GifFrames {
 public:
  // The frames start from the screen `before`; `opening` when they are the
  // first of the animation (whose first frame stores the whole screen).
  GifFrames(int scale, const Framebuffer& before, bool opening);
  ~GifFrames();
  GifFrames(const GifFrames&) = delete;
  GifFrames& operator=(const GifFrames&) = delete;

  // The screen as it is now, shown for delay hundredths of a second.
  bool addFrame(const Framebuffer& screen, int delay);

  const std::string& problem() const { return problem_; }

 private:
  friend class GifAnimation;
  struct Encoder;  // the frames so far and the screen of the last
  std::unique_ptr<Encoder> encoder_;
  std::string problem_;
};

// The build-up of one picture painted over what `screen` shows, sampled
// into frames as `timing` says; `screen` ends as the finished picture.
bool addBuildUp(GifAnimation& gif, Framebuffer& screen, const PaintOrder& order, const FrameTiming& timing);
bool addBuildUp(GifFrames& frames, Framebuffer& screen, const PaintOrder& order, const FrameTiming& timing);

}  // namespace mv::render
