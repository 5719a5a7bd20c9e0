// Animated GIF output for builds without giflib: the frames are encoded in
// memory (gif_encoder.h) and the file is written when it is closed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "render/gif.h"
#include "render/gif_encoder.h"

namespace mv::render {

struct GifAnimation::File {
  std::FILE* f = nullptr;
  int scale = 1;
  std::string path;
  std::unique_ptr<GifEncoder> encoder;
};

bool gifSupported() { return true; }

GifAnimation::GifAnimation(int scale) : file_(std::make_unique<File>()) { file_->scale = std::max(1, scale); }

GifAnimation::~GifAnimation() {
  if (file_->f != nullptr) {
    std::fclose(file_->f);
    removeUnfinished(file_->path);
  }
}

bool GifAnimation::open(const std::string& path) {
  file_->path = path;
  // Opened at once, so a file that cannot be written is said before the
  // frames are made.
  file_->f = std::fopen(path.c_str(), "wb");
  if (file_->f == nullptr) {
    problem_ = std::strerror(errno);
    return false;
  }
  file_->encoder = std::make_unique<GifEncoder>(file_->scale);
  return true;
}

bool GifAnimation::addFrame(const Framebuffer& screen, int delay) {
  if (file_->f == nullptr) return false;
  file_->encoder->addFrame(screen, delay);
  return true;
}

bool GifAnimation::close() {
  if (file_->f == nullptr) return false;
  const std::vector<uint8_t>& bytes = file_->encoder->finish();
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file_->f) == bytes.size();
  if (!ok) problem_ = std::strerror(errno);
  ok = std::fclose(file_->f) == 0 && ok;
  if (!ok && problem_.empty()) problem_ = std::strerror(errno);
  file_->f = nullptr;
  file_->encoder.reset();
  if (!ok) removeUnfinished(file_->path);
  return ok;
}

}  // namespace mv::render
