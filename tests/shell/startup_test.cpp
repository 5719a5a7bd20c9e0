// Start-up with the parameter file in its possible states. Each run ends by
// itself in the wait of the first help page.
#include <gtest/gtest.h>

#include "tests/shell/session.h"

namespace mv {
namespace {

using testing::FileHeader;
using testing::readBytes;
using testing::Session;
using testing::writeBytes;

// Runs the whole program against a parameter file in a given state and checks the exit code, the
// record counter and the bytes left on disk. The helper record builds the file contents and run
// plays the program without any scripted key. A run that reaches the help page returns 0 after one
// beep, while a file that cannot be read to its end returns 1 before any sound.
const std::string Crlf = "\r\n";

// Everything but the number is fixed. Passing an empty lineEnd gives a last record that stops
// without a line break.
std::string record(int nr, const char* lineEnd = "\r\n") {
  char line[120];
  std::snprintf(line, sizeof line,
                "%3d   2  57   8  41 .31234 .06789 47.2500 0.26180     7     1   0   2     3 14  7 %s", nr, lineEnd);
  // A number too wide for its three columns is written with the marker.
  return nr > 999 ? "%" + std::string(line) : std::string(line);
}

int run(Session& s) {
  return runProgram(s.svc, [&] { s.program.main(); });
}

TEST(StartupTest, FileStatesAndTheCounter) {
  std::string thousand = FileHeader + Crlf + Crlf;
  for (int nr = 1; nr <= 1000; ++nr) thousand += record(nr);
  struct Case {
    const char* what;
    bool exists;
    std::string content;
    // The number carried by the last record, not the count of records: a file with 1, 2 and 5
    // gives 5.
    int16_t nr;
    std::string after;  // the file after start-up
  };
  const Case cases[] = {
      {"missing", false, "", 0, FileHeader + Crlf + Crlf},
      {"empty", true, "", 0, FileHeader + Crlf + Crlf},
      {"header only", true, FileHeader + Crlf + Crlf, 0, FileHeader + Crlf + Crlf},
      {"records", true, FileHeader + Crlf + Crlf + record(1) + record(2) + record(5), 5, ""},
      {"a thousand records", true, thousand, 1000, ""},
      {"line feeds only", true, FileHeader + "\n\n" + record(1, "\n") + record(2, "\n"), 2, ""},
      {"last record without a line end", true, FileHeader + Crlf + Crlf + record(3, ""), 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    if (c.exists) writeBytes(s.program.file().path, c.content);
    EXPECT_EQ(run(s), 0);
    EXPECT_EQ(s.state().nr, c.nr);
    // An empty after means that start-up must leave the file byte for byte as it was.
    EXPECT_EQ(readBytes(s.program.file().path), c.after.empty() ? c.content : c.after);
    // The help screen came after the file.
    EXPECT_EQ(s.platform.notesSince(0), testing::tune("beep"));
  }
}

TEST(StartupTest, TruncatedLastRecordEndsWithErrorSixtyTwo) {
  Session s;
  // Fifty characters reach just past 0.26180, so the seven whole numbers that close a record are
  // missing.
  const std::string content = FileHeader + Crlf + Crlf + record(1) + record(2).substr(0, 50);
  writeBytes(s.program.file().path, content);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run(s), 1);
  std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("Error 62 at pgm-ctr:"), std::string::npos) << report;
  EXPECT_EQ(readBytes(s.program.file().path), content);
  EXPECT_TRUE(s.platform.tones().empty());  // no help screen
}

TEST(StartupTest, FirstSavedRecordAfterACreatedFileIsNumberOne) {
  Session s;
  // start takes nr from prepareParameterFile, which gives 0 for a file it has just created; ENTER
  // counts up before it writes, hence number 1.
  s.start();
  s.untilShown();
  s.press(keys::Enter);
  std::string bytes = readBytes(s.program.file().path);
  EXPECT_EQ(bytes.substr(0, 90), FileHeader + Crlf + Crlf);
  EXPECT_EQ(bytes.substr(90, 4), "  1 ");
  EXPECT_EQ(bytes.substr(bytes.size() - 2), Crlf);
}

}  // namespace
}  // namespace mv
