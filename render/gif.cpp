#include "render/gif.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "services/palette.h"

namespace mv::render {

namespace {
constexpr int NoTransparency = -1;

// What a failed write leaves behind goes; a device or pipe named as the
// file stays as it is.
void removeUnfinished(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) std::filesystem::remove(path, ec);
}
}  // namespace

bool gifSupported() { return true; }

struct GifAnimation::File {
  GifFileType* gif = nullptr;
  int scale = 1;
  int frames = 0;
  std::string path;
  Framebuffer shown{};  // the screen of the frame before
};

GifAnimation::GifAnimation(int scale) : file_(std::make_unique<File>()) { file_->scale = std::max(1, scale); }

GifAnimation::~GifAnimation() {
  if (file_->gif != nullptr) {
    int error = 0;
    EGifCloseFile(file_->gif, &error);
    removeUnfinished(file_->path);
  }
}

bool GifAnimation::open(const std::string& path) {
  file_->path = path;
  // Opened here rather than by giflib, so the file gets the usual
  // permissions (giflib would make it readable by its owner only).
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) {
    problem_ = std::strerror(errno);
    return false;
  }
  int error = 0;
  GifFileType* gif = EGifOpenFileHandle(fd, &error);
  if (gif == nullptr) {
    ::close(fd);
    removeUnfinished(path);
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
  const int frames = file_->frames;
  // The rectangle that changed; the first frame is the whole screen, since
  // a viewer may start from transparent rather than black.
  int left = ScreenWidth, right = -1, top = ScreenHeight, bottom = -1;
  std::array<bool, 16> used{};
  for (int y = 0; y < ScreenHeight; ++y) {
    const size_t row = static_cast<size_t>(y) * ScreenWidth;
    for (int x = 0; x < ScreenWidth; ++x) {
      const uint8_t c = screen[row + static_cast<size_t>(x)];
      if (frames > 0 && c == before[row + static_cast<size_t>(x)]) continue;
      used[c & 15u] = true;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) {  // nothing changed: one pixel as it is keeps the frame
    left = right = top = bottom = 0;
  }
  // A colour the changed pixels do not use stands for "unchanged".
  int transparent = NoTransparency;
  if (frames > 0) {
    for (int c = 15; c >= 0 && transparent == NoTransparency; --c) {
      if (!used[static_cast<size_t>(c)]) transparent = c;
    }
  }
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delay;
  control.TransparentColor = transparent;
  GifByteType extension[4];
  const size_t length = EGifGCBToExtension(&control, extension);
  const int w = (right - left + 1) * scale;
  const int h = (bottom - top + 1) * scale;
  bool ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK &&
            EGifPutImageDesc(gif, left * scale, top * scale, w, h, false, nullptr) == GIF_OK;
  std::vector<GifPixelType> line(static_cast<size_t>(w));
  for (int y = top; y <= bottom && ok; ++y) {
    const size_t row = static_cast<size_t>(y) * ScreenWidth;
    for (int x = left; x <= right; ++x) {
      const uint8_t now = screen[row + static_cast<size_t>(x)] & 15u;
      const bool same = transparent != NoTransparency && now == (before[row + static_cast<size_t>(x)] & 15u);
      std::fill_n(line.begin() + (x - left) * scale, scale, static_cast<GifPixelType>(same ? transparent : now));
    }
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
    removeUnfinished(file_->path);
  }
  return ok;
}

}  // namespace mv::render
