#include "programs/window_main.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "programs/desktop_places.h"
#include "programs/saver.h"
#include "programs/screenshot.h"
#include "programs/window_icon.h"
#include "services/platform/sdl/sdl_platform.h"
#ifdef MORVANEL_SAVER
#include "services/platform/x11/saver_platform.h"
#endif

namespace mv {

namespace {

#ifdef MORVANEL_SAVER
// The window the screensaver draws into: an id from the command line, else
// the daemon's window (it stands for the root window while the daemon
// runs), else the root window for --root, else a window of its own.
SaverWindow saverWindow(const SaverOptions& o, const std::string& program) {
  if (o.windowId) return {SaverWindow::Kind::Existing, *o.windowId, program};
  const char* daemon = std::getenv("XSCREENSAVER_WINDOW");
  if (daemon != nullptr) {
    if (std::optional<unsigned long> id = parseWindowId(daemon)) return {SaverWindow::Kind::Existing, *id, program};
  }
  return {o.root ? SaverWindow::Kind::Root : SaverWindow::Kind::Own, 0, program};
}

int runSaverMode(const ProgramInfo& info, const CommandLine& c) {
  X11SaverPlatform platform(saverWindow(c.saver, info.name));
  platform.setSecondsPerPicture(c.saver.buildSeconds);
  const TextSet& texts = info.language == Language::Dutch ? dutchTexts() : englishTexts();
  return runSaver(platform, texts, c.run, c.saver.delaySeconds);
}
#endif

}  // namespace

int windowProgramMain(int argc, char** argv, const ProgramInfo& program, const WindowRun& run) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  ProgramInfo info = program;
#ifndef MORVANEL_SAVER
  info.saver = ProgramInfo::Saver::None;  // built without X11
#endif
  CommandLine c;
  if (std::optional<int> answered = answerCommandLine(args, info, std::cout, std::cerr, c)) return *answered;
#ifdef MORVANEL_SAVER
  if (c.action == CommandLine::Action::Saver) return runSaverMode(info, c);
#endif
  SdlPlatform platform;
  std::string pictures;  // PrintScreen's folder; empty: the working directory
  if (c.desktop) {
    // Started from the menu: the files go to the user's folders, not to
    // whatever folder the menu starts programs in, and an error report is
    // shown, since standard error goes nowhere a user looks.
    const Environment env = processEnvironment();
    const std::string data = dataFolder(env);
    if (c.run.parameterFile.empty() && !data.empty()) {
      makeFolders(data);  // a folder that cannot be made is reported as the file's error
      c.run.parameterFile = data + "/MORVANEL.txt";
    }
    pictures = picturesFolder(env);
    platform.setErrorBox(info.language == Language::Dutch ? "MORVANEL: fout" : "MORVANEL: error");
  }
  platform.setFullScreenAtStart(c.fullScreen);
  platform.setMuted(c.mute);
  platform.setIconPng(WindowIconPng, WindowIconPngSize);
  // PrintScreen saves the screen as the next numbered PNG file here, or in
  // the pictures folder (made on the first save; one that cannot be made
  // shows as the save's failure).
  platform.setPrintScreen(
      [language = info.language, pictures, next = 1](const Framebuffer& fb, std::string_view recordLine) mutable {
        if (!pictures.empty()) makeFolders(pictures);
        return screenshotTitle(saveScreenshot(pictures, fb, recordLine, next), language);
      });
  return run(platform, c.run);
}

}  // namespace mv
