// Errors in words: the line after the report names the file, what failed
// and the system's reason, in the program's language; the README's table
// says what the numbers mean in the same words.
#include "services/words.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "services/platform/headless/headless.h"
#include "services/services.h"
#include "tests/support/scratch.h"

namespace mv {
namespace {

using testing::ScratchDir;
using testing::writeBytes;

// One row of the table below. The steps run on a newly made TextFile and must end in a thrown
// ErrorReport; both texts leave out the path, because it differs with each scratch directory and
// is put in front when comparing.
struct FileCase {
  const char* what;
  const char* content;  // nullptr: no file
  std::function<void(TextFile&, const std::string&)> steps;
  int number;
  const char* english;  // after "<file>: "
  const char* dutch;
};

void readAll(TextFile& f, const std::string& path) {
  f.openInput(path);
  f.readFileLine();
  f.readFileLine();
  for (;;) f.readFileNumber();
}

TEST(ErrorWords, FileFailuresNameTheFileAndTheReason) {
  // clang-format off
  const FileCase cases[] = {
      {"missing file", nullptr, [](TextFile& f, const std::string& p) { f.openInput(p); }, err::FileNotFound,
       "no such file or directory (the parameter file cannot be opened for reading)",
       "bestand of map bestaat niet (het parameterbestand kan niet worden geopend om te lezen)"},
      {"record cut short on line 3", "header\r\n\r\n  1   2  57\r\n", readAll, err::ReadPastEnd,
       "line 3 ends before its record is complete", "regel 3 houdt op voordat het record compleet is"},
      {"record cut short without a line end", "header\n\n  1 2 57 8\n  2 3", readAll, err::ReadPastEnd,
       "line 4 ends before its record is complete", "regel 4 houdt op voordat het record compleet is"},
      {"empty file read for its header", "", [](TextFile& f, const std::string& p) { f.openInput(p); f.readFileLine(); },
       err::ReadPastEnd, "the file ends before line 1", "het bestand houdt op voor regel 1"},
      {"only the header line", "header\r\n",
       [](TextFile& f, const std::string& p) { f.openInput(p); f.readFileLine(); f.readFileLine(); }, err::ReadPastEnd,
       "the file ends before line 2", "het bestand houdt op voor regel 2"},
  };
  // clang-format on
  for (const FileCase& c : cases) {
    // Each language repeats the failure with its own directory and Services, so no open file or
    // line count carries over from the run before.
    for (Language language : {Language::English, Language::Dutch}) {
      ScratchDir dir;
      const std::string path = dir.file("MORVANEL.txt");
      // An empty string still creates a file, of zero bytes, which opens and then fails on its
      // first read; only nullptr leaves the path missing, so that opening itself fails.
      if (c.content != nullptr) writeBytes(path, c.content);
      HeadlessPlatform platform;
      Services svc(platform);
      try {
        c.steps(svc.file, path);
        ADD_FAILURE() << c.what << ": no error";
      } catch (const ErrorReport& r) {
        EXPECT_EQ(r.number, c.number) << c.what;
        EXPECT_EQ(errorWords(r, language), path + ": " + (language == Language::English ? c.english : c.dutch))
            << c.what;
      }
    }
  }
}

TEST(ErrorWords, AppendingWhereTheSystemRefuses) {
  const struct {
    const char* what;
    std::string name;  // under the scratch directory
    int number;
    const char* english;
  } cases[] = {
      {"a directory", "", err::AccessDenied, "is a directory (the parameter file cannot be opened for appending)"},
      {"a missing directory", "missing/MORVANEL.txt", err::PathNotFound,
       "no such file or directory (the parameter file cannot be opened for appending)"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    // The empty name becomes ".", so the path is the scratch directory itself. In the other row
    // the folder "missing" is not created, and appending can create a file but not its parent. The
    // system's reason reads the same as for a missing input file, yet the number expected is
    // PathNotFound, not FileNotFound.
    const std::string path = c.name.empty() ? dir.file(".") : dir.file(c.name);
    HeadlessPlatform platform;
    Services svc(platform);
    try {
      svc.file.openAppend(path);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const ErrorReport& r) {
      EXPECT_EQ(r.number, c.number) << c.what;
      EXPECT_EQ(errorWords(r, Language::English), path + ": " + c.english) << c.what;
    }
  }
}

TEST(ErrorWords, ReportsWithoutAFileSayWhatTheNumberMeans) {
  // clang-format off
  const struct {
    // Built by hand, so no real failure is needed. An empty cause leaves only the number's
    // meaning, or "error 99" for a number without one. With a cause, the words follow its action,
    // name and system code: the EHOSTDOWN row has no Dutch text of its own and falls back to the
    // code, 112 on Linux, with the English reason.
    ErrorReport report;
    const char* english;
    const char* dutch;
  } cases[] = {
      {{err::DivisionByZero, 512, {}}, "division by zero", "deling door nul"},
      {{err::OutOfMemory, 0, {}}, "memory exhausted", "het geheugen is op"},
      {{99, 0, {}}, "error 99", "fout 99"},
      {{err::BadArgument, 101, {ErrorCause::Action::OpenScreen, "", 0, 0}},
       "the window cannot be opened: no display is set (DISPLAY is empty)",
       "het venster kan niet worden geopend: er is geen beeldscherm ingesteld (DISPLAY is leeg)"},
      {{err::BadArgument, 101, {ErrorCause::Action::OpenScreen, ":3", 0, 0}},
       "the window cannot be opened on display :3", "het venster kan niet worden geopend op beeldscherm :3"},
      {{err::BadArgument, 101, {ErrorCause::Action::OpenWindow, "0x12345 (:3)", 0, 0}},
       "the window 0x12345 (:3) does not exist", "het venster 0x12345 (:3) bestaat niet"},
      {{err::DiskFull, 209, {ErrorCause::Action::Write, "f.txt", ENOSPC, 0}},
       "f.txt: no space left on the device (the parameter file cannot be written)",
       "f.txt: geen ruimte meer op het apparaat (het parameterbestand kan niet worden geschreven)"},
      {{err::AccessDenied, 209, {ErrorCause::Action::Write, "f.txt", EHOSTDOWN, 0}},
       "f.txt: host is down (the parameter file cannot be written)",
       "f.txt: systeemfout 112 (host is down) (het parameterbestand kan niet worden geschreven)"},
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(errorWords(c.report, Language::English), c.english);
    EXPECT_EQ(errorWords(c.report, Language::Dutch), c.dutch);
  }
}

// Every row of the README's error table gives the number's meaning as the
// programs write it, and every number the programs know has a row.
TEST(ErrorWords, ReadmeTableIsTrue) {
  std::ifstream in(MORVANEL_SOURCE_DIR "/README.md");
  ASSERT_TRUE(in) << "README.md not found";
  std::string line;
  bool inErrors = false;
  std::string numbers;
  while (std::getline(in, line)) {
    // A deeper "### " heading does not match, so it leaves the section open; the next "## "
    // heading closes it.
    if (line.rfind("## ", 0) == 0) inErrors = line == "## Errors";
    // The column titles are skipped by their "| error" start, and a "|---" rule because no space
    // follows its bar. Any other row must begin with a number, or stoi below throws.
    if (!inErrors || line.rfind("| ", 0) != 0 || line.rfind("| error", 0) == 0) continue;
    std::stringstream cells(line.substr(2));
    std::string number, dutch, english;
    std::getline(cells, number, '|');
    // Dutch stands before English in the table, so the order of these reads matters.
    std::getline(cells, dutch, '|');
    std::getline(cells, english, '|');
    // A blank cell comes out empty: the first erase removes everything, and the second then starts
    // at npos + 1, which is 0.
    auto trim = [](std::string s) {
      s.erase(0, s.find_first_not_of(' '));
      s.erase(s.find_last_not_of(' ') + 1);
      return s;
    };
    const int n = std::stoi(number);
    EXPECT_EQ(trim(dutch), errorMeaning(n, Language::Dutch)) << n;
    EXPECT_EQ(trim(english), errorMeaning(n, Language::English)) << n;
    numbers += " " + std::to_string(n);
  }
  // Compares the rows in file order, so a missing, repeated or moved row fails, as does a section
  // that was not found. A new error number has to be added here as well as to the README.
  EXPECT_EQ(numbers, " 5 6 7 9 11 52 53 54 55 61 62 64 70 71 72 75 76");
}

}  // namespace
}  // namespace mv
