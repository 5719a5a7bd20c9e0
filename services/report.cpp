// The program's single end path: whatever ends the program, queued sound
// finishes, the display is given back, and an error leaves one report line
// on standard error, and a line in words after it.
#include "services/report.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "services/printable.h"

namespace mv {

namespace {

// Light grey on a terminal, then back to the terminal's own colours.
constexpr const char* kLightGrey = "\x1b[37m";
constexpr const char* kColourReset = "\x1b[0m";

// Lets the sound finish and restores the display; neither may stop the end.
void shutDown(Services& services) noexcept {
  try {
    services.sound.drain();
  } catch (...) {
  }
  try {
    services.platform.closeDisplay();
  } catch (...) {
  }
}

}  // namespace

std::string errorReportText(const ErrorReport& report) {
  std::string text = "Error " + std::to_string(report.number);
  if (report.place != 0) text += " at pgm-ctr: " + std::to_string(report.place);
  return text;
}

int runProgram(Services& services, const std::function<void()>& body, Language language) {
  ErrorReport report;
  bool failed = false;
  std::string detail;  // what an unexpected exception said about itself
  try {
    body();
  } catch (const ProgramExit&) {
  } catch (const ErrorReport& r) {
    report = r;
    failed = true;
  } catch (const std::bad_alloc&) {
    // A pending numeric fault is reported in place of any later error.
    int pending = services.faults.pending();
    report = ErrorReport{pending != 0 ? pending : err::OutOfMemory, 0};
    failed = true;
  } catch (const std::exception& e) {
    int pending = services.faults.pending();
    report = ErrorReport{pending != 0 ? pending : err::BadArgument, 0};
    failed = true;
    try {
      detail = e.what();
    } catch (...) {
    }
  } catch (...) {
    int pending = services.faults.pending();
    report = ErrorReport{pending != 0 ? pending : err::BadArgument, 0};
    failed = true;
  }

  shutDown(services);
  if (!failed) return 0;

  std::string reportLine, words;
  try {
    reportLine = errorReportText(report);
    // The words may quote a file name or a record's first number: nothing
    // of them reaches a terminal (or a message box) as control characters.
    words = printable(errorWords(report, language));
    std::string line = reportLine;
    FileSystem& files = services.files;
    if (files.isTerminal(FileSystem::StandardError)) line = kLightGrey + line + kColourReset;
    line += '\n';
    line += words + '\n';
    if (!detail.empty()) line += printable(detail) + '\n';
    std::fflush(stderr);
    writeAll(files, FileSystem::StandardError, line);
  } catch (...) {
    // Not even the report line could be built; the status still tells.
  }
  if (!reportLine.empty()) {
    try {
      services.platform.errorReported(reportLine, words);
    } catch (...) {
    }
  }
  return 1;
}

}  // namespace mv
