#include "render/cli.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <ostream>
#include <set>

#include "paramfile/record.h"
#include "render/runs.h"

#ifndef MORVANEL_VERSION
#error "MORVANEL_VERSION comes from the project version in CMake"
#endif

namespace mv::render {

namespace {

constexpr long MaxCount = 32767;  // record numbers are 16-bit
constexpr int MaxJobs = 1024;
constexpr int MaxScale = 16;
constexpr int MaxFps = 50;  // a GIF counts in hundredths; viewers slow down shorter frames
constexpr int MaxWallpaperSide = 16384;
constexpr long long MaxWallpaperPixels = 10240LL * 7680LL;  // as a picture at the largest scale

long long wholeNumber(const std::string& option, const std::string& text, long long low, long long high) {
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno == ERANGE || v < low || v > high) {
    throw UsageError{option + " wants a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not \"" + text + "\""};
  }
  return v;
}

Real realNumber(const std::string& option, const std::string& text, Real low, Real high) {
  char* end = nullptr;
  const Real v = std::strtold(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(v) || v < low || v > high) {
    throw UsageError{option + " wants a number from " + std::to_string(static_cast<long>(low)) + " to " +
                     std::to_string(static_cast<long>(high)) + ", not \"" + text + "\""};
  }
  return v;
}

void setMode(Options& o, Options::Mode m) {
  if (o.mode != Options::Mode::None) throw UsageError{"choose only one of --record, --all, --line, --png and --seed"};
  o.mode = m;
}

void setWallpaper(Options& o, const std::string& value) {
  const size_t x = value.find_first_of("xX");
  const std::string option = "--wallpaper";
  if (x == std::string::npos) throw UsageError{option + " wants WIDTHxHEIGHT, for example 3840x2160, not \"" + value + "\""};
  o.wallpaperWidth = static_cast<int>(wholeNumber(option + " width", value.substr(0, x), 1, MaxWallpaperSide));
  o.wallpaperHeight = static_cast<int>(wholeNumber(option + " height", value.substr(x + 1), 1, MaxWallpaperSide));
  if (static_cast<long long>(o.wallpaperWidth) * o.wallpaperHeight > MaxWallpaperPixels) {
    throw UsageError{option + " is limited to 10240x7680 pixels in all"};
  }
}

using Apply = void (*)(Options&, const std::string& value);
struct OptionSpec {
  bool valued;
  Apply apply;
};

// Every option: whether it takes a value, and what it sets.
const std::map<std::string, OptionSpec>& optionTable() {
  using Mode = Options::Mode;
  static const std::map<std::string, OptionSpec> table = {
      {"--help", {false, [](Options& o, const std::string&) { o.help = true; }}},
      {"--version", {false, [](Options& o, const std::string&) { o.version = true; }}},
      {"--all", {false, [](Options& o, const std::string&) { setMode(o, Mode::All); }}},
      {"--record", {true, [](Options& o, const std::string& v) {
                      setMode(o, Mode::Record);
                      o.record = wholeNumber("--record", v, -1000000000LL, 1000000000LL);
                    }}},
      {"--line", {true, [](Options& o, const std::string& v) {
                    setMode(o, Mode::Line);
                    o.line = v;
                  }}},
      {"--png", {true, [](Options& o, const std::string& v) {
                   setMode(o, Mode::Png);
                   o.png = v;
                 }}},
      {"--seed", {true, [](Options& o, const std::string& v) {
                    setMode(o, Mode::Seed);
                    o.seed = realNumber("--seed", v, -1e18L, 1e18L);
                  }}},
      {"--count", {true, [](Options& o, const std::string& v) { o.count = static_cast<long>(wholeNumber("--count", v, 1, MaxCount)); }}},
      {"--jobs", {true, [](Options& o, const std::string& v) { o.jobs = static_cast<int>(wholeNumber("--jobs", v, 0, MaxJobs)); }}},
      {"--scale", {true, [](Options& o, const std::string& v) { o.scale = static_cast<int>(wholeNumber("--scale", v, 1, MaxScale)); }}},
      {"--sheet-scale", {true, [](Options& o, const std::string& v) {
                           o.sheetScale = static_cast<int>(wholeNumber("--sheet-scale", v, 1, MaxScale));
                         }}},
      {"--file", {true, [](Options& o, const std::string& v) { o.file = v; }}},
      {"--out", {true, [](Options& o, const std::string& v) { o.out = v; }}},
      {"--params", {true, [](Options& o, const std::string& v) { o.params = v; }}},
      {"--grid", {true, [](Options& o, const std::string& v) { o.grid = v; }}},
      {"--sheet", {true, [](Options& o, const std::string& v) { o.sheet = v; }}},
      {"--animate", {true, [](Options& o, const std::string& v) { o.animate = v; }}},
      {"--slideshow", {false, [](Options& o, const std::string&) { o.slideshow = true; }}},
      {"--fps", {true, [](Options& o, const std::string& v) { o.fps = static_cast<int>(wholeNumber("--fps", v, 1, MaxFps)); }}},
      {"--build-seconds", {true, [](Options& o, const std::string& v) {
                             o.buildSeconds = realNumber("--build-seconds", v, 0, 60);
                             if (o.buildSeconds <= 0) throw UsageError{"--build-seconds wants a time above 0"};
                           }}},
      {"--hold", {true, [](Options& o, const std::string& v) { o.holdSeconds = realNumber("--hold", v, 0, 600); }}},
      {"--renderer", {true, [](Options& o, const std::string& v) { o.renderer = static_cast<int>(wholeNumber("--renderer", v, 1, 6)); }}},
      {"--reverse", {false, [](Options& o, const std::string&) { o.reverse = true; }}},
      {"--wallpaper", {true, setWallpaper}},
  };
  return table;
}

// Rules between options, checked once all are read.
void checkCombination(Options& o, const std::set<std::string>& seen) {
  using Mode = Options::Mode;
  auto given = [&](const char* name) { return seen.count(name) != 0; };
  auto require = [](bool ok, const std::string& message) {
    if (!ok) throw UsageError{message};
  };
  const bool fromFile = o.mode == Mode::Record || o.mode == Mode::All;
  const bool single = o.mode == Mode::Record || o.mode == Mode::Line || o.mode == Mode::Png;
  require(o.mode != Mode::None, "choose one of --record, --all, --line, --png and --seed");
  require(!given("--file") || fromFile, "--file goes with --record or --all");
  require(o.mode != Mode::Seed || given("--count"), "--seed wants --count");
  require(o.mode == Mode::Seed || !given("--count"), "--count goes with --seed");
  require(o.mode == Mode::Seed || !given("--params"), "--params goes with --seed");
  require(single || !given("--grid"), "--grid goes with --record, --line or --png");
  require(single || o.out != "-", "--out - (standard output) takes a single picture");
  require(o.out != "-" || o.grid != "-", "--out - and --grid - cannot both use standard output");
  for (const char* name : {"--slideshow", "--fps", "--build-seconds", "--hold", "--renderer", "--reverse"}) {
    require(!given(name) || given("--animate"), std::string(name) + " goes with --animate");
  }
  require(!o.slideshow || !single, "--slideshow goes with --all or --seed");
  require(o.animate != "-", "--animate wants a file or directory name");
  require(!given("--sheet-scale") || given("--sheet"), "--sheet-scale goes with --sheet");
  require(!given("--wallpaper") || given("--out"), "--wallpaper goes with --out");
  require(given("--out") || given("--sheet") || given("--grid") || given("--params") || given("--animate"),
          "nothing to write: give --out (or --animate, --sheet, --grid, --params)");
  if (!given("--file")) o.file = ParameterFileName;
}

}  // namespace

