/*
 * Turns the command line of morvanel-render into an Options value and starts the run it describes.
 * renderMain calls parseArguments, where the option parser matches the words against Table and
 * hands each option it finds to take, which stores it by its Id. Rules between options wait for
 * checkCombination, after the last word is read, so the order on the command line does not matter.
 * A wrong command line travels as a UsageError up to renderMain, which prints it and returns
 * before runOptions is reached. Table also supplies the option list of the help text.
 */
#include "render/cli.h"

#include <ostream>
#include <set>

#include "paramfile/record.h"
#include "render/runs.h"
#include "services/printable.h"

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
// 640 x 16 by 480 x 16, which is 78,643,200 pixels. This bounds the area, which the limit on each
// side alone would let grow to 16384 x 16384, more than three times as much.
constexpr long long MaxWallpaperPixels = 10240LL * 7680LL;  // as a picture at the largest scale

// A whole number of a value that is not an option's own (the sides of --wallpaper).
long long wholeNumber(const std::string& what, const std::string& text, long long low, long long high) {
  // Builds the same kind of range that Table gives its numeric options, so a wallpaper side is
  // read by the option parser's number reader and both bounds are part of the range.
  const options::Range range{options::Range::Kind::Bounded, static_cast<long double>(low),
                             static_cast<long double>(high), true};
  const std::optional<long double> v = options::readNumber(text, range);
  if (!v) {
    throw UsageError{what + " wants a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                     ", not \"" + text + "\""};
  }
  return static_cast<long long>(*v);
}

void setMode(Options& o, Options::Mode m) {
  // The five ways to name a source share one field, so the second one given finds it taken and is
  // refused, whichever comes first: "--all --seed 3" fails at --seed.
  if (o.mode != Options::Mode::None) throw UsageError{"choose only one of --record, --all, --line, --png and --seed"};
  o.mode = m;
}

void setWallpaper(Options& o, const std::string& value) {
  // Splits at the first x of either case: "3840x2160" gives "3840" and "2160". Whatever follows
  // that x, a second x included, is left to wholeNumber to judge as the height.
  const size_t x = value.find_first_of("xX");
  const std::string option = "--wallpaper";
  if (x == std::string::npos)
    throw UsageError{option + " wants WIDTHxHEIGHT, for example 3840x2160, not \"" + value + "\""};
  o.wallpaperWidth = static_cast<int>(wholeNumber(option + " width", value.substr(0, x), 1, MaxWallpaperSide));
  o.wallpaperHeight = static_cast<int>(wholeNumber(option + " height", value.substr(x + 1), 1, MaxWallpaperSide));
  // Both sides can be within their limit and still be too much together: 16384 x 4800 is exactly
  // the limit and passes, 16384 x 4801 is refused.
  if (static_cast<long long>(o.wallpaperWidth) * o.wallpaperHeight > MaxWallpaperPixels) {
    throw UsageError{option + " is limited to 10240x7680 pixels in all"};
  }
}

using options::Listed;
using options::Option;
using options::Range;
using options::Value;

// Ties an entry of Table to its case in take. A new option needs a value here, an entry there and
// a case in take; with the case left out, the option would be read and then have no effect,
// because that switch has no default.
enum Id {
  File,
  Record,
  All,
  Line,
  Png,
  Seed,
  Count,
  Params,
  Out,
  Grid,
  Sheet,
  SheetScale,
  Scale,
  Wallpaper,
  Animate,
  Slideshow,
  Fps,
  BuildSeconds,
  Hold,
  Renderer,
  Reverse,
  Jobs,
  Quiet,
  Help,
  Version,
};

// The last field demands a whole number; real below leaves it false, so fractions are accepted.
// Both bounds are held as long double, so one Range type serves counts and times alike.
constexpr Range whole(long long low, long long high) {
  return {Range::Kind::Bounded, static_cast<long double>(low), static_cast<long double>(high), true};
}
constexpr Range real(long double low, long double high) { return {Range::Kind::Bounded, low, high, false}; }

// This table has English words only: the first text stays null, and usageText accordingly asks
// helpLines for Language::English.
constexpr options::Words en(const char* text) { return {nullptr, text}; }

