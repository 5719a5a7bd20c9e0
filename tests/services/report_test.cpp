/*
 * Checks how the end of a program body, by return or by exception, becomes an exit status and a
 * report on standard error. The tests hand runProgram a small body and Services built on a
 * WatchedPlatform, which notes the state at closing and can fail while waiting or closing. The
 * report is then read back through gtest's capture, from a MemoryFileSystem or from a pseudo
 * terminal, depending on whether text, choice of colour or real terminal output is at stake.
 */
#include "services/report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "services/files/memory_file_system.h"
#include "services/platform/headless/headless.h"

namespace mv {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// A headless platform that notes what the end path did, and can fail there.
class WatchedPlatform : public HeadlessPlatform {
 public:
  void closeDisplay() override {
    ++closeCalls;
    // The queue is read before the base class closes, so the value shows whether the sound had
    // finished by then.
    queuedAtClose = queuedMusicTicks();
    HeadlessPlatform::closeDisplay();
    // Thrown last, so the call is already counted and the base class has done its closing.
    if (throwOnClose) throw std::runtime_error("display gone");
  }
  void sleepUntil(uint64_t musicTicks, KeySink& sink) override {
    if (throwOnSleep) throw ErrorReport{err::BadArgument, 121};
    HeadlessPlatform::sleepUntil(musicTicks, sink);
  }