std::string usageText() {
  return "Usage:\n"
         "  morvanel-render [--file PATH] --record N --out FILE.png\n"
         "  morvanel-render [--file PATH] --all --out DIR\n"
         "  morvanel-render --line \"RECORD LINE\" --out FILE.png\n"
         "  morvanel-render --png PICTURE.png --out FILE.png\n"
         "  morvanel-render --seed S --count N --out DIR [--params FILE]\n"
         "  morvanel-render --line \"RECORD LINE\" --animate FILE.gif\n"
         "\n"
         "Turns saved or seeded designs into 640 x 480 PNG pictures in the 16 colours,\n"
         "and their build-up into animated GIFs. Every PNG carries its record line.\n"
         "\n"
         "  --file PATH     parameter file to read (default MORVANEL.txt)\n"
         "  --record N      the first record numbered N\n"
         "  --all           every record, as DIR/NNNN.png by record number (a number\n"
         "                  met again gets -2, -3, ...)\n"
         "  --line TEXT     one record given as a line of the parameter file\n"
         "  --png FILE      the record line a PNG of this system carries\n"
         "  --seed S        seed the generator with S as start-up does with the time of\n"
         "                  day, and draw pictures as the program does with no key pressed\n"
         "  --count N       how many pictures of --seed to write (1 to 32767)\n"
         "  --params FILE   also write the seeded pictures as a new parameter file,\n"
         "                  records 1 to N\n"
         "  --out FILE|DIR  the picture file (--record, --line, --png; - for standard\n"
         "                  output) or directory (--all, --seed); made when missing\n"
         "  --grid FILE|-   with --record, --line or --png: the cell values after the\n"
         "                  pass as text, 241 rows of 321 numbers (- standard output)\n"
         "  --sheet FILE    a contact sheet of all pictures of the run, numbered\n"
         "  --sheet-scale K enlarge the contact sheet K times (1 to 16)\n"
         "  --scale K       enlarge every picture and animation K times (1 to 16)\n"
         "  --wallpaper WxH the PNGs become wallpapers of W x H pixels: the picture\n"
         "                  tiled, mirrored at every tile edge, centred; --scale sets\n"
         "                  the tile size (default the largest whole tile that fits)\n"
         "  --animate GIF|DIR  the build-up as the program paints it, as an animated\n"
         "                  GIF: the file (one picture, --slideshow) or a directory of\n"
         "                  DIR/NNNN.gif (--all, --seed)\n"
         "  --slideshow     with --animate and --all or --seed: one GIF of all the\n"
         "                  pictures in turn, each painted over the one before\n"
         "  --fps N         frames per second of the build-up (default 25, 1 to 50)\n"
         "  --build-seconds S  how long one build-up takes (default 2)\n"
         "  --hold S        how long the finished picture stays (default 3)\n"
         "  --renderer N    paint with renderer N (1 to 6) instead of the one the\n"
         "                  picture is drawn with (records: 1)\n"
         "  --reverse       run the renderer's sweep backward\n"
         "  --jobs N        worker threads (default, or 0: one per core); the files do\n"
         "                  not depend on it\n"
         "  --help          this text\n"
         "  --version       name and version\n"
         "\n"
         "Exit status: 0 done, 1 an input that cannot be used or a file that cannot be\n"
         "written, 2 a wrong command line.\n";
}

