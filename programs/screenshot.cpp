#include "programs/screenshot.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "image/png_writer.h"
#include "services/staged_file.h"

namespace mv {

namespace {

std::string numberedName(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "MORVANEL-%04d.png", n);
  return name;
}

}  // namespace

ScreenshotResult saveScreenshot(const std::string& dir, const Framebuffer& fb, std::string_view recordLine, int& next) {
  ScreenshotResult r;
  const std::vector<uint8_t> png = encodePng(fb.data(), ScreenWidth, ScreenHeight, recordLine);
  if (next < 1) next = 1;
  auto pathOf = [&](int n) { return dir.empty() ? numberedName(n) : dir + "/" + numberedName(n); };
  r.name = numberedName(next);
  if (png.empty()) {
    r.systemError = ENOMEM;
    return r;
  }
  // Written whole under a temporary name, then moved to the first free
  // number without replacing: a file that appeared meanwhile is never
  // overwritten, and no one ever sees a half-written picture.
  StagedFile file;
  if (!file.open(pathOf(next)) || !file.write(png.data(), png.size())) {
    r.systemError = file.error();
    return r;
  }
  for (;; ++next) {
    r.name = numberedName(next);
    if (file.commit(Placing::NoReplace, pathOf(next))) break;
    if (file.error() != EEXIST) {
      r.systemError = file.error();
      return r;
    }
  }
  ++next;
  r.saved = true;
  return r;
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
