#include "render/runs.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "image/png_writer.h"
#include "paramfile/record.h"
#include "render/gif.h"
#include "render/image.h"
#include "render/progress.h"
#include "render/runner.h"
#include "render/slideshow.h"
#include "render/sources.h"
#include "services/platform/headless/headless.h"
#include "services/printable.h"
#include "services/report.h"
#include "services/services.h"
#include "services/staged_file.h"

namespace mv::render {

namespace {

constexpr int MaxJobs = 1024;
constexpr int NumbersBeforeColours = 13;  // nr and the twelve picture parameters
constexpr size_t KlPosition = 12;
constexpr long long MaxEnlargedPixels = 10240LL * 7680LL;  // a picture at the largest --scale
constexpr long long MemoryBudget = 2LL << 30;              // for the pictures in the making, at most

namespace fs = std::filesystem;

struct Context {
  const Options& o;
  std::ostream& out;
  std::ostream& err;
  Progress& progress;
  int status = status::Ok;

  // A line that says something without making the run fail.
  void note(const std::string& text) { err << "morvanel-render: " << printable(text) << '\n'; }

  void message(const std::string& text) {
    progress.clear();
    // File names and records come from outside: nothing of them reaches
    // the terminal as a control sequence.
    err << "morvanel-render: " << printable(text) << '\n';
    if (status == status::Ok) status = status::BadInput;
  }
};

int defaultJobs() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(std::min<unsigned>(n, MaxJobs));
}

bool isDirectory(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// A directory for the pictures, created when missing.
bool prepareDirectory(Context& cx, const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!isDirectory(dir)) {
    cx.message("cannot create the directory " + dir + (ec ? ": " + ec.message() : ""));
    return false;
  }
  return true;
}

// A file of one picture: not a directory; its folder is made when missing
// and so asked.
enum class MissingFolder { Made, Left };
bool prepareFile(Context& cx, const char* option, const std::string& path, MissingFolder missing) {
  if (path.empty() || path == "-") return true;
  if (isDirectory(path)) {
    cx.message(std::string(option) + " " + path + " is a directory; give the name of a file in it");
    return false;
  }
  const fs::path folder = fs::path(path).parent_path();
  return missing == MissingFolder::Left || folder.empty() || prepareDirectory(cx, folder.string());
}

// The cells of columns 0..320 of row j on line j, rows 0..240.
void writeGrid(Context& cx, const std::string& target, const ValueGrid& grid) {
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
    if (!cx.out) cx.message("cannot write the grid to standard output");
    return;
  }
  int error = 0;
  if (!writeFileWhole(target, text, Placing::Replace, error))
    cx.message("cannot write " + target + ": " + std::strerror(error));
}

