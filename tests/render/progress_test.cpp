// The progress line of long runs: its text, how often it is written, and
// the built tool on a pseudo-terminal (the line rewritten in place, cleared,
// the last line) against a pipe and --quiet (nothing of it).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>

#include "render/progress.h"
#include "tests/render/support.h"

namespace mv::render::test {
namespace {

// What follows the count depends on the run: nothing at the start or too early, then the rate and
// the time left, and at the end the rate alone. Rates below 10 carry one decimal: 3 pictures in 2
// s are 1.5 per second, and the 37 still to come take 24.7 s.
TEST(Progress, LineText) {
  struct Case {
    long done, total;
    double seconds;
    const char* text;
  };
  const Case cases[] = {
      {0, 3000, 0, "0 of 3000 pictures"},
      // Too early for a rate worth showing.
      {12, 3000, 0.2, "12 of 3000 pictures"},
      {1200, 3000, 2, "1200 of 3000 pictures, 600 per second, 3.0 s left"},
      {3, 40, 2, "3 of 40 pictures, 1.5 per second, 24.7 s left"},
      {1, 32767, 1, "1 of 32767 pictures, 1.0 per second, 9 h 06 min left"},
      {100, 400, 10, "100 of 400 pictures, 10 per second, 30.0 s left"},
      {100, 1300, 10, "100 of 1300 pictures, 10 per second, 2 min 00 s left"},
      {3000, 3000, 5, "3000 of 3000 pictures, 600 per second"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Progress::lineText("pictures", c.done, c.total, c.seconds), c.text) << c.done << " of " << c.total;
  }
}

// A time that would round up to 60.0 s moves on to the next unit: 59.97 gives 1 min 00 s, while
// 59.9 stays in seconds. From one hour on the seconds are dropped, so 3780 s is 1 h 03 min.
TEST(Progress, DurationText) {
  const std::pair<double, const char*> cases[] = {
      {0, "0.0 s"},        {5.14, "5.1 s"},         {59.9, "59.9 s"},     {59.97, "1 min 00 s"},
      {125, "2 min 05 s"}, {3599.4, "59 min 59 s"}, {3600, "1 h 00 min"}, {3780, "1 h 03 min"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(Progress::durationText(seconds), text) << seconds;
}

TEST(Progress, RewritesInPlaceAtMostTenTimesASecondAndAlwaysAtTheEnd) {
  std::ostringstream terminal;
  double now = 100;
  // The clock reads now by reference, so the test moves time by hand and needs no sleeping.
  Progress progress(&terminal, [&] { return now; });
  progress.begin("pictures", 4);
  now += 0.05;
  progress.advance(1);  // too soon after the last
  // This brings the clock to 0.15 s after the line with 0 was written, past the tenth of a second
  // that must lie between two writes.
  now += 0.1;
  progress.advance(2);
  now += 0.01;
  progress.advance(4);  // the last: always
  progress.finish("4 pictures in out/");
  // No line for 1 appears, and no rate either, since the whole run lasts 0.16 s; the closing line
  // rounds that to 0.2 s.
  EXPECT_EQ(terminal.str(),
            "\r0 of 4 pictures\033[K"
            "\r2 of 4 pictures\033[K"
            "\r4 of 4 pictures\033[K"
            "\r\033[K4 pictures in out/ in 0.2 s\n");
}

TEST(Progress, WithoutATerminalNothingIsWrittenButThePicturesAreCounted) {
  Progress progress(nullptr);
  // Before begin there is no count or total to report, so the text is empty.
  EXPECT_EQ(progress.stoppedText("stopped after "), "");
  progress.begin("pictures", 3);
  progress.advance(2);
  EXPECT_EQ(progress.stoppedText("stopped after "), "stopped after 2 of 3 pictures\n");
  progress.advance(3);
  progress.finish("3 pictures in out/");
  EXPECT_FALSE(progress.shown());
  EXPECT_EQ(progress.done(), 3);
}

TEST(Progress, StoppedOnATerminalTheLineIsClearedFirst) {
  std::ostringstream terminal;
  // With the clock standing still, advance(4) comes too soon to be written. The 4 in the text
  // below is therefore the count kept inside, not what the line last showed.
  Progress progress(&terminal, [] { return 0.0; });
  progress.begin("pictures of the slideshow", 10);
  progress.advance(4);
  EXPECT_EQ(progress.stoppedText("stopped after "), "\r\033[Kstopped after 4 of 10 pictures of the slideshow\n");
}

// The built tool with standard error (and output) on a pseudo-terminal or
// on a pipe: everything it wrote there, and its exit status.
struct TerminalRun {
  // Stays -1 if the tool could not be started or was ended by a signal, so it never equals an exit
  // status.
  int status = -1;
  std::string written;
};

// Blocks until the other side is closed, so the descriptor must be in blocking mode: a
// non-blocking one with nothing to read would look like the end.
std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // End of file on a pipe; EIO on the terminal once the tool has closed it.
      return text;
    }
  }
}

// Where the tool's standard output and error go.
enum class Output { Pipe, Terminal };

// `interruptWhen`, if given, is asked with what was written so far after
// each read (and after each 10 ms without output); once it says yes, the
// tool gets SIGINT.
TerminalRun runOnTerminal(const std::vector<std::string>& args, Output output,
                          const std::function<bool(const std::string&)>& interruptWhen = {}) {
  std::vector<std::string> argv0 = {MORVANEL_RENDER_BINARY};
  argv0.insert(argv0.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of argv0, which must not be changed or go away before
  // execv has used them.
  for (std::string& a : argv0) argv.push_back(a.data());
  argv.push_back(nullptr);

  int reader = -1;
  pid_t child = -1;
  if (output == Output::Terminal) {
    // The child gets the terminal as its standard input, output and error; the parent reads all of
    // it through reader.
    child = forkpty(&reader, nullptr, nullptr, nullptr);
  } else {
    int fds[2];
    if (pipe(fds) != 0) return {};
    child = fork();
    if (child == 0) {
      dup2(fds[1], STDOUT_FILENO);
      dup2(fds[1], STDERR_FILENO);
      close(fds[0]);
      close(fds[1]);
    } else {
      // The parent must give up its own writing end, or readAll would never see the end of the
      // pipe after the tool exits.
      close(fds[1]);
      reader = fds[0];
    }
  }
  if (child < 0) return {};
  if (child == 0) {
    // A signal that is ignored stays ignored across execv, and the tool would then start with
    // SIGINT switched off.
    signal(SIGINT, SIG_DFL);  // whatever the test runner set
    execv(argv[0], argv.data());
    // Reached only if execv failed. _exit leaves without running the exit handlers and stream
    // flushes copied from the test process.
    _exit(127);
  }
  TerminalRun run;
  if (interruptWhen) {
    // An upper limit on the wait: after two minutes SIGINT is sent even if the condition never
    // came true.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // Non-blocking, so that a silent tool cannot hold up the loop: poll waits at most 10 ms, the
    // read returns at once, and interruptWhen is asked again.
    fcntl(reader, F_SETFL, fcntl(reader, F_GETFL) | O_NONBLOCK);
    char buffer[4096];
    while (!interruptWhen(run.written) && std::chrono::steady_clock::now() < giveUp) {
      pollfd ready{reader, POLLIN, 0};
      poll(&ready, 1, 10);
      const ssize_t n = ::read(reader, buffer, sizeof buffer);
      if (n > 0) run.written.append(buffer, static_cast<size_t>(n));
    }
    // The child has not been waited for yet, so its process number is still its own even if it has
    // already ended.
    kill(child, SIGINT);
    // Back to blocking, as readAll needs it to collect what the tool writes while it stops.
    fcntl(reader, F_SETFL, fcntl(reader, F_GETFL) & ~O_NONBLOCK);
  }
  // Read to the end before waiting: a tool with more output than the pipe holds would block in its
  // write, and waitpid would never return.
  run.written += readAll(reader);
  close(reader);
  int status = 0;
  waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(ProgressTool, OnATerminalTheLineIsRewrittenClearedAndALastLineSaysWhatWasWritten) {
  ScratchDir dir;
  const std::string out = dir.file("big");
  const TerminalRun run =
      runOnTerminal({"--seed", "9", "--count", "40", "--out", out, "--jobs", "2"}, Output::Terminal);
  ASSERT_EQ(run.status, 0) << run.written;
  const std::string& w = run.written;
  // rfind with position 0 matches only at the very start, so nothing may come before the first
  // progress line.
  EXPECT_EQ(w.rfind("\r0 of 40 pictures\033[K", 0), 0u) << w;
  EXPECT_NE(w.find("\r40 of 40 pictures"), std::string::npos) << w;
  // The terminal turns each line end into CR LF.
  const std::regex last("\r\033\\[K40 pictures in " + out + "/ in [0-9]+\\.[0-9] s\r\n$");
  EXPECT_TRUE(std::regex_search(w, last)) << w;
  // Nothing but the progress line and the last line.
  EXPECT_EQ(std::count(w.begin(), w.end(), '\n'), 1) << w;
}

TEST(ProgressTool, MessagesStandOnLinesOfTheirOwn) {
  ScratchDir dir;
  const std::string file = dir.file("MORVANEL.txt");
  // The second record has kl 0: no picture.
  writeBytes(file, parameterFile(
                       {" 12   2  57   8  41 .31234 .06789 47.2500 0.26180     7     1   0   5     3 14  7  0  9 11 ",
                        "  5   1   0   0   0 .50000 .50000 50.0000 0.20000     1     0   0   0     0 "}));
  const TerminalRun run = runOnTerminal({"--file", file, "--all", "--out", dir.file("png")}, Output::Terminal);
  // One record failed, so the status is 1, although the other picture is written and reported
  // below.
  EXPECT_EQ(run.status, 1) << run.written;
  const std::string message = "\r\033[Kmorvanel-render: " + file + ": record 5 (2nd in the file) cannot be computed";
  EXPECT_NE(run.written.find(message), std::string::npos) << run.written;
  // The pattern wants the last line directly after a line end, so the message before it is
  // complete and no progress text stands between them.
  const std::regex last("\r\n1 picture in " + dir.file("png") + "/ in [0-9]+\\.[0-9] s\r\n$");
  EXPECT_TRUE(std::regex_search(run.written, last)) << run.written;
}

TEST(ProgressTool, StoppedBySigintItSaysHowFarItGot) {
  for (const Output output : {Output::Terminal, Output::Pipe}) {
    const bool onTerminal = output == Output::Terminal;
    SCOPED_TRACE(onTerminal ? "on a terminal" : "on a pipe");
    ScratchDir dir;
    const std::string out = dir.file(onTerminal ? "terminal" : "pipe");
    // Once a picture is done: on the progress line, or as a file in place.
    const std::regex onePicture("\r[1-9][0-9]* of 32767 pictures");
    const auto pictureDone = [&](const std::string& written) {
      if (onTerminal) return std::regex_search(written, onePicture);
      // The directory may not exist yet when this is first asked. With an error code the iterator
      // is then simply at its end instead of throwing.
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(out, ec)) {
        // Names starting with a dot do not count as pictures in place.
        if (entry.path().filename().string()[0] != '.') return true;
      }
      return false;
    };
    // So many pictures on one job leave the run far from its end when the signal arrives.
    const TerminalRun run =
        runOnTerminal({"--seed", "1", "--count", "32767", "--out", out, "--jobs", "1"}, output, pictureDone);
    // 130 is 128 plus 2, the number of SIGINT. The tool has to exit with it itself, since death by
    // the signal would give -1 here.
    EXPECT_EQ(run.status, 130) << run.written;
    const std::string end = onTerminal ? "\r\n$" : "\n$";
    // On a terminal the progress line is cleared before the message; on a pipe there is none, so
    // the message opens the output.
    const std::regex said(std::string(onTerminal ? "\r\033\\[K" : "^") +
                          "morvanel-render: stopped by SIGINT after [1-9][0-9]* of 32767 pictures" + end);
    EXPECT_TRUE(std::regex_search(run.written, said)) << run.written;
  }
}

TEST(ProgressTool, NothingOfItOnAPipeOrWithQuiet) {
  ScratchDir dir;
  struct Case {
    const char* what;
    std::vector<std::string> extra;
    Output output;
  };
  const Case cases[] = {
      {"a pipe", {}, Output::Pipe},
      {"--quiet on a terminal", {"--quiet"}, Output::Terminal},
      {"--quiet on a pipe", {"--quiet"}, Output::Pipe},
  };
  int k = 0;
  for (const Case& c : cases) {
    // Each case writes to a directory of its own, out1 to out3, and finds no pictures of an
    // earlier one.
    std::vector<std::string> args = {"--seed", "9", "--count", "5", "--out", dir.file("out" + std::to_string(++k))};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const TerminalRun run = runOnTerminal(args, c.output);
    // Empty output alone would prove little: a tool that failed to start also writes nothing, but
    // ends with 127.
    EXPECT_EQ(run.status, 0) << c.what;
    EXPECT_EQ(run.written, "") << c.what;
  }
}

#ifdef MORVANEL_HAVE_GIF
// Without --out the last line names the other products instead, joined by a comma, and the
// progress line counts pictures of the slideshow.
TEST(ProgressTool, SlideshowAndSheetAreInTheLastLine) {
  ScratchDir dir;
  const std::string gif = dir.file("show.gif");
  const std::string sheet = dir.file("sheet.png");
  const TerminalRun run =
      runOnTerminal({"--seed", "9", "--count", "3", "--animate", gif, "--slideshow", "--fps", "2", "--sheet", sheet},
                    Output::Terminal);
  ASSERT_EQ(run.status, 0) << run.written;
  EXPECT_NE(run.written.find("\r3 of 3 pictures of the slideshow"), std::string::npos) << run.written;
  const std::regex last("\r\033\\[Ka slideshow of 3 pictures in " + gif + ", a contact sheet of 3 pictures in " +
                        sheet + " in [0-9]+\\.[0-9] s\r\n$");
  EXPECT_TRUE(std::regex_search(run.written, last)) << run.written;
}
#endif

}  // namespace
}  // namespace mv::render::test
