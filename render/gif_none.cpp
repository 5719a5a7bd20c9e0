// A build without giflib: the tool says so instead of writing a GIF.
#include "render/gif.h"

namespace mv::render {

struct GifAnimation::File {};

bool gifSupported() { return false; }

GifAnimation::GifAnimation(int) {}
GifAnimation::~GifAnimation() = default;

bool GifAnimation::open(const std::string&) {
  problem_ = "this morvanel-render was built without GIF output (giflib)";
  return false;
}

bool GifAnimation::addFrame(const Framebuffer&, int) { return false; }
bool GifAnimation::close() { return false; }

}  // namespace mv::render