// Whether a sheet of `count` pictures keeps within the size of the largest
// picture the tool writes, said before any picture is computed; its memory
// stays bounded with it.
bool sheetFits(Context& cx, long count) {
  if (cx.o.sheet.empty()) return true;
  using namespace sheet;
  const long long k = cx.o.sheetScale;
  const long long columns = std::clamp<long long>(count, 1, Columns);
  const long long rows = std::max<long long>(1, (count + columns - 1) / columns);
  const long long width = (Margin + columns * CellWidth) * k, height = (Margin + rows * CellHeight) * k;
  if (width * height <= MaxEnlargedPixels) return true;
  const long long fullWidth = (Margin + static_cast<long long>(Columns) * CellWidth) * k;
  const long long mostRows = (MaxEnlargedPixels / fullWidth / k - Margin) / CellHeight;
  std::string most;
  if (mostRows >= 1) most = "; it holds at most " + std::to_string(mostRows * Columns) + " pictures";
  cx.message("cannot write " + cx.o.sheet + ": with " + std::to_string(count) + " pictures at --sheet-scale " +
             std::to_string(k) + " the sheet would be " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels, more than 10240 x 7680" + most);
  return false;
}

void writeSheet(Context& cx, const std::vector<RunPicture>& pictures) {
  if (cx.o.sheet.empty()) return;
  std::vector<SheetEntry> entries;
  entries.reserve(pictures.size());
  for (const RunPicture& p : pictures) entries.push_back({&p.thumbnail, p.label});
  const Image sheet = contactSheet(entries);
  const int k = cx.o.sheetScale;
  const long long width = static_cast<long long>(sheet.width) * k, height = static_cast<long long>(sheet.height) * k;
  if (k > 1 && width * height > MaxEnlargedPixels) {
    cx.message("cannot write " + cx.o.sheet + ": at --sheet-scale " + std::to_string(k) + " the sheet would be " +
               std::to_string(width) + " x " + std::to_string(height) +
               " pixels; a smaller --sheet-scale keeps it within " + "10240 x 7680");
    return;
  }
  int error = 0;
  if (!writeImage(cx.o.sheet, sheet.pixels.data(), sheet.width, sheet.height, k, {}, &error)) {
    cx.message("cannot write " + cx.o.sheet + ": " + std::strerror(error));
  }
}

// The pictures as the program saves them with ENTER, one after another into
// a new file: the header, the empty line, then records 1..N. The lines are
// gathered and written in one go, with one sync at the end, instead of one
// opening, write and sync per record. The file is written under a
// temporary name and given its own only when complete, and never in place
// of a file that appeared meanwhile (an empty one aside).
void writeParameterFile(Context& cx, const std::string& path, const std::vector<RunPicture>& pictures) {
  StagedFile staged;
  if (!staged.open(path)) {
    cx.message("cannot write " + path + ": " + staged.problem());
    return;
  }
  if (staged.temporaryPath().empty()) {
    cx.message(path + ": is not a regular file; a parameter file is written only as a file of its own");
    return;
  }
  HeadlessPlatform platform;
  Services svc(platform);
  TextFile& file = svc.file;
  try {
    file.openAppend(staged.temporaryPath());
    if (file.fileLength() == 0) {
      file.writeFileText(mv::pictures::FileHeader);
      file.endFileLine();
      file.endFileLine();
    }
    int16_t nr = 0;
    for (const RunPicture& p : pictures) {
      ++nr;
      file.writeFileText(formatRecord(svc.format, nr, savedParameters(p.result.params), p.job.colours));
      file.endFileLine();
    }
    file.closeFile();
  } catch (const ErrorReport& error) {
    cx.message("cannot write " + path + ": " + errorText(error.number, error.place));
    return;
  }
  if (staged.commit(Placing::NoReplace)) return;
  if (staged.error() == EEXIST) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) == 0 && !ec && staged.commit(Placing::Replace)) return;
    if (staged.error() == EEXIST) {
      cx.message(path + ": appeared while the pictures were computed; a parameter file is never overwritten");
      return;
    }
  }
  cx.message("cannot write " + path + ": " + staged.problem());
}

// The memory the pictures in the making keep within: at most half of the
// machine's.
long long memoryBudget() {
  long long budget = MemoryBudget;
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGE_SIZE)
  const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && pageSize > 0) budget = std::min(budget, static_cast<long long>(pages) * pageSize / 2);
#endif
  return budget;
}

// One GIF of all the pictures in turn, each built up over the one before,
// as the slideshow shows them. The pictures are computed and encoded on the
// run's workers, two a worker ahead of the one written at most (fewer
// when large frames would not fit the memory budget); only the writing
// follows their order.
void writeSlideshow(Context& cx, const std::vector<RunPicture>& pictures, const FrameTiming& timing, int scale,
                    int jobs) {
  if (pictures.empty()) return;
  GifAnimation gif(scale);
  std::vector<PictureJob> shown;
  shown.reserve(pictures.size());
  for (const RunPicture& p : pictures) shown.push_back(p.job);
  SlideshowPlan plan;
  plan.threads = jobs;
  const long long perPicture =
      memoryPerJob(static_cast<long long>(ScreenWidth) * scale, static_cast<long long>(ScreenHeight) * scale);
  plan.window = static_cast<size_t>(std::clamp<long long>(memoryBudget() / perPicture, 1, 2LL * std::max(1, jobs)));
  plan.timing = timing;
  plan.scale = scale;
  plan.progress = [&cx](long written) { cx.progress.advance(written); };
  cx.progress.begin("pictures of the slideshow", static_cast<long>(pictures.size()));
  const bool ok = gif.open(cx.o.animate) && addSlideshow(gif, shown, plan) && gif.close();
  cx.progress.clear();
  if (!ok) cx.message("cannot write " + cx.o.animate + (gif.problem().empty() ? "" : ": " + gif.problem()));
}

