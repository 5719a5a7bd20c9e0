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

  // The screen as it is now, shown for delay hundredths of a second.
  void addFrame(const Framebuffer& screen, int delay);
  // The file's bytes with its trailer; no frame may follow.
  const std::vector<uint8_t>& finish();

  int frames() const { return frames_; }

 private:
  void put16(int v);
  // The rows of one frame, compressed, as data sub-blocks.
  void putImageData(const GifFrame& frame, const Framebuffer& screen);

  int scale_;
  int frames_ = 0;
  bool finished_ = false;
  Framebuffer shown_{};
  std::vector<uint8_t> out_;
};

}  // namespace mv::render
