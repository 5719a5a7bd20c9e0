#include "render/cli.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <thread>

#include "paramfile/record.h"
#include "render/image.h"
#include "render/runner.h"
#include "render/sources.h"
#include "services/platform/headless/headless.h"
#include "services/services.h"

namespace mv::render {

namespace {

constexpr const char* Tool = "morvanel-render";
constexpr long MaxCount = 32767;  // record numbers are 16-bit
constexpr int MaxJobs = 1024;
constexpr int MaxScale = 16;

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

Real realNumber(const std::string& option, const std::string& text) {
  char* end = nullptr;
  const Real v = std::strtold(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(v)) {
    throw UsageError{option + " wants a number, not \"" + text + "\""};
  }
  return v;
}

}  // namespace

std::string usageText() {
  return "Usage:\n"
         "  morvanel-render [--file PATH] --record N --out FILE.png\n"
         "  morvanel-render [--file PATH] --all --out DIR\n"
         "  morvanel-render --line \"RECORD LINE\" --out FILE.png\n"
         "  morvanel-render --seed S --count N --out DIR [--params FILE]\n"
         "\n"
         "Turns saved or seeded designs into 640 x 480 PNG pictures in the 16 colours.\n"
         "\n"
         "  --file PATH     parameter file to read (default MORVANEL.txt)\n"
         "  --record N      the first record numbered N\n"
         "  --all           every record, as DIR/NNNN.png by record number (a number\n"
         "                  met again gets -2, -3, ...)\n"
         "  --line TEXT     one record given as a line of the parameter file\n"
         "  --seed S        seed the generator with S as start-up does with the time of\n"
         "                  day, and draw pictures as the program does with no key pressed\n"
         "  --count N       how many pictures of --seed to write (1 to 32767)\n"
         "  --params FILE   also write the seeded pictures as a new parameter file,\n"
         "                  records 1 to N\n"
         "  --out FILE|DIR  the picture file (--record, --line) or directory (--all, --seed)\n"
         "  --grid FILE|-   with --record or --line: the cell values after the pass as\n"
         "                  text, 241 rows of 321 numbers (- writes to standard output)\n"
         "  --sheet FILE    a contact sheet of all pictures of the run, numbered\n"
         "  --scale K       enlarge every picture K times (1 to 16, for printing)\n"
         "  --jobs N        worker threads (default: one per core); the files do not\n"
         "                  depend on it\n"
         "  --help          this text\n"
         "\n"
         "Exit status: 0 done, 1 an input that cannot be used or a file that cannot be\n"
         "written, 2 a wrong command line.\n";
}

Options parseArguments(const std::vector<std::string>& args) {
  Options o;
  std::set<std::string> seen;
  bool fileGiven = false;
  for (size_t k = 0; k < args.size(); ++k) {
    std::string name = args[k];
    std::string value;
    bool inlineValue = false;
    if (name.rfind("--", 0) == 0) {
      const size_t eq = name.find('=');
      if (eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
        inlineValue = true;
      }
    }
    if (name == "-h") name = "--help";
    static const std::set<std::string> flags = {"--all", "--help"};
    static const std::set<std::string> valued = {"--file", "--record", "--out",  "--line",  "--seed", "--count",
                                                 "--params", "--grid", "--jobs", "--sheet", "--scale"};
    if (flags.count(name) == 0 && valued.count(name) == 0) {
      throw UsageError{name.rfind("-", 0) == 0 ? "unknown option " + name : "unexpected argument \"" + name + "\""};
    }
    if (!seen.insert(name).second) throw UsageError{name + " is given twice"};
    if (flags.count(name) != 0) {
      if (inlineValue) throw UsageError{name + " takes no value"};
    } else if (!inlineValue) {
      if (k + 1 >= args.size()) throw UsageError{name + " wants a value"};
      value = args[++k];
    }

    auto setMode = [&](Options::Mode m) {
      if (o.mode != Options::Mode::None) throw UsageError{"choose only one of --record, --all, --line and --seed"};
      o.mode = m;
    };
    if (name == "--help") {
      o.help = true;
    } else if (name == "--all") {
      setMode(Options::Mode::All);
    } else if (name == "--record") {
      setMode(Options::Mode::Record);
      o.record = wholeNumber(name, value, -1000000000LL, 1000000000LL);
    } else if (name == "--line") {
      setMode(Options::Mode::Line);
      o.line = value;
    } else if (name == "--seed") {
      setMode(Options::Mode::Seed);
      o.seed = realNumber(name, value);
    } else if (name == "--count") {
      o.count = static_cast<long>(wholeNumber(name, value, 1, MaxCount));
    } else if (name == "--jobs") {
      o.jobs = static_cast<int>(wholeNumber(name, value, 1, MaxJobs));
    } else if (name == "--scale") {
      o.scale = static_cast<int>(wholeNumber(name, value, 1, MaxScale));
    } else {
      if (value.empty()) throw UsageError{name + " wants a non-empty value"};
      if (name == "--file") {
        o.file = value;
        fileGiven = true;
      } else if (name == "--out") {
        o.out = value;
      } else if (name == "--params") {
        o.params = value;
      } else if (name == "--grid") {
        o.grid = value;
      } else if (name == "--sheet") {
        o.sheet = value;
      }
    }
  }
  if (o.help) return o;

  using Mode = Options::Mode;
  if (o.mode == Mode::None) throw UsageError{"choose one of --record, --all, --line and --seed"};
  const bool fromFile = o.mode == Mode::Record || o.mode == Mode::All;
  if (fileGiven && !fromFile) throw UsageError{"--file goes with --record or --all"};
  if (!fileGiven) o.file = ParameterFileName;
  if (o.mode == Mode::Seed && o.count == 0) throw UsageError{"--seed wants --count"};
  if (o.mode != Mode::Seed && seen.count("--count")) throw UsageError{"--count goes with --seed"};
  if (o.mode != Mode::Seed && !o.params.empty()) throw UsageError{"--params goes with --seed"};
  if (!o.grid.empty() && o.mode != Mode::Record && o.mode != Mode::Line) {
    throw UsageError{"--grid goes with --record or --line"};
  }
  if (o.out.empty() && o.sheet.empty() && o.grid.empty() && o.params.empty()) {
    throw UsageError{"nothing to write: give --out (or --sheet, --grid, --params)"};
  }
  return o;
}

namespace {

struct Context {
  std::ostream& out;
  std::ostream& err;
  int status = status::Ok;