// Every option, in the order of --help.
const Option Table[] = {
    Option(File, "--file")
        .takes(Value::Path, en("PATH"))
        .explained(en("parameter file to read (default MORVANEL.txt)")),
    Option(Record, "--record")
        .takes(Value::Number, en("N"))
        .in(whole(-1000000000LL, 1000000000LL))
        .explained(en("the first record numbered N")),
    Option(All, "--all")
        .explained(en("every record, as DIR/NNNN.png by record number (a number\n"
                      "met again gets -2, -3, ...)")),
    Option(Line, "--line")
        .takes(Value::Text, en("TEXT"))
        .explained(en("one record given as a line of the parameter file")),
    Option(Png, "--png").takes(Value::Path, en("FILE")).explained(en("the record line a PNG of this system carries")),
    Option(Seed, "--seed")
        .takes(Value::Number, en("S"))
        .in(real(-1e18L, 1e18L))
        .explained(en("seed the generator with S as start-up does with the time of\n"
                      "day, and draw pictures as the program does with no key pressed")),
    Option(Count, "--count")
        .takes(Value::Number, en("N"))
        .in(whole(1, MaxCount))
        .explained(en("how many pictures of --seed to write (1 to 32767)")),
    Option(Params, "--params")
        .takes(Value::Path, en("FILE"))
        .explained(en("also write the seeded pictures as a new parameter file,\n"
                      "records 1 to N")),
    Option(Out, "--out")
        .takes(Value::Path, en("FILE|DIR"))
        .explained(en("the picture file (--record, --line, --png; - for standard\n"
                      "output) or directory (--all, --seed); made when missing")),
    Option(Grid, "--grid")
        .takes(Value::Path, en("FILE|-"))
        .explained(en("with --record, --line or --png: the cell values after the\n"
                      "pass as text, 241 rows of 321 numbers (- standard output)")),
    Option(Sheet, "--sheet")
        .takes(Value::Path, en("FILE"))
        .explained(en("a contact sheet of all pictures of the run, numbered")),
    Option(SheetScale, "--sheet-scale")
        .takes(Value::Number, en("K"))
        .in(whole(1, MaxScale))
        .explained(en("enlarge the contact sheet K times (1 to 16)")),
    Option(Scale, "--scale")
        .takes(Value::Number, en("K"))
        .in(whole(1, MaxScale))
        .explained(en("enlarge every picture and animation K times (1 to 16)")),
    Option(Wallpaper, "--wallpaper")
        .takes(Value::Text, en("WxH"))
        .explained(en("the PNGs become wallpapers of W x H pixels: the picture\n"
                      "tiled, mirrored at every tile edge, centred; --scale sets\n"
                      "the tile size (default the largest whole tile that fits)")),
    Option(Animate, "--animate")
        .takes(Value::Path, en("GIF|DIR"))
        .explained(en("the build-up as the program paints it, as an animated\n"
                      "GIF: the file (one picture, --slideshow) or a directory of\n"
                      "DIR/NNNN.gif (--all, --seed)")),
    Option(Slideshow, "--slideshow")
        .explained(en("with --animate and --all or --seed: one GIF of all the\n"
                      "pictures in turn, each painted over the one before")),
    Option(Fps, "--fps")
        .takes(Value::Number, en("N"))
        .in(whole(1, MaxFps))
        .explained(en("frames per second of the build-up (default 25, 1 to 50)")),
    Option(BuildSeconds, "--build-seconds")
        .takes(Value::Number, en("S"))
        .in(real(0, 60))
        .explained(en("how long one build-up takes (default 2)")),
    Option(Hold, "--hold")
        .takes(Value::Number, en("S"))
        .in(real(0, 600))
        .explained(en("how long the finished picture stays (default 3)")),
    Option(Renderer, "--renderer")
        .takes(Value::Number, en("N"))
        .in(whole(1, 6))
        .explained(en("paint with renderer N (1 to 6) instead of the one the\n"
                      "picture is drawn with (records: 1)")),
    Option(Reverse, "--reverse").explained(en("run the renderer's sweep backward")),
    Option(Jobs, "--jobs")
        .takes(Value::Number, en("N"))
        .in(whole(0, MaxJobs))
        .explained(en("worker threads (default, or 0: one per core); the files do\n"
                      "not depend on it")),
    Option(Quiet, "--quiet")
        .explained(en("no progress line (shown only when standard error is a\n"
                      "terminal)")),
    Option(Help, "--help").spelledAlso("-h").explained(en("this text")),
    Option(Version, "--version").explained(en("name and version")),
};

