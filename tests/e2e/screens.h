#pragma once
// What the screens of the programs look like, as the program itself shows
// them headless, and the properties of a finished carpet, for comparing
// with screenshots.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "paramfile/record.h"
#include "programs/entry.h"
#include "services/keys.h"
#include "services/platform/headless/headless.h"
#include "services/services.h"
#include "shell/texts/texts.h"
#include "tests/e2e/harness.h"
#include "tests/support/carpet_checks.h"

namespace mv::e2e {

// ---- the program's own screens ----
//
// The help pages and the recall dialog as the program itself shows them:
// the program runs headless with the keys a window test types, and the
// screen is kept whenever a wait for a key or a line input returns.

class ScreenKeeper : public HeadlessPlatform {
 public:
  struct Kept {
    ServiceCall call;
    Framebuffer screen;
  };
  std::vector<Kept> kept;

  void serviceReturned(ServiceCall call) override {
    HeadlessPlatform::serviceReturned(call);
    if (call == ServiceCall::WaitForKey || call == ServiceCall::ReadNumberLine) kept.push_back({call, framebuffer()});
  }
};

// A program's start as the entry points make it: the services over a
// backend and the shell, through the one end path.
using ProgramRunner = std::function<int(Platform&, const RunSettings&)>;

// Runs a program over a parameter file holding `fileBytes`, with `keys`
// typed one a second from the first second on (an empty key is Shift
// alone); the run ends when the keys are spent and the program wants
// another. `last`, when given, receives the screen the run ended on.
inline std::vector<ScreenKeeper::Kept> programScreens(const ProgramRunner& runProgram,
                                                      const std::vector<std::string>& keys,
                                                      const std::string& fileBytes, Framebuffer* last = nullptr) {
  ScratchDir dir;
  const std::string path = dir.file("MORVANEL.txt");
  writeBytes(path, fileBytes);
  ScreenKeeper platform;
  for (size_t k = 0; k < keys.size(); ++k) {
    const double at = 1.0 + static_cast<double>(k);
    if (keys[k].empty()) {
      platform.modifierAt(at);
    } else {
      platform.keyAt(at, keys[k]);
    }
  }
  RunSettings run;
  run.parameterFile = path;
  EXPECT_EQ(runProgram(platform, run), 0);
  if (last != nullptr) *last = platform.framebuffer();
  return std::move(platform.kept);
}

// The same for the program with `texts`.
inline std::vector<ScreenKeeper::Kept> programScreens(const TextSet& texts, const std::vector<std::string>& keys,
                                                      const std::string& fileBytes) {
  return programScreens([&texts](Platform& p, const RunSettings& run) { return runMorvanel(p, texts, run); }, keys,
                        fileBytes);
}

// A parameter file with the standard header, the empty line and `records`.
inline std::string parameterFile(const std::vector<std::string>& records) {
  std::string bytes = std::string(pictures::FileHeader) + "\r\n\r\n";
  for (const std::string& r : records) bytes += r + "\r\n";
  return bytes;
}

// The screen the n-th (from 0) wait or line input of that kind returned on.
inline Framebuffer keptScreen(const std::vector<ScreenKeeper::Kept>& kept, ServiceCall call, size_t n) {
  for (const ScreenKeeper::Kept& k : kept) {
    if (k.call == call && n-- == 0) return k.screen;
  }
  ADD_FAILURE() << "the headless run has no such screen";
  return Framebuffer{};
}

// Help page 1 and help page 2: the screens of the first two waits.
inline Framebuffer helpPage1(const TextSet& t) {
  return keptScreen(programScreens(t, {"x"}, parameterFile({})), ServiceCall::WaitForKey, 0);
}
inline Framebuffer helpPage2(const TextSet& t) {
  return keptScreen(programScreens(t, {"x", "y"}, parameterFile({})), ServiceCall::WaitForKey, 1);
}

// The recall dialog of a file whose only record is `recordLine`, opened
// with '-' after the first picture and a key, then `typed` and ENTER.
struct RecallScreens {
  Framebuffer typing;  // when ENTER ended the line input
  Framebuffer found;   // what the dialog then shows until the next key
};
inline RecallScreens recallDialog(const TextSet& t, const std::string& typed, const std::string& recordLine) {
  // Help pages, '-' while the first picture is drawn, a key some seconds
  // later for the dialog's first wait, the number, ENTER, a key.
  std::vector<std::string> keys = {"x", "y", "-", "", "", "", "", ""};
  for (char c : typed) keys.emplace_back(1, c);
  keys.push_back(keys::Enter);
  keys.emplace_back();
  const std::vector<ScreenKeeper::Kept> kept = programScreens(t, keys, parameterFile({recordLine}));
  RecallScreens screens;
  screens.typing = keptScreen(kept, ServiceCall::ReadNumberLine, 0);
  for (size_t k = 0; k + 1 < kept.size(); ++k) {
    if (kept[k].call == ServiceCall::ReadNumberLine) {
      screens.found = kept[k + 1].screen;
      return screens;
    }
  }
  ADD_FAILURE() << "the headless run did not reach the recall dialog";
  return screens;
}

// ---- properties of a finished picture ----

// Symmetry, reach and the black around the painted area, on screenshots
// as on the program's own framebuffer.
using testing::blackOutside;
using testing::reachesEdges;
using testing::symmetric;

inline ::testing::AssertionResult paletteOnly(const ColourImage& img) {
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      if (img.at(x, y) < 0) {
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") has a colour outside the 16";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

inline bool allBlack(const ColourImage& img) {
  for (int8_t c : img.pixels) {
    if (c != 0) return false;
  }
  return true;
}

}  // namespace mv::e2e
