#include "programs/screenshot.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "image/png_writer.h"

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
  for (;; ++next) {
    r.name = numberedName(next);
    const std::string path = dir.empty() ? r.name : dir + "/" + r.name;
    // A file that appeared meanwhile is never overwritten: the next number.
    const FileWrite written = writePngBytes(path, png, IfExists::Fail);
    if (written.error == EEXIST) continue;
    r.systemError = written.error;
    if (!written.ok()) return r;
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
