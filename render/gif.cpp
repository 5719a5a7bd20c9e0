#include "render/gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pixels/palette.h"
#include "render/gif_frame.h"
#include "services/staged_file.h"

namespace mv::render {

namespace {

// Output is gathered in memory and written to the file in large pieces.
constexpr size_t WriteAtOnce = 1 << 16;

int toBytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// A giflib writer into `out` that has written the file's head: the
// screen's size and 16 colours and the loop extension. Null when giflib
// fails, with its reason in `problem`.
GifFileType* openWriter(std::vector<uint8_t>& out, int scale, std::string& problem) {
  int error = 0;
  GifFileType* gif = EGifOpen(&out, toBytes, &error);
  if (gif == nullptr) {
    problem = GifErrorString(error);
    return nullptr;
  }
  std::array<GifColorType, 16> colours{};
  for (size_t c = 0; c < colours.size(); ++c) colours[c] = {Palette[c].r, Palette[c].g, Palette[c].b};
  ColorMapObject* map = GifMakeMapObject(16, colours.data());
  EGifSetGifVersion(gif, true);
  const int width = ScreenWidth * scale;
  const int height = ScreenHeight * scale;
  bool ok = map != nullptr && EGifPutScreenDesc(gif, width, height, 4, 0, map) == GIF_OK;
  GifFreeMapObject(map);
  // Loop for ever.
  static const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  static const GifByteType loop[] = {1, 0, 0};
  ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
       EGifPutExtensionBlock(gif, sizeof application, application) == GIF_OK &&
       EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
  if (!ok) {
    problem = GifErrorString(gif->Error);
    EGifCloseFile(gif, &error);
    return nullptr;
  }
  return gif;
}

// The frame that takes the screen from `before` to `screen`, shown for
// delay hundredths of a second; `first` for the animation's first frame.
// Each frame starts a compression of its own, so its bytes do not depend on
// the frames before it.
bool putFrame(GifFileType* gif, int scale, const Framebuffer& screen, const Framebuffer& before, bool first, int delay,
              std::string& problem) {
  const GifFrame frame = gifFrame(screen, before, first);
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delay;
  control.TransparentColor = frame.transparent;
  GifByteType extension[4];
  const size_t length = EGifGCBToExtension(&control, extension);
  const int w = frame.width(scale);
  bool ok =
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK &&
      EGifPutImageDesc(gif, frame.left * scale, frame.top * scale, w, frame.height(scale), false, nullptr) == GIF_OK;
  std::vector<uint8_t> line;
  for (int y = frame.top; y <= frame.bottom && ok; ++y) {
    gifFrameRow(frame, screen, before, y, scale, line);
    for (int copy = 0; copy < scale && ok; ++copy) ok = EGifPutLine(gif, line.data(), w) == GIF_OK;
  }
  if (!ok) problem = GifErrorString(gif->Error);
  return ok;
}

}  // namespace

struct GifAnimation::File {
  GifFileType* gif = nullptr;
  int scale = 1;
  int frames = 0;
  StagedFile staged;           // the file under its temporary name until it is complete
  Framebuffer shown{};         // the screen of the frame before
  std::vector<uint8_t> bytes;  // written by giflib, not yet in the file
};

GifAnimation::GifAnimation(int scale) : file_(std::make_unique<File>()) { file_->scale = std::max(1, scale); }

GifAnimation::~GifAnimation() {
  if (file_->gif != nullptr) {
    int error = 0;
    EGifCloseFile(file_->gif, &error);
  }
  // The staged file, never moved into place, goes with it.
}

bool GifAnimation::open(const std::string& path) {
  // Written here rather than by giflib, so the file gets the usual
  // permissions (giflib would make it readable by its owner only), and
  // under a temporary name until it is complete.
  StagedFile& staged = file_->staged;
  if (!staged.open(path)) {
    problem_ = staged.problem();
    return false;
  }
  file_->bytes.reserve(WriteAtOnce * 2);
  file_->gif = openWriter(file_->bytes, file_->scale, problem_);
  if (file_->gif == nullptr) {
    staged.discard();
    return false;
  }
  file_->shown.fill(0);
  return true;
}

namespace {

// The bytes gathered so far into the file once there are enough of them
// (all of them with `all`).
bool writeOut(StagedFile& staged, std::vector<uint8_t>& bytes, bool all, std::string& problem) {
  if (bytes.empty() || (!all && bytes.size() < WriteAtOnce)) return true;
  const bool ok = staged.write(bytes.data(), bytes.size());
  bytes.clear();
  if (!ok) problem = staged.problem();
  return ok;
}

}  // namespace

bool GifAnimation::addFrame(const Framebuffer& screen, int delay) {
  if (file_->gif == nullptr) return false;
  if (!putFrame(file_->gif, file_->scale, screen, file_->shown, file_->frames == 0, delay, problem_)) return false;
  file_->shown = screen;
  ++file_->frames;
  return writeOut(file_->staged, file_->bytes, false, problem_);
}

struct GifFrames::Encoder {
  GifFileType* gif = nullptr;
  int scale = 1;
  bool opening = false;
  int frames = 0;
  Framebuffer shown{};
  std::vector<uint8_t> bytes;
  ~Encoder() {
    if (gif != nullptr) {
      int error = 0;
      EGifCloseFile(gif, &error);
    }
  }
};

GifFrames::GifFrames(int scale, const Framebuffer& before, bool opening) : encoder_(std::make_unique<Encoder>()) {
  Encoder& e = *encoder_;
  e.scale = std::max(1, scale);
  e.opening = opening;
  e.shown = before;
  // The same writer as the animation's, whose head is left out: only the
  // frames are added to the animation.
  e.gif = openWriter(e.bytes, e.scale, problem_);
  e.bytes.clear();
}

GifFrames::~GifFrames() = default;

bool GifFrames::addFrame(const Framebuffer& screen, int delay) {
  Encoder& e = *encoder_;
  if (e.gif == nullptr) return false;
  if (!putFrame(e.gif, e.scale, screen, e.shown, e.opening && e.frames == 0, delay, problem_)) return false;
  e.shown = screen;
  ++e.frames;
  return true;
}

bool GifAnimation::addFrames(const GifFrames& frames) {
  if (file_->gif == nullptr) return false;
  const GifFrames::Encoder& e = *frames.encoder_;
  if (e.gif == nullptr || e.scale != file_->scale) {
    problem_ = frames.problem();
    return false;
  }
  if (e.frames == 0) return true;
  // Flushed first, so that a large piece goes straight to the file.
  if (!writeOut(file_->staged, file_->bytes, true, problem_)) return false;
  if (!file_->staged.write(e.bytes.data(), e.bytes.size())) {
    problem_ = file_->staged.problem();
    return false;
  }
  file_->shown = e.shown;
  file_->frames += e.frames;
  return true;
}

bool GifAnimation::close() {
  if (file_->gif == nullptr) return false;
  int error = 0;
  const bool closed = EGifCloseFile(file_->gif, &error) == GIF_OK;
  file_->gif = nullptr;
  if (!closed) problem_ = GifErrorString(error);
  if (!closed || !writeOut(file_->staged, file_->bytes, true, problem_)) {
    file_->staged.discard();
    return false;
  }
  if (!file_->staged.commit()) {
    problem_ = file_->staged.problem();
    return false;
  }
  return true;
}

}  // namespace mv::render