// Runs once for each option while the line is still being read, so it may test only what the
// option itself or an earlier source option decides. Anything that depends on options still to
// come belongs in checkCombination.
void take(Options& o, const options::Given& g) {
  using Mode = Options::Mode;
  // The cast relies on the ranges in Table, whose largest bound among the options using it is
  // 1024. A wider range there would need a wider type here.
  const auto whole = [&] { return static_cast<int>(g.number); };
  switch (static_cast<Id>(g.option.id)) {
    case Help: o.help = true; break;
    case Version: o.version = true; break;
    case All: setMode(o, Mode::All); break;
    case Record:
      setMode(o, Mode::Record);
      o.record = static_cast<long long>(g.number);
      break;
    case Line:
      setMode(o, Mode::Line);
      o.line = g.value;
      break;
    case Png:
      setMode(o, Mode::Png);
      o.png = g.value;
      break;
    case Seed:
      setMode(o, Mode::Seed);
      // The range of --seed is not a whole one, so a seed such as 0.5 is accepted, unlike the
      // number of --record.
      o.seed = g.number;
      break;
    case Count: o.count = static_cast<long>(g.number); break;
    case Jobs: o.jobs = whole(); break;
    case Scale: o.scale = whole(); break;
    case SheetScale: o.sheetScale = whole(); break;
    case File: o.file = g.value; break;
    case Out: o.out = g.value; break;
    case Params: o.params = g.value; break;
    case Grid: o.grid = g.value; break;
    case Sheet: o.sheet = g.value; break;
    case Animate: o.animate = g.value; break;
    case Slideshow: o.slideshow = true; break;
    case Fps: o.fps = whole(); break;
    case BuildSeconds:
      o.buildSeconds = g.number;
      // The range in Table begins at 0, so zero itself has to be turned away here: 0.01 passes, 0
      // does not.
      if (o.buildSeconds <= 0) throw UsageError{"--build-seconds wants a time above 0"};
      break;
    case Hold: o.holdSeconds = g.number; break;
    case Renderer: o.renderer = whole(); break;
    case Reverse: o.reverse = true; break;
    case Quiet: o.quiet = true; break;
    // The value is plain text to the parser; splitting it and checking both sides happens in
    // setWallpaper, which throws its own UsageError.
    case Wallpaper: setWallpaper(o, g.value); break;
  }
}

// The message of a command line the parser cannot read.
std::string wording(const options::Problem& p) {
  using Kind = options::Problem::Kind;
  switch (p.kind) {
    case Kind::UnknownOption: return "unknown option " + p.name;
    case Kind::UnexpectedArgument: return "unexpected argument \"" + p.name + "\"";
    case Kind::GivenTwice: return p.name + " is given twice";
    case Kind::ValueNotTaken: return p.name + " takes no value";
    case Kind::MissingValue: return p.name + " wants a value";
    case Kind::EmptyValue: return p.name + " wants a non-empty value";
    case Kind::BadNumber: break;
  }
  // Only BadNumber gets this far, and its message needs the option's range, so the parser must
  // have set p.option for that kind. "--fps 99" gives: --fps wants a whole number from 1 to 50,
  // not "99". The bounds are printed as integers, so a fractional bound in Table would lose its
  // fraction in the message.
  const Range& r = p.option->range;
  return std::string(p.option->name) + (r.whole ? " wants a whole number from " : " wants a number from ") +
         std::to_string(static_cast<long long>(r.low)) + " to " + std::to_string(static_cast<long long>(r.high)) +
         ", not \"" + p.value + "\"";
}