  void message(const std::string& text) {
    err << Tool << ": " << text << '\n';
    if (status == status::Ok) status = status::BadInput;
  }
};

int defaultJobs() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(std::min<unsigned>(n, MaxJobs));
}

// A directory for the pictures, created when missing.
bool prepareDirectory(Context& cx, const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_directory(dir)) {
    cx.message("cannot create the directory " + dir + (ec ? ": " + ec.message() : ""));
    return false;
  }
  return true;
}

// The cells of columns 0..320 of row j on line j, rows 0..240.
bool writeGrid(Context& cx, const std::string& target, const ValueGrid& grid) {
  std::string text;
  text.reserve(static_cast<size_t>(grid.rows()) * static_cast<size_t>(grid.columns()) * 4);
  for (int row = 0; row < grid.rows(); ++row) {
    for (int column = 0; column < grid.columns(); ++column) {
      if (column > 0) text += ' ';
      text += std::to_string(grid.at(column, row));
    }
    text += '\n';
  }
  if (target == "-") {
    cx.out << text;
    cx.out.flush();
    if (!cx.out) {
      cx.message("cannot write the grid to standard output");
      return false;
    }
    return true;
  }
  std::ofstream file(target, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (!file) {
    cx.message("cannot write " + target);
    return false;
  }
  return true;
}

void writeSheet(Context& cx, const Options& o, const std::vector<RunPicture>& pictures) {
  if (o.sheet.empty()) return;
  std::vector<SheetEntry> entries;
  entries.reserve(pictures.size());
  for (const RunPicture& p : pictures) entries.push_back({&p.thumbnail, p.label});
  const Image sheet = contactSheet(entries);
  if (!writeImage(o.sheet, sheet.pixels.data(), sheet.width, sheet.height, o.scale)) {
    cx.message("cannot write " + o.sheet);
  }
}

// The pictures as the program saves them with ENTER, one after another into
// a new file: the header, the empty line, then records 1..N.
void writeParameterFile(Context& cx, const std::string& path, const std::vector<RunPicture>& pictures) {
  HeadlessPlatform platform;
  Services svc(platform);
  ParameterFile file(svc, path);
  try {
    ParameterSet scratch;
    ColourList scratchColours;
    file.prepareParameterFile(scratch, scratchColours);
    int16_t nr = 0;
    for (const RunPicture& p : pictures) {
      ++nr;
      file.appendRecord(nr, savedParameters(p.result.params), p.job.colours);
    }
  } catch (const ErrorReport& error) {
    cx.message("cannot write " + path + ": " + errorText(error.number, error.place));
  }
}

RunPlan basePlan(const Options& o) {
  RunPlan plan;
  plan.scale = o.scale;
  plan.thumbnails = !o.sheet.empty();
  plan.keepGrid = !o.grid.empty();
  plan.jobs = o.jobs > 0 ? o.jobs : defaultJobs();
  return plan;
}

RunOutcome runJobs(RunPlan plan, std::vector<PictureJob> jobs) {
  size_t next = 0;
  plan.jobs = std::max(1, std::min(plan.jobs, static_cast<int>(jobs.size())));
  plan.next = [&](PictureJob& job) {
    if (next >= jobs.size()) return false;
    job = jobs[next++];
    return true;
  };
  return runPictures(plan);
}

void reportWriteError(Context& cx, const RunOutcome& outcome) {
  if (!outcome.writeError.empty()) cx.message("cannot write " + outcome.writeError);
}

// --record and --line: one picture.
int runSingle(Context& cx, const Options& o) {
  PictureJob job;
  std::string where;  // names the record in messages
  if (o.mode == Options::Mode::Record) {
    const RecordsRead read = readRecords(o.file, Real(o.record));
    const bool found = !read.error && !read.records.empty() && Real(read.records.back().recnr) == Real(o.record);
    if (!found) {
      if (read.error && !read.opened) {
        cx.message(o.file + ": cannot be read: " + errorText(read.error->number, read.error->place));
      } else if (read.error) {
        cx.message(o.file + ": the " + ordinal(static_cast<long>(read.records.size()) + 1) +
                   " record cannot be read, and no record before it is numbered " + std::to_string(o.record) +
                   ": " + errorText(read.error->number, read.error->place));
      } else {
        cx.message(o.file + ": no record numbered " + std::to_string(o.record));
      }
      return cx.status;
    }
    job = read.records.back();
    where = o.file + ": record " + numberLabel(job.recnr) + " (" + ordinal(static_cast<long>(read.records.size())) +
            " in the file)";
  } else {
    try {
      job = recordFromLine(o.line);
    } catch (const ErrorReport& error) {
      cx.message("--line: not a record: " + errorText(error.number, error.place));
      return cx.status;
    }
    where = "--line: record " + numberLabel(job.recnr);
  }

  RunPlan plan = basePlan(o);
  plan.outFile = o.out;
  const RunOutcome outcome = runJobs(plan, {job});
  if (!outcome.failures.empty()) {
    cx.message(where + " cannot be computed: " + failureText(outcome.failures.front().result));
    return cx.status;
  }
  reportWriteError(cx, outcome);
  if (!o.grid.empty() && !outcome.pictures.empty() && outcome.pictures.front().result.grid) {
    writeGrid(cx, o.grid, *outcome.pictures.front().result.grid);
  }
  writeSheet(cx, o, outcome.pictures);
  return cx.status;
}

// --all: every record of the file.
int runAll(Context& cx, const Options& o) {
  RecordsRead read = readRecords(o.file);
  if (read.error && !read.opened) {
    cx.message(o.file + ": cannot be read: " + errorText(read.error->number, read.error->place));
    return cx.status;
  }
  if (read.records.empty() && !read.error) {
    cx.message(o.file + ": holds no records");
    return cx.status;
  }
  if (!o.out.empty() && !prepareDirectory(cx, o.out)) return cx.status;

  RunPlan plan = basePlan(o);
  plan.outDir = o.out;
  const size_t count = read.records.size();
  const RunOutcome outcome = runJobs(plan, std::move(read.records));
  for (const RunPicture& f : outcome.failures) {
    cx.message(o.file + ": record " + f.label + " (" + ordinal(f.sourceIndex) +
               " in the file) cannot be computed: " + failureText(f.result));
  }
  if (read.error) {
    cx.message(o.file + ": the " + ordinal(static_cast<long>(count) + 1) +
               " record cannot be read; the records after it are left out: " +
               errorText(read.error->number, read.error->place));
  }
  reportWriteError(cx, outcome);
  writeSheet(cx, o, outcome.pictures);
  return cx.status;
}

// --seed: the first N pictures the program would show.
int runSeed(Context& cx, const Options& o) {
  if (!o.params.empty()) {
    std::error_code ec;
    if (std::filesystem::exists(o.params, ec) &&
        !(std::filesystem::is_regular_file(o.params, ec) && std::filesystem::file_size(o.params, ec) == 0)) {
      cx.message(o.params + ": exists already; a parameter file is never overwritten");
      return cx.status;
    }
  }
  if (!o.out.empty() && !prepareDirectory(cx, o.out)) return cx.status;

  SeedDraws draws(o.seed);
  RunPlan plan = basePlan(o);
  plan.seeded = true;
  plan.wanted = o.count;
  plan.outDir = o.out;
  plan.jobs = std::max(1, std::min<int>(plan.jobs, static_cast<int>(std::min<long>(o.count, MaxJobs))));
  plan.next = [&](PictureJob& job) {
    job = draws.next();
    return true;
  };
  const RunOutcome outcome = runPictures(plan);
  reportWriteError(cx, outcome);
  if (!o.params.empty() && outcome.writeError.empty()) writeParameterFile(cx, o.params, outcome.pictures);
  writeSheet(cx, o, outcome.pictures);
  return cx.status;
}

}  // namespace

int renderMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options o;
  try {
    o = parseArguments(args);
  } catch (const UsageError& e) {
    err << Tool << ": " << e.message << '\n' << "Try '" << Tool << " --help'.\n";
    return status::Usage;
  }
  if (o.help) {
    out << usageText();
    return status::Ok;
  }
  Context cx{out, err};
  try {
    switch (o.mode) {
      case Options::Mode::Record:
      case Options::Mode::Line: return runSingle(cx, o);
      case Options::Mode::All: return runAll(cx, o);
      case Options::Mode::Seed: return runSeed(cx, o);
      case Options::Mode::None: break;
    }
  } catch (const std::bad_alloc&) {
    cx.message("out of memory");
  } catch (const std::exception& e) {
    cx.message(e.what());
  } catch (const ErrorReport& e) {
    cx.message(errorText(e.number, e.place));
  } catch (const ProgramExit&) {
    cx.message("stopped");
  }
  return cx.status == status::Ok ? status::BadInput : cx.status;
}

}  // namespace mv::render
