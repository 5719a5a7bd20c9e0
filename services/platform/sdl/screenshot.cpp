/*
 * Encodes the framebuffer once in memory, stores it under the first free numbered name, and words
 * the outcome as a Dutch or English title. The caller keeps the counter between calls, so a search
 * need not start again at 1. The result carries the last name tried and an errno value for the
 * title.
 */
#include "services/platform/sdl/screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "image/png_writer.h"

namespace mv {

namespace {

// Pads to four digits, so 7 gives MORVANEL-0007.png; larger numbers simply grow longer and still
// fit the buffer.
std::string numberedName(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "MORVANEL-%04d.png", n);
  return name;
}

// Writes all bytes; 0 or the errno of the failure.
int writeAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take only part of the data, so each round goes on from the bytes already done.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // Zero progress would repeat forever, so it is reported as a full disk.
    if (n == 0) return ENOSPC;
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

ScreenshotResult saveScreenshot(const std::string& dir, const Framebuffer& fb, std::string_view recordLine, int& next) {
  ScreenshotResult r;
  const std::vector<uint8_t> png = encodePng(fb.data(), ScreenWidth, ScreenHeight, recordLine);
  if (next < 1) next = 1;
  for (;; ++next) {
    r.name = numberedName(next);
    const std::string path = dir.empty() ? r.name : dir + "/" + r.name;
    // O_EXCL: a file that appeared meanwhile is never overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    // Any other error ends the search, since another number would not cure, say, a missing
    // directory.
    if (fd < 0) {
      r.systemError = errno;
      return r;
    }
    r.systemError = png.empty() ? ENOMEM : writeAll(fd, png);
    // close can report a delayed write error; an earlier error is kept.
    if (::close(fd) != 0 && r.systemError == 0) r.systemError = errno;
    if (r.systemError != 0) {
      ::unlink(path.c_str());  // no partial picture stays behind
      return r;
    }
    // The return skips the loop's own increment, so the used number is passed here.
    ++next;
    r.saved = true;
    return r;
  }
}

std::string screenshotTitle(const ScreenshotResult& result, Language language) {
  const std::string head = "MORVANEL \xe2\x80\x94 ";  // an em dash
  if (language == Language::Dutch) {
    if (result.saved) return head + result.name + " bewaard";
    return head + result.name + " kan niet worden bewaard: " + systemReason(result.systemError, language);
  }
  if (result.saved) return head + "saved " + result.name;
  return head + "cannot save " + result.name + ": " + systemReason(result.systemError, language);
}

}  // namespace mv
