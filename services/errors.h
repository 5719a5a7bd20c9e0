#pragma once
// Error numbers, the two ways the program ends, and the pending numeric fault.
//
// Every error of a service ends the program: the service throws ErrorReport,
// and the program's single end path (services/report.h) restores the display,
// lets queued sound finish and writes "Error N at pgm-ctr: P".
//
// Place numbers P name the routine that raised the error. Each room keeps its
// own range, so a number tells a maintainer where to look:
//   100-199 screen, text, keyboard, clock and sound    (services)
//   200-299 text files                                  (services)
//   300-399 numeric functions                           (services)
//   400-499 formatted number output                     (services)
//   500-599 pattern engine                              (engine)
//   600-699 program shell                               (shell)
//   700-799 parameter file, recall and slideshow        (paramfile)
//   800-899 classic build                               (classic)

#include <string>
#include <utility>

namespace mv {

namespace err {
inline constexpr int BadArgument = 5;
inline constexpr int Overflow = 6;
inline constexpr int OutOfMemory = 7;
inline constexpr int BadIndex = 9;
inline constexpr int DivisionByZero = 11;
inline constexpr int FileNotOpen = 52;
inline constexpr int FileNotFound = 53;
inline constexpr int BadFileMode = 54;
inline constexpr int FileAlreadyOpen = 55;
inline constexpr int DiskFull = 61;
inline constexpr int ReadPastEnd = 62;
inline constexpr int BadFileName = 64;
inline constexpr int WriteProtected = 70;
inline constexpr int DriveNotReady = 71;
inline constexpr int MediaError = 72;
inline constexpr int AccessDenied = 75;
inline constexpr int PathNotFound = 76;
}  // namespace err

// The reason, in place of an errno value, when a name leads to something
// other than a regular file (a FIFO, a device, a socket).
inline constexpr int NotARegularFile = -1;
// The reason when a line is longer than any line the file can hold.
inline constexpr int LineTooLong = -2;

// What the report's line in words can say beyond the number: what was being
// done, to which file (or display), and the system's reason.
struct ErrorCause {
  enum class Action {
    None,
    OpenScreen,  // `file` is the display tried, empty when none was named
    OpenWindow,  // `file` is the window asked for, which does not exist, and its display
    OpenAppend,
    OpenInput,
    Write,
    Read,
  };
  Action action = Action::None;
  std::string file;
  int systemError = 0;  // an errno value (or NotARegularFile, LineTooLong), 0 when the system gave none
  int line = 0;         // the file's line where reading stopped, 0 unknown
};

// Thrown to end the program with the error report; place 0 means unknown.
struct ErrorReport {
  int number = 0;
  int place = 0;
  ErrorCause cause{};
};

// Thrown to end the program normally (ESC, the window closed).
struct ProgramExit {};

// The pending numeric fault: the first fault of an expression is remembered
// and reported at the next fault check; later faults are ignored.
class FaultState {
 public:
  void raise(int number) noexcept {
    if (pending_ == 0) pending_ = number;
  }
  int pending() const noexcept { return pending_; }
  void clear() noexcept { pending_ = 0; }

  // Ends the program with the error report. A pending fault takes
  // precedence over the error that is being raised.
  [[noreturn]] void fail(int number, int place, ErrorCause cause = {}) const {
    if (pending_ != 0) throw ErrorReport{pending_, place, {}};
    throw ErrorReport{number, place, std::move(cause)};
  }

  // Ends the program when a fault is pending; otherwise does nothing.
  void faultCheck(int place) const {
    if (pending_ != 0) throw ErrorReport{pending_, place, {}};
  }

 private:
  int pending_ = 0;
};

}  // namespace mv