// The renderer and direction the command line asks for.
PictureJob withOverrides(const Options& o, PictureJob job) {
  if (o.renderer != 0) job.draw.rend = static_cast<float>(o.renderer);
  if (o.reverse) job.draw.dir = -1;
  return job;
}

RunPlan basePlan(const Options& o) {
  RunPlan plan;
  plan.scale = std::max(1, o.scale);
  plan.thumbnails = !o.sheet.empty();
  plan.keepGrid = !o.grid.empty();
  plan.jobs = o.jobs > 0 ? o.jobs : defaultJobs();
  plan.timing = {o.fps, static_cast<double>(o.buildSeconds), static_cast<double>(o.holdSeconds)};
  plan.wallpaperWidth = o.wallpaperWidth;
  plan.wallpaperHeight = o.wallpaperHeight;
  plan.wallpaperScale = o.scale;
  return plan;
}

// The workers of a run keep their pictures in the making within a memory
// budget: the largest wallpaper takes over 100 MB a worker, so many
// workers on big pictures take fewer at a time. The files are the same
// for any number of workers; a --jobs given is told when it is cut.
void boundJobs(Context& cx, RunPlan& plan) {
  const bool pictures = !plan.outDir.empty() || !plan.outFile.empty();
  long long width = 0, height = 0;
  if (pictures && plan.wallpaperWidth > 0) {
    width = plan.wallpaperWidth;
    height = plan.wallpaperHeight;
  } else if (pictures || !plan.gifDir.empty() || !plan.gifFile.empty()) {
    width = static_cast<long long>(ScreenWidth) * plan.scale;
    height = static_cast<long long>(ScreenHeight) * plan.scale;
  }
  const long long budget = memoryBudget();
  const int most = jobsWithinMemory(width, height, budget);
  const long long perJob = memoryPerJob(width, height);
  if (plan.jobs <= most) return;
  if (cx.o.jobs > 0) {
    cx.note("--jobs " + std::to_string(plan.jobs) + " runs " + std::to_string(most) + " at a time: each " +
            std::to_string(width) + " x " + std::to_string(height) + " picture takes about " +
            std::to_string(perJob >> 20) + " MB while it is made, and the pictures in the making keep within " +
            std::to_string(budget >> 20) + " MB");
  }
  plan.jobs = most;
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

// The pictures of the pool are counted, and go on the progress line, as they
// are finished.
void showProgress(Context& cx, RunPlan& plan, long total) {
  cx.progress.begin("pictures", total);
  plan.progress = [&cx](long done) { cx.progress.advance(done); };
}

std::string counted(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string asFolder(const std::string& dir) { return dir.back() == '/' ? dir : dir + "/"; }

// What a run of --all or --seed wrote: "3000 pictures in big/", and so on.
std::string writtenText(const Options& o, const RunOutcome& outcome) {
  const size_t n = outcome.pictures.size();
  std::vector<std::string> parts;
  if (!o.out.empty()) parts.push_back(counted(n, "picture", "pictures") + " in " + asFolder(o.out));
  if (!o.animate.empty() && !o.slideshow)
    parts.push_back(counted(n, "build-up", "build-ups") + " in " + asFolder(o.animate));
  if (!o.animate.empty() && o.slideshow)
    parts.push_back("a slideshow of " + counted(n, "picture", "pictures") + " in " + o.animate);
  if (!o.sheet.empty()) parts.push_back("a contact sheet of " + counted(n, "picture", "pictures") + " in " + o.sheet);
  if (!o.params.empty()) parts.push_back(counted(n, "record", "records") + " in " + o.params);
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

void reportWriteError(Context& cx, const RunOutcome& outcome) {
  if (outcome.writeError.empty()) return;
  cx.message("cannot write " + outcome.writeError + (outcome.writeProblem.empty() ? "" : ": " + outcome.writeProblem));
}

// Where the pictures of --all and --seed go: directories, or the one GIF
// of a slideshow.
bool prepareTargets(Context& cx, RunPlan& plan) {
  const Options& o = cx.o;
  if (!o.out.empty()) {
    if (!prepareDirectory(cx, o.out)) return false;
    plan.outDir = o.out;
  }
  if (o.animate.empty()) return true;
  if (o.slideshow) return prepareFile(cx, "--animate", o.animate, MissingFolder::Made);
  if (!prepareDirectory(cx, o.animate)) return false;
  plan.gifDir = o.animate;
  return true;
}

// An error with the detail that says more than its number, when there is one.
std::string detailedErrorText(const std::string& detail, const ErrorReport& error) {
  if (detail.empty()) return errorText(error.number, error.place);
  return detail + " (" + errorReportText(error) + ")";
}

}  // namespace

std::string readErrorText(const std::string& path, size_t recordsBefore, const ErrorReport& error) {
  std::string detail;
  if (error.number == err::ReadPastEnd) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    while (!lines.empty() && lines.back().find_first_not_of(" \t,") == std::string::npos) lines.pop_back();
    if (lines.size() == recordsBefore + 3) detail = shortRecordText(lines.back());
  }
  return detailedErrorText(detail, error);
}

namespace {

// Why a parameter file could not be opened, the reason first when the
// name leads to no regular file (a FIFO, a device).
std::string openErrorText(const ErrorReport& error) {
  if (error.cause.systemError == NotARegularFile) return "not a regular file (" + errorReportText(error) + ")";
  return errorText(error.number, error.place);
}

// A record's number in messages: as the record writes it ("1e4932",
// "nan", "012"), or as read when it came from elsewhere.
std::string writtenLabel(const PictureJob& job) { return job.written.empty() ? numberLabel(job.recnr) : job.written; }

struct SingleSource {
  PictureJob job;
  std::string where;  // names the record in messages
  bool ok = false;
};

SingleSource recordOfFile(Context& cx) {
  const Options& o = cx.o;
  SingleSource s;
  const RecordsRead read = readRecords(o.file, Real(o.record));
  const bool found = !read.error && !read.records.empty() && Real(read.records.back().recnr) == Real(o.record);
  if (!found) {
    if (read.error && !read.opened) {
      cx.message(o.file + ": cannot be read: " + openErrorText(*read.error));
    } else if (read.error) {
      cx.message(o.file + ": the " + ordinal(static_cast<long>(read.records.size()) + 1) +
                 " record cannot be read, and no record before it is numbered " + std::to_string(o.record) + ": " +
                 readErrorText(o.file, read.records.size(), *read.error));
    } else {
      cx.message(o.file + ": no record numbered " + std::to_string(o.record));
    }
    return s;
  }
  s.job = read.records.back();
  s.where = o.file + ": record " + writtenLabel(s.job) + " (" + ordinal(static_cast<long>(read.records.size())) +
            " in the file)";
  s.ok = true;
  return s;
}

SingleSource recordOfLine(Context& cx, const std::string& line, const std::string& name) {
  SingleSource s;
  try {
    s.job = recordFromLine(line);
  } catch (const ErrorReport& error) {
    cx.message(name + ": not a record: " + notARecordText(line, error));
    return s;
  }
  s.where = name + ": record " + writtenLabel(s.job);
  s.ok = true;
  return s;
}

SingleSource recordOfPng(Context& cx) {
  const std::string& path = cx.o.png;
  if (isDirectory(path)) {
    cx.message(path + ": is a directory, not a PNG file");
    return {};
  }
  const PngRecord got = readPngRecord(path);
  if (!got.readable) {
    cx.message(path + ": cannot be read: " + got.problem);
    return {};
  }
  if (!got.record) {
    cx.message(path + ": carries no record line (no \"" + std::string(PngRecordKeyword) +
               "\" text chunk); only pictures this system writes have one");
    return {};
  }
  return recordOfLine(cx, *got.record, path);
}

// --record, --line and --png: one picture.
int runSingle(Context& cx) {
  const Options& o = cx.o;
  if (o.mode == Options::Mode::Record && isDirectory(o.file)) {
    cx.message(o.file + ": is a directory, not a parameter file");
    return cx.status;
  }
  const SingleSource source = o.mode == Options::Mode::Record ? recordOfFile(cx)
                              : o.mode == Options::Mode::Png  ? recordOfPng(cx)
                                                              : recordOfLine(cx, o.line, "--line");
  if (!source.ok) return cx.status;
  if (!prepareFile(cx, "--out", o.out, MissingFolder::Made) ||
      !prepareFile(cx, "--animate", o.animate, MissingFolder::Made) ||
      !prepareFile(cx, "--sheet", o.sheet, MissingFolder::Left) ||
      !prepareFile(cx, "--grid", o.grid, MissingFolder::Left)) {
    return cx.status;
  }

  RunPlan plan = basePlan(o);
  plan.outFile = o.out;
  plan.gifFile = o.animate;
  const RunOutcome outcome = runJobs(plan, {withOverrides(o, source.job)});
  if (!outcome.failures.empty()) {
    cx.message(source.where + " cannot be computed: " + failureText(outcome.failures.front().result));
    return cx.status;
  }
  reportWriteError(cx, outcome);
  if (outcome.pictures.empty()) return cx.status;
  const RunPicture& picture = outcome.pictures.front();
  if (o.out == "-" && !picture.png.empty()) {
    cx.out.write(reinterpret_cast<const char*>(picture.png.data()), static_cast<std::streamsize>(picture.png.size()));
    cx.out.flush();
    if (!cx.out) cx.message("cannot write the picture to standard output");
  }
  if (!o.grid.empty() && picture.result.grid) writeGrid(cx, o.grid, *picture.result.grid);
  writeSheet(cx, outcome.pictures);
  return cx.status;
}

// --all: every record of the file.
int runAll(Context& cx) {
  const Options& o = cx.o;
  if (isDirectory(o.file)) {
    cx.message(o.file + ": is a directory, not a parameter file");
    return cx.status;
  }
  RecordsRead read = readRecords(o.file);
  if (read.error && !read.opened) {
    cx.message(o.file + ": cannot be read: " + openErrorText(*read.error));
    return cx.status;
  }
  if (read.records.empty() && !read.error) {
    cx.message(o.file + ": holds no records");
    return cx.status;
  }
  RunPlan plan = basePlan(o);
  if (!sheetFits(cx, static_cast<long>(read.records.size())) || !prepareTargets(cx, plan)) return cx.status;
  boundJobs(cx, plan);

  const size_t count = read.records.size();
  for (PictureJob& job : read.records) job = withOverrides(o, job);
  showProgress(cx, plan, static_cast<long>(count));
  const RunOutcome outcome = runJobs(plan, std::move(read.records));
  cx.progress.clear();
  for (const RunPicture& f : outcome.failures) {
    cx.message(o.file + ": record " + writtenLabel(f.job) + " (" + ordinal(f.sourceIndex) +
               " in the file) cannot be computed: " + failureText(f.result));
  }
  if (read.error) {
    cx.message(
        o.file + ": the " + ordinal(static_cast<long>(count) + 1) +
        " record cannot be read; the records after it are left out: " + readErrorText(o.file, count, *read.error));
  }
  reportWriteError(cx, outcome);
  if (o.slideshow && outcome.writeError.empty())
    writeSlideshow(cx, outcome.pictures, plan.timing, plan.scale, plan.jobs);
  writeSheet(cx, outcome.pictures);
  if (outcome.writeError.empty() && !outcome.pictures.empty()) cx.progress.finish(writtenText(o, outcome));
  return cx.status;
}

// --seed: the first N pictures the program would show.
int runSeed(Context& cx) {
  const Options& o = cx.o;
  if (!o.params.empty()) {
    std::error_code ec;
    if (fs::exists(o.params, ec) && !(fs::is_regular_file(o.params, ec) && fs::file_size(o.params, ec) == 0)) {
      cx.message(o.params + ": exists already; a parameter file is never overwritten");
      return cx.status;
    }
  }
  RunPlan plan = basePlan(o);
  if (!sheetFits(cx, o.count) || !prepareTargets(cx, plan)) return cx.status;

  SeedDraws draws(o.seed);
  plan.seeded = true;
  plan.wanted = o.count;
  plan.jobs = std::max(1, std::min<int>(plan.jobs, static_cast<int>(std::min<long>(o.count, MaxJobs))));
  boundJobs(cx, plan);
  plan.next = [&](PictureJob& job) {
    job = withOverrides(o, draws.next());
    return true;
  };
  showProgress(cx, plan, o.count);
  const RunOutcome outcome = runPictures(plan);
  cx.progress.clear();
  reportWriteError(cx, outcome);
  if (!o.params.empty() && outcome.writeError.empty()) writeParameterFile(cx, o.params, outcome.pictures);
  if (o.slideshow && outcome.writeError.empty())
    writeSlideshow(cx, outcome.pictures, plan.timing, plan.scale, plan.jobs);
  writeSheet(cx, outcome.pictures);
  if (cx.status == status::Ok) cx.progress.finish(writtenText(o, outcome));
  return cx.status;
}

}  // namespace

long long memoryPerJob(long long width, long long height) {
  // The image, its PNG rows packed two pixels a byte, and what a worker
  // holds whatever it makes (screen, grid, the painting order).
  return width * height * 3 / 2 + (8LL << 20);
}

int jobsWithinMemory(long long width, long long height, long long budget) {
  return static_cast<int>(std::clamp<long long>(budget / memoryPerJob(width, height), 1, MaxJobs));
}

std::string shortRecordText(std::string_view line) {
  std::vector<std::string> numbers;
  size_t at = 0;
  while (at < line.size()) {
    const size_t start = line.find_first_not_of(" \t,", at);
    if (start == std::string_view::npos) break;
    const size_t end = std::min(line.find_first_of(" \t,", start), line.size());
    numbers.emplace_back(line.substr(start, end - start));
    at = end;
  }
  const auto count = static_cast<long>(numbers.size());
  if (count == 0) return "it holds no numbers";
  const std::string record = "record " + numbers[0];
  if (count < NumbersBeforeColours) {
    return record + " ends after " + std::to_string(count) + " of the " + std::to_string(NumbersBeforeColours) +
           " numbers before its colour entries";
  }
  char* end = nullptr;
  const long kl = std::strtol(numbers[KlPosition].c_str(), &end, 10);
  if (*end != '\0' || kl < 0) return "";
  const long has = count - NumbersBeforeColours;
  if (has >= kl + 1) return "";
  return record + " has " + std::to_string(has) + " of the " + std::to_string(kl + 1) + " colour entries its kl of " +
         std::to_string(kl) + " needs (kl + 1)";
}

std::string notARecordText(std::string_view line, const ErrorReport& error) {
  return detailedErrorText(error.number == err::ReadPastEnd ? shortRecordText(line) : "", error);
}

namespace {

// While a run goes on, SIGINT or SIGTERM (which end the process, see
// removeStagedFilesOnInterrupt) first say how far it got.
class HowFarOnInterrupt {
 public:
  explicit HowFarOnInterrupt(Progress& progress) {
    setInterruptNote([&progress](int signal) {
      return progress.stoppedText(std::string("morvanel-render: stopped by ") +
                                  (signal == SIGINT ? "SIGINT" : "SIGTERM") + " after ");
    });
  }
  ~HowFarOnInterrupt() { setInterruptNote({}); }
  HowFarOnInterrupt(const HowFarOnInterrupt&) = delete;
  HowFarOnInterrupt& operator=(const HowFarOnInterrupt&) = delete;
};

}  // namespace

int runOptions(const Options& o, std::ostream& out, std::ostream& err, std::ostream* terminal) {
  Progress progress(o.quiet ? nullptr : terminal);
  std::optional<HowFarOnInterrupt> howFar;
  if (!o.quiet) howFar.emplace(progress);
  Context cx{o, out, err, progress};
  try {
    switch (o.mode) {
      case Options::Mode::Record:
      case Options::Mode::Line:
      case Options::Mode::Png: return runSingle(cx);
      case Options::Mode::All: return runAll(cx);
      case Options::Mode::Seed: return runSeed(cx);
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