Options parseArguments(const std::vector<std::string>& args) {
  Options o;
  std::set<std::string> seen;
  for (size_t k = 0; k < args.size(); ++k) {
    std::string name = args[k] == "-h" ? "--help" : args[k];
    std::string value;
    const size_t eq = name.rfind("--", 0) == 0 ? name.find('=') : std::string::npos;
    const bool inlineValue = eq != std::string::npos;
    if (inlineValue) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    const auto spec = optionTable().find(name);
    if (spec == optionTable().end()) {
      throw UsageError{name.rfind("-", 0) == 0 ? "unknown option " + name : "unexpected argument \"" + name + "\""};
    }
    if (!seen.insert(name).second) throw UsageError{name + " is given twice"};
    if (!spec->second.valued && inlineValue) throw UsageError{name + " takes no value"};
    if (spec->second.valued && !inlineValue) {
      if (k + 1 >= args.size()) throw UsageError{name + " wants a value"};
      value = args[++k];
    }
    if (spec->second.valued && value.empty()) throw UsageError{name + " wants a non-empty value"};
    spec->second.apply(o, value);
  }
  if (o.help || o.version) return o;
  checkCombination(o, seen);
  return o;
}

int renderMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options o;
  try {
    o = parseArguments(args);
  } catch (const UsageError& e) {
    err << "morvanel-render: " << e.message << '\n' << "Try 'morvanel-render --help'.\n";
    return status::Usage;
  }
  if (o.help) {
    out << usageText();
    return status::Ok;
  }
  if (o.version) {
    out << "morvanel-render " << MORVANEL_VERSION << '\n';
    return status::Ok;
  }
  return runOptions(o, out, err);
}

}  // namespace mv::render
