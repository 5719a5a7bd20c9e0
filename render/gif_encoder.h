#pragma once
// An animated GIF written in memory without a library, for builds that
// have no giflib (the page's): the same file layout the giflib writer
// gives (GIF89a, the screen's 16 colours as the global colour table, the
// loop extension, per frame a graphic control block and the changed
// rectangle of gif_frame.h), the image data LZW-compressed.
#include <cstdint>
#include <vector>

#include "render/gif_frame.h"
#include "services/platform/platform.h"

namespace mv::render {

class GifEncoder {
 public:
  // Every frame is enlarged `scale` times (nearest neighbour). The header,
  // the colour table and the loop extension are written at once; the
  // screen before the first frame is black.
  explicit GifEncoder(int scale = 1);
  // Frames only, without the file's head, starting from the screen
  // `before`; `opening` when they are the file's first frames. They go into
  // a file with addFrames.
  GifEncoder(int scale, const Framebuffer& before, bool opening);

  // The screen as it is now, shown for delay hundredths of a second.
  void addFrame(const Framebuffer& screen, int delay);
  // The frames of `other` (made from the screen this one shows now) after
  // those of this one.
  void addFrames(const GifEncoder& other);
  // The file's bytes with its trailer; no frame may follow.
  const std::vector<uint8_t>& finish();

  int frames() const { return frames_; }
  int scale() const { return scale_; }

 private:
  void put16(int v);
  // The rows of one frame, compressed, as data sub-blocks.
  void putImageData(const GifFrame& frame, const Framebuffer& screen);

  int scale_;
  int frames_ = 0;
  bool opening_ = true;  // the first frame added is the file's first
  bool finished_ = false;
  Framebuffer shown_{};
  std::vector<uint8_t> out_;
};

}  // namespace mv::render