  int closeCalls = 0;
  // The start value is not 0, so a test that expects an empty queue cannot pass when closeDisplay
  // was never called.
  uint64_t queuedAtClose = ~0ull;
  bool throwOnClose = false;
  bool throwOnSleep = false;
};

// Place 0 means that no place is known, and the "at pgm-ctr" part is left out.
TEST(ErrorReportText, NumberAndPlace) {
  EXPECT_EQ(errorReportText({53, 202}), "Error 53 at pgm-ctr: 202");
  EXPECT_EQ(errorReportText({5, 0}), "Error 5");
  EXPECT_EQ(errorReportText({62, 208}), "Error 62 at pgm-ctr: 208");
}

TEST(RunProgram, StatusAndReportForEveryWayOfEnding) {
  struct Case {
    const char* what;
    std::function<void()> body;
    // Raised before the body runs; 0 raises nothing. A pending fault takes over the number of a
    // foreign exception: bad_alloc alone reports 7, but with Overflow pending it reports 6.
    // ProgramExit ignores it and still ends with status 0 and no report.
    int pendingFault;
    int status;
    const char* report;
  };
  // clang-format off
  const Case cases[] = {
      {"normal return", [] {}, 0, 0, ""},
      {"ESC", [] { throw ProgramExit{}; }, 0, 0, ""},
      {"ESC with a fault pending", [] { throw ProgramExit{}; }, err::DivisionByZero, 0, ""},
      {"file error", [] { throw ErrorReport{53, 202}; }, 0, 1, "Error 53 at pgm-ctr: 202\nhet bestand bestaat niet\n"},
      {"no place", [] { throw ErrorReport{6, 0}; }, 0, 1, "Error 6\nrekenkundige overloop, of een getal dat niet in 16 bits past\n"},
      {"memory", [] { throw std::bad_alloc(); }, 0, 1, "Error 7\nhet geheugen is op\n"},
      {"memory with a fault pending", [] { throw std::bad_alloc(); }, err::Overflow, 1, "Error 6\nrekenkundige overloop, of een getal dat niet in 16 bits past\n"},
      {"other exception, with its message", [] { throw std::runtime_error("no thread for the worker"); }, 0, 1,
       "Error 5\neen waarde buiten wat een dienst aanneemt\nno thread for the worker\n"},
      {"other exception with a fault pending", [] { throw std::out_of_range("vector"); }, err::Overflow, 1,
       "Error 6\nrekenkundige overloop, of een getal dat niet in 16 bits past\nvector\n"},
      {"not even an exception class", [] { throw 42; }, 0, 1, "Error 5\neen waarde buiten wat een dienst aanneemt\n"},
      {"a file name that would clear the terminal",
       [] { throw ErrorReport{53, 202, {ErrorCause::Action::OpenInput, "\x1b[2J\x1b]2;x\x07.txt", ENOENT, 0}}; }, 0, 1,
       "Error 53 at pgm-ctr: 202\n\\x1b[2J\\x1b]2;x\\x07.txt: bestand of map bestaat niet (het parameterbestand kan niet worden "
       "geopend om te lezen)\n"},
      {"an exception whose message carries a control", [] { throw std::runtime_error("bad \x9b" "2J"); }, 0, 1,
       "Error 5\neen waarde buiten wat een dienst aanneemt\nbad \\x9b2J\n"},
  };
  // clang-format on
  for (const auto& c : cases) {
    WatchedPlatform platform;
    Services svc(platform);
    platform.openDisplay();
    if (c.pendingFault != 0) svc.faults.raise(c.pendingFault);
    CaptureStderr();
    int status = runProgram(svc, c.body);
    std::string err = GetCapturedStderr();
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(err, c.report) << c.what;
    EXPECT_FALSE(platform.displayOpen()) << c.what;
    EXPECT_GE(platform.closeCalls, 1) << c.what;
  }
}

TEST(RunProgram, QueuedSoundFinishesBeforeTheDisplayCloses) {
  WatchedPlatform platform;
  Services svc(platform);
  platform.openDisplay();
  platform.queueTone({1193182 / 440, 200, 20});
  platform.queueTone({1193182 / 880, 200, 20});
  // Without sound in the queue, the check for an empty queue at closing would prove nothing.
  ASSERT_GT(platform.queuedMusicTicks(), 0u);
  CaptureStderr();
  int status = runProgram(svc, [] { throw ErrorReport{61, 209}; });
  GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(platform.queuedAtClose, 0u);
  // Each tone lasts 200 + 20 ticks, so the two need 440 ticks of virtual time.
  EXPECT_GE(platform.nowMusicTicks() - platform.startMusicTicks(), 440u);
}

TEST(RunProgram, FailuresWhileShuttingDownDoNotStopTheReport) {
  for (bool onClose : {false, true}) {
    WatchedPlatform platform;
    Services svc(platform);
    platform.openDisplay();
    // The queued tone gives the end path something to wait for, so that sleepUntil is called and
    // can throw.
    platform.queueTone({1193182 / 440, 200, 20});
    platform.throwOnClose = onClose;
    // One step fails in each round: the wait in the first, the closing in the second.
    platform.throwOnSleep = !onClose;
    CaptureStderr();
    int status = 0;
    EXPECT_NO_THROW(status = runProgram(svc, [] { throw ErrorReport{53, 202}; }));
    EXPECT_EQ(GetCapturedStderr(), "Error 53 at pgm-ctr: 202\nhet bestand bestaat niet\n") << onClose;
    EXPECT_EQ(status, 1);
    // Exactly one call: a failed wait does not skip the closing, and a failed closing is not tried
    // again.
    EXPECT_EQ(platform.closeCalls, 1) << onClose;
  }
}

// The report goes to the file system's standard error, in colour only where
// that is a terminal.
TEST(RunProgram, ColourOnlyOnATerminal) {
  for (const bool terminal : {false, true}) {
    MemoryFileSystem files;
    files.terminal = terminal;
    WatchedPlatform platform;
    Services svc(platform, files);
    EXPECT_EQ(runProgram(svc, [] { throw ErrorReport{62, 208}; }), 1);
    const std::string line = "Error 62 at pgm-ctr: 208";
    // Only the line with the number is coloured; the explanation after it stays plain in both
    // cases.
    EXPECT_EQ(files.standardError,
              (terminal ? "\x1b[37m" + line + "\x1b[0m" : line) + "\nhet bestand houdt op voordat alles gelezen is\n");
  }
}

// On a real terminal the report is light grey, and the colour is reset after it.
TEST(RunProgram, LightGreyOnATerminal) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) GTEST_SKIP() << "no pseudo terminal";
  int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  // The real standard error is kept so that it can be put back before any of the checks below
  // report.
  int savedStderr = ::dup(STDERR_FILENO);
  ::dup2(slave, STDERR_FILENO);

  WatchedPlatform platform;
  Services svc(platform);
  int status = runProgram(svc, [] { throw ErrorReport{62, 208}; });

  ::dup2(savedStderr, STDERR_FILENO);
  ::close(savedStderr);
  std::string out;
  char buf[256];
  pollfd pfd{master, POLLIN, 0};
  // Reading the master would block once the text is used up, so each read waits at most 200 ms for
  // more. The output may come in pieces, and the loop ends early when the first and last line end
  // differ, which means two have arrived.
  while (::poll(&pfd, 1, 200) > 0) {
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (out.find('\n') != out.rfind('\n')) break;  // both lines are in
  }
  ::close(slave);
  ::close(master);
  EXPECT_EQ(status, 1);
  // The terminal turns the line end into CR LF; the words keep the
  // terminal's own colour.
  EXPECT_EQ(out, "\x1b[37mError 62 at pgm-ctr: 208\x1b[0m\r\nhet bestand houdt op voordat alles gelezen is\r\n");
}

}  // namespace
}  // namespace mv
