#include "image/png_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "image/png_codec.h"

namespace mv {

namespace {

struct FileCloser {
  std::FILE* f;
  ~FileCloser() {
    if (f != nullptr) std::fclose(f);
  }
};

}  // namespace

std::vector<uint8_t> encodePng(const uint8_t* pixels, int width, int height, std::string_view record) {
  std::vector<uint8_t> out;
  if (width <= 0 || height <= 0 || pixels == nullptr) return out;
  // Two pixels per byte, the left one in the high nibble.
  const size_t stride = (static_cast<size_t>(width) + 1) / 2;
  // The rows of a picture of the screen's size or a few times more are
  // packed into a buffer the thread keeps for its next picture; larger ones
  // into a buffer of their own.
  constexpr size_t LargestKept = 1 << 20;
  thread_local std::vector<uint8_t> kept;
  std::vector<uint8_t> own;
  const size_t size = stride * static_cast<size_t>(height);
  std::vector<uint8_t>& packed = size <= LargestKept ? kept : own;
  packed.assign(size, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t c = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] & 15u;
      uint8_t& byte = packed[static_cast<size_t>(y) * stride + static_cast<size_t>(x) / 2];
      byte = static_cast<uint8_t>(byte | ((x % 2 == 0) ? (c << 4) : c));
    }
  }
#if MORVANEL_PNG_STORED
  const bool ok = png::encodeStored(out, packed, width, height, record);
#else
  const bool ok = png::encodeWithLibpng(out, packed, width, height, record);
#endif
  if (!ok) out.clear();
  return out;
}

FileWrite writePng(const std::string& path, const uint8_t* pixels, int width, int height, IfExists ifExists,
                   std::string_view record) {
  if (width <= 0 || height <= 0 || pixels == nullptr) return FileWrite{EINVAL};
  return writePngBytes(path, encodePng(pixels, width, height, record), ifExists);
}

FileWrite writePngBytes(const std::string& path, const std::vector<uint8_t>& bytes, IfExists ifExists) {
  if (bytes.empty()) return FileWrite{ENOMEM};
  int error = 0;
  {
    // "x": an existing file is never opened, let alone overwritten.
    FileCloser file{std::fopen(path.c_str(), ifExists == IfExists::Fail ? "wbx" : "wb")};
    if (file.f == nullptr) return FileWrite{errno != 0 ? errno : EIO};
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.f) != bytes.size() || std::fflush(file.f) != 0) {
      error = errno != 0 ? errno : EIO;
    }
    if (std::fclose(file.f) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    file.f = nullptr;
  }
  if (error != 0) std::remove(path.c_str());
  return FileWrite{error};
}

PngRecord readPngRecord(const std::string& path) {
  PngRecord result;
  // Not blocking on a FIFO: anything but a regular file is refused before
  // a byte is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    result.problem = std::strerror(errno);
    return result;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    result.problem = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    ::close(fd);
    return result;
  }
  FileCloser file{::fdopen(fd, "rb")};
  if (file.f == nullptr) {
    result.problem = std::strerror(errno);
    ::close(fd);
    return result;
  }
  unsigned char signature[8] = {};
  const size_t got = std::fread(signature, 1, sizeof signature, file.f);
  if (got != sizeof signature && std::ferror(file.f)) {
    result.problem = std::strerror(errno);
    return result;
  }
  if (got != sizeof signature || std::memcmp(signature, png::Signature, sizeof signature) != 0) {
    result.problem = "not a PNG file";
    return result;
  }
  std::rewind(file.f);
  result.readable = png::readRecordChunks(file.f, result.record, result.problem);
  if (!result.readable) {
    result.record.reset();
    if (std::ferror(file.f)) result.problem = std::strerror(errno);
  }
  return result;
}

}  // namespace mv
