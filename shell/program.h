#pragma once
// The program shell: start-up, the picture cycle, the key commands and the
// help screen, over one set of services, one engine and one text set.
//
//   HeadlessPlatform platform;  Services svc(platform);
//   Program program(svc, dutchTexts());
//   runProgram(svc, [&] { program.main(); });
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/engine.h"
#include "paramfile/recall.h"
#include "paramfile/record.h"
#include "services/services.h"
#include "shell/state.h"
#include "shell/texts/texts.h"

namespace mv {

namespace place {
inline constexpr int DrawFaultCheck = 601;
inline constexpr int RenderFaultCheck = 602;
}  // namespace place

// What the command line of a window program may set. Left empty, a run is
// the same as one without a command line.
struct RunSettings {
  // The parameter file instead of MORVANEL.txt in the working directory.
  std::string parameterFile;
  // The seed of the random generator instead of the time of day, so that a
  // session can be repeated.
  std::optional<Real> seed;
  // Each save numbers its record on from the last record of the file as it
  // is then, not from the count kept since start-up: for a file that other
  // programs write meanwhile (pages of one browser sharing their file).
  bool numberFromFileAtSave = false;
};

// What a program built on this shell may switch. All off for the current
// program; the classic program turns some of them on.
struct ShellOptions {
  // Create the parameter file or continue its numbering at start-up.
  bool prepareFileAtStart = true;
  // A wait after every key command, ended early by a key (0: none).
  Real waitAfterKeySeconds = 0;
  // ESC after a picture beeps before the program ends.
  bool beepOnEsc = true;
  // SPACE switching family mode on also saves the picture as ENTER does.
  bool spaceSaves = false;
  RecallOptions recall;
  // Runs at the end of the help screen, after the key that closes it
  // (a size dialog, for instance).
  std::function<void()> afterHelp;
  // Extent of the quarter picture, for the grid allocated at start-up.
  Extents extents;
  RunSettings run;
};

// What became of one pass of the picture cycle.
enum class PassOutcome {
  Shown,    // the picture was drawn and one key was polled
  Empty,    // every raw value was 0: discarded
  Faulted,  // the pass could not be computed: discarded, fault cleared
};

class Program {
 public:
  Program(Services& svc, const TextSet& texts, ShellOptions options = {});

  // Start-up, then the picture cycle; leaves only through ProgramExit or
  // ErrorReport.
  void main();

  // The start-up steps, for a program that orders them differently.
  void setUpScreen();    // graphics mode and the world window
  void seedFromClock();  // the random generator from the time of day (or run.seed)
  void allocateGrid();   // the engine with its grid, for options.extents

  [[noreturn]] void pictureCycle();
  PassOutcome picturePass();
  void handleKey();
  void showHelp();

  int16_t prepareParameterFile();
  void appendRecord();
  void recallPicture();
  void slideshowStep();
  // ENTER: advance the counter, keep b and c below 1, append the record.
  void savePicture();

  // What the program works with, for a program built on this shell (the
  // classic one, the screensaver) and for tests.
  Engine& engine();
  Services& services() noexcept { return svc_; }
  const TextSet& texts() const noexcept { return texts_; }
  ShellOptions& options() noexcept { return options_; }
  ShellState& state() noexcept { return state_; }
  const ShellState& state() const noexcept { return state_; }
  ParameterFile& file() noexcept { return file_; }  // file().path: "MORVANEL.txt" in the current directory

 private:
  void writeTopLine();
  void adjustOrDraw();
  void dropSteeringFromRecord();
  void stepMainParameter(const std::string& key);
  // The key commands of handleKey, one per key (F1 to F4, 'b' and 'c'
  // share one); the key is in state.key.
  void familyKey();
  void mainParameterKey();
  void escKey();
  void recallKey();
  void slideshowKey();
  void bothGrowthsKey();
  void growthKey();
  void recolourKey();
  void pauseKey();
  // The record line ENTER would save for the picture about to be drawn.
  std::string pictureRecordLine(bool fromFile);

  Services& svc_;
  const TextSet& texts_;
  ShellOptions options_;
  ShellState state_;
  ParameterFile file_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace mv
