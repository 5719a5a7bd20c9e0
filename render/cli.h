#pragma once
// The command line of morvanel-render.
#include <iosfwd>
#include <string>
#include <vector>

#include "services/numeric.h"

namespace mv::render {

namespace status {
inline constexpr int Ok = 0;
inline constexpr int BadInput = 1;  // a file, record or line it cannot use; a file it cannot write
inline constexpr int Usage = 2;
}  // namespace status

struct Options {
  enum class Mode { None, Record, All, Line, Seed };
  Mode mode = Mode::None;
  std::string file;  // the parameter file of --record and --all
  long long record = 0;
  std::string line;
  Real seed = 0;
  long count = 0;
  std::string out, params, grid, sheet;
  int jobs = 0;  // 0: one per core
  int scale = 1;
  bool help = false;
};

struct UsageError {
  std::string message;
};

// Throws UsageError for a command line that does not make sense.
Options parseArguments(const std::vector<std::string>& args);

std::string usageText();

// The whole tool: arguments without the program name; returns the exit
// status. Messages go to `err`, --help and --grid - to `out`.
int renderMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace mv::render
