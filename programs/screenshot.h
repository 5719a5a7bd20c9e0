#pragma once
// PrintScreen: the screen as a numbered PNG file in the working directory,
// MORVANEL-0001.png, MORVANEL-0002.png, ... (five digits after 9999). An
// existing file is never overwritten: the next free number is taken. The
// PNG carries the shown picture's record line, none on a help page or a
// dialog.
#include <string>
#include <string_view>

#include "services/platform/platform.h"
#include "services/words.h"

namespace mv {

struct ScreenshotResult {
  bool saved = false;
  std::string name;     // the file written, or the one that could not be
  int systemError = 0;  // errno of a failure
};

// Saves into `dir` with the first free number from `next` on, and moves
// `next` past it.
ScreenshotResult saveScreenshot(const std::string& dir, const Framebuffer& fb, std::string_view recordLine, int& next);

// What the window title says for two seconds after PrintScreen:
// "MORVANEL — saved MORVANEL-0004.png".
std::string screenshotTitle(const ScreenshotResult& result, Language language);

}  // namespace mv