// Rules between options, checked once all are read.
void checkCombination(Options& o, const std::set<std::string>& seen) {
  using Mode = Options::Mode;
  // Asks what was typed, not what Options holds, because a value equal to its default looks the
  // same as none: "--fps 25" without --animate is refused although 25 is the default.
  auto given = [&](const char* name) { return seen.count(name) != 0; };
  auto require = [](bool ok, const std::string& message) {
    if (!ok) throw UsageError{message};
  };
  const bool fromFile = o.mode == Mode::Record || o.mode == Mode::All;
  const bool single = o.mode == Mode::Record || o.mode == Mode::Line || o.mode == Mode::Png;
  // Comes first so that a line without a source gets this message, and so that the rules below can
  // take "not single" to mean --all or --seed.
  require(o.mode != Mode::None, "choose one of --record, --all, --line, --png and --seed");
  require(!given("--file") || fromFile, "--file goes with --record or --all");
  // With the next rule this makes --seed and --count a pair: neither is accepted without the
  // other.
  require(o.mode != Mode::Seed || given("--count"), "--seed wants --count");
  require(o.mode == Mode::Seed || !given("--count"), "--count goes with --seed");
  require(o.mode == Mode::Seed || !given("--params"), "--params goes with --seed");
  require(single || !given("--grid"), "--grid goes with --record, --line or --png");
  // Standard output can carry one picture, while --all and --seed write many and take --out as a
  // directory.
  require(single || o.out != "-", "--out - (standard output) takes a single picture");
  // Picture bytes and grid text would otherwise be mixed in one stream. Either may use standard
  // output if the other goes to a file.
  require(o.out != "-" || o.grid != "-", "--out - and --grid - cannot both use standard output");
  for (const char* name : {"--slideshow", "--fps", "--build-seconds", "--hold", "--renderer", "--reverse"}) {
    require(!given(name) || given("--animate"), std::string(name) + " goes with --animate");
  }
  require(!o.slideshow || !single, "--slideshow goes with --all or --seed");
  // Unlike --out and --grid, --animate has no standard output form, so a lone dash is refused
  // rather than taken as a name.
  require(o.animate != "-", "--animate wants a file or directory name");
  require(!given("--sheet-scale") || given("--sheet"), "--sheet-scale goes with --sheet");
  require(!given("--wallpaper") || given("--out"), "--wallpaper goes with --out");
  // Each of these five names something to write. --wallpaper is not among them, since it only
  // shapes the PNGs of --out.
  require(given("--out") || given("--sheet") || given("--grid") || given("--params") || given("--animate"),
          "nothing to write: give --out (or --animate, --sheet, --grid, --params)");
  if (!given("--file")) o.file = ParameterFileName;
}

}  // namespace

// The option list follows Table by itself, but the usage lines and exit statuses are written out
// here and must be changed by hand along with the code.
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
         "\n" +
         options::helpLines(Table, Language::English, 18) +
         "\n"
         "Exit status: 0 done, 1 an input that cannot be used or a file that cannot be\n"
         "written, 2 a wrong command line.\n";
}

// The span views the static array without copying it, so it stays valid for the whole run.
std::span<const options::Option> optionTable() { return Table; }

Options parseArguments(const std::vector<std::string>& args) {
  Options o;
  std::set<std::string> seen;
  // With repeats refused, each field of Options is set at most once from the command line, and
  // "--fps 10 --fps 20" is an error rather than a silent choice of the last.
  const options::Rules rules{options::Rules::Repeats::Refused, options::Rules::EmptyValues::Refused};
  try {
    options::parse(args, Table, rules, [&](const options::Given& g) {
      // Takes the name from the Table entry, not from the typed word, so -h is recorded as --help
      // and checkCombination needs to know one spelling only.
      seen.insert(g.option.name);
      take(o, g);
    });
  } catch (const options::Problem& p) {
    // Callers thus have one error type to catch, whether the parser, take or checkCombination
    // found the fault.
    throw UsageError{wording(p)};
  }
  // Must come before the combination rules: "--help" alone names no source and nothing to write,
  // and would be refused by them.
  if (o.help || o.version) return o;
  checkCombination(o, seen);
  return o;
}

int renderMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, std::ostream* terminal) {
  Options o;
  try {
    o = parseArguments(args);
  } catch (const UsageError& e) {
    // The message can quote what the user typed, so it goes through printable before it is written
    // out.
    err << "morvanel-render: " << printable(e.message) << '\n' << "Try 'morvanel-render --help'.\n";
    return status::Usage;
  }
  // Tested before the version, so a line with both --help and --version prints the help alone.
  if (o.help) {
    out << usageText();
    return status::Ok;
  }
  if (o.version) {
    out << "morvanel-render " << MORVANEL_VERSION << '\n';
    return status::Ok;
  }
  // Reached only with options that passed every check above; the status of the run becomes the
  // status of the program.
  return runOptions(o, out, err, terminal);
}

}  // namespace mv::render
