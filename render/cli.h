#pragma once
// The command line of morvanel-render.
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "services/numeric.h"
#include "services/options.h"

namespace mv::render {

namespace status {
inline constexpr int Ok = 0;
inline constexpr int BadInput = 1;  // a file, record or line it cannot use; a file it cannot write
inline constexpr int Usage = 2;
}  // namespace status

struct Options {
  enum class Mode { None, Record, All, Line, Seed, Png };
  Mode mode = Mode::None;
  std::string file;  // the parameter file of --record and --all
  long long record = 0;
  std::string line;
  std::string png;  // the picture file of --png
  Real seed = 0;
  long count = 0;
  std::string out, params, grid, sheet;
  int jobs = 0;   // 0: one per core
  int scale = 0;  // 0: not given (pictures 1, wallpaper tiles as large as fit)
  int sheetScale = 1;
  // --animate: the GIF file, or the directory of one GIF per picture.
  std::string animate;
  bool slideshow = false;
  int fps = 25;
  Real buildSeconds = 2;
  Real holdSeconds = 3;
  int renderer = 0;  // 0: as the picture is drawn
  bool reverse = false;
  int wallpaperWidth = 0, wallpaperHeight = 0;
  bool quiet = false;  // no progress line, even on a terminal
  bool help = false;
  bool version = false;
};

struct UsageError {
  std::string message;
};

// Throws UsageError for a command line that does not make sense.
Options parseArguments(const std::vector<std::string>& args);

std::string usageText();

// Every option of the tool, in the order of --help.
std::span<const options::Option> optionTable();

// The whole tool: arguments without the program name; returns the exit
// status. Messages go to `err`; --help, --version, --grid - and --out - to
// `out`. `terminal` is `err` when that is a terminal, for the progress line.
int renderMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               std::ostream* terminal = nullptr);

}  // namespace mv::render
