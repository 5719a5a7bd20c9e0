#include "render/gif.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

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

struct GifAnimation::File {
  GifFileType* gif = nullptr;
  int scale = 1;
  int frames = 0;
  StagedFile staged;    // the file under its temporary name until it is complete
  Framebuffer shown{};  // the screen of the frame before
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
  // Opened here rather than by giflib, so the file gets the usual
  // permissions (giflib would make it readable by its owner only), and
  // under a temporary name until it is complete. giflib closes its own
  // copy of the descriptor; the staged one is synced before the move.
  StagedFile& staged = file_->staged;
  if (!staged.open(path)) {
    problem_ = staged.problem();
    return false;
  }
  const int fd = ::dup(staged.descriptor());
  if (fd < 0) {
    problem_ = std::strerror(errno);
    staged.discard();
    return false;
  }
  int error = 0;
  GifFileType* gif = EGifOpenFileHandle(fd, &error);
  if (gif == nullptr) {
    ::close(fd);
    staged.discard();
    problem_ = GifErrorString(error);
    return false;
  }
  file_->gif = gif;
  std::array<GifColorType, 16> colours{};
  for (size_t c = 0; c < colours.size(); ++c) colours[c] = {Palette[c].r, Palette[c].g, Palette[c].b};
  ColorMapObject* map = GifMakeMapObject(16, colours.data());
  EGifSetGifVersion(gif, true);
  const int scale = file_->scale;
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
  if (!ok) problem_ = GifErrorString(gif->Error);
  file_->shown.fill(0);
  return ok;
}

bool GifAnimation::addFrame(const Framebuffer& screen, int delay) {
  if (file_->gif == nullptr) return false;
  GifFileType* gif = file_->gif;
  const Framebuffer& before = file_->shown;
  const int scale = file_->scale;
  const GifFrame frame = gifFrame(screen, before, file_->frames == 0);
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
  if (!ok) {
    problem_ = GifErrorString(gif->Error);
    return false;
  }
  file_->shown = screen;
  ++file_->frames;
  return true;
}

bool GifAnimation::close() {
  if (file_->gif == nullptr) return false;
  int error = 0;
  const bool ok = EGifCloseFile(file_->gif, &error) == GIF_OK;
  file_->gif = nullptr;
  if (!ok) {
    problem_ = GifErrorString(error);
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
