// Animated GIF output for builds without giflib: the frames are encoded in
// memory (gif_encoder.h) and the file is written when it is closed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "render/gif.h"
#include "render/gif_encoder.h"
#include "services/staged_file.h"

namespace mv::render {

struct GifAnimation::File {
  StagedFile staged;  // the file under its temporary name until it is complete
  bool open = false;
  int scale = 1;
  std::unique_ptr<GifEncoder> encoder;
};

GifAnimation::GifAnimation(int scale) : file_(std::make_unique<File>()) { file_->scale = std::max(1, scale); }

GifAnimation::~GifAnimation() = default;  // an unfinished staged file goes with it

bool GifAnimation::open(const std::string& path) {
  // Opened at once, so a file that cannot be written is said before the
  // frames are made.
  if (!file_->staged.open(path)) {
    problem_ = file_->staged.problem();
    return false;
  }
  file_->open = true;
  file_->encoder = std::make_unique<GifEncoder>(file_->scale);
  return true;
}

bool GifAnimation::addFrame(const Framebuffer& screen, int delay) {
  if (!file_->open) return false;
  file_->encoder->addFrame(screen, delay);
  return true;
}

struct GifFrames::Encoder {
  GifEncoder frames;
};

GifFrames::GifFrames(int scale, const Framebuffer& before, bool opening)
    : encoder_(std::make_unique<Encoder>(Encoder{GifEncoder(scale, before, opening)})) {}

GifFrames::~GifFrames() = default;

bool GifFrames::addFrame(const Framebuffer& screen, int delay) {
  encoder_->frames.addFrame(screen, delay);
  return true;
}

bool GifAnimation::addFrames(const GifFrames& frames) {
  if (!file_->open || frames.encoder_->frames.scale() != file_->scale) return false;
  file_->encoder->addFrames(frames.encoder_->frames);
  return true;
}

bool GifAnimation::close() {
  if (!file_->open) return false;
  file_->open = false;
  const std::vector<uint8_t>& bytes = file_->encoder->finish();
  StagedFile& staged = file_->staged;
  const bool ok = staged.write(bytes.data(), bytes.size()) && staged.commit();
  file_->encoder.reset();
  if (!ok) {
    problem_ = staged.problem();
    staged.discard();
  }
  return ok;
}

}  // namespace mv::render
