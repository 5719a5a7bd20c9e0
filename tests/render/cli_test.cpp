// The command line: exit statuses and the one-line messages for wrong
// command lines, inputs that cannot be used and files that cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

#include "image/png_writer.h"
#include "render/runs.h"
#include "tests/render/support.h"

namespace mv::render::test {
namespace {

// A record has 13 numbers before its colour entries. The 13th is kl, here 5, so kl + 1 = 6 entries
// follow: 3 14 7 0 9 11. The first number, 12, is the one --record asks for and the picture's file
// name is made from.
const std::string Example =
    " 12   2  57   8  41 .31234 .06789 47.2500 0.26180     7     1   0   5     3 14  7  0  9 11 ";
// With kl 0 the line still carries its 0 + 1 = 1 colour entry, so it reads as a complete record
// and is refused only when the picture is to be computed.
const std::string KlZero = "  5   1   0   0   0 .50000 .50000 50.0000 0.20000     1     0   0   0     0 ";
// Family 1 variant 4 divides by c * (1 + i) * (1 + j).
const std::string CZero = "  6   1   4   0   0 .50000 .00000 50.0000 0.20000     1     0   0   5     1  2  3  4  5  6 ";
// No family 5: every cell stays 0.
const std::string NoFamily =
    "  7   5   0   0   0 .50000 .50000 50.0000 0.20000     1     0   0   5     1  2  3  4  5  6 ";
// A bet too large for a single: the program's next fault check ends on it.
const std::string HugeBet =
    "  8   1   4   0   0 .50000 .50000 50.0000  1e4932     1     0   0   5     1  2  3  4  5  6 ";
// A record number too large for a single, named as written.
const std::string HugeNumber =
    "1e4932   1   4   0   0 .50000 .50000 50.0000 0.20000     1     0   0   5     1  2  3  4  5  6 ";

// An empty part is found in any text, so a case that expects "" puts no demand on the output.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Covers missing values, malformed numbers, options that exclude each other or need another one,
// and values outside their range, often at both ends, such as --scale 0 and 17 or --fps 0 and 51.
// Each row should have a single reason to be refused; otherwise it would keep passing after the
// check it is meant for is gone.
TEST(Cli, WrongCommandLinesAreUsageErrors) {
  ScratchDir dir;
  const std::string out = dir.file("out.png");
  // Shared by the rows that name an output directory, and looked for once after the loop.
  const std::string d = dir.file("d");
  const std::string gif = dir.file("a.gif");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--bogus"},
      {"stray"},
      {"-"},
      {"--record"},
      {"--record", "x", "--out", out},
      {"--record", "1.5", "--out", out},
      {"--all", "--seed", "1", "--count", "1", "--out", d},
      {"--seed", "1", "--out", d},
      {"--seed", "nan", "--count", "1", "--out", d},
      {"--seed", "1", "--count", "0", "--out", d},
      {"--seed", "1", "--count", "32768", "--out", d},
      {"--count", "3", "--all", "--out", d},
      {"--params", "p.txt", "--all", "--out", d},
      {"--grid", "-", "--all"},
      {"--line", Example, "--file", "x.txt", "--out", out},
      {"--record", "1"},
      {"--all", "--out", d, "--out", d},
      {"--all=yes", "--out", d},
      {"--all", "--out", d, "--scale", "0"},
      {"--all", "--out", d, "--scale", "17"},
      {"--all", "--out", d, "--jobs", "-1"},
      {"--all", "--out="},
      {"--png", out, "--line", Example, "--out", out},
      {"--png", out, "--file", "x.txt", "--out", out},
      {"--line", Example, "--out", out, "--fps", "10"},
      {"--line", Example, "--out", out, "--reverse"},
      {"--line", Example, "--animate", gif, "--fps", "0"},
      {"--line", Example, "--animate", gif, "--fps", "51"},
      {"--line", Example, "--animate", gif, "--build-seconds", "0"},
      {"--line", Example, "--animate", gif, "--hold", "-1"},
      {"--line", Example, "--animate", gif, "--renderer", "7"},
      {"--line", Example, "--animate", gif, "--slideshow"},
      {"--line", Example, "--animate", "-"},
      {"--line", Example, "--out", "-", "--grid", "-"},
      {"--all", "--out", "-"},
      {"--line", Example, "--out", out, "--wallpaper", "800"},
      {"--line", Example, "--out", out, "--wallpaper", "0x600"},
      {"--line", Example, "--out", out, "--wallpaper", "20000x600"},
      {"--line", Example, "--out", out, "--wallpaper", "16000x16000"},
      {"--line", Example, "--grid", "-", "--wallpaper", "800x600"},
      {"--line", Example, "--out", out, "--sheet-scale", "2"},
      {"--line", Example, "--sheet", out, "--sheet-scale", "17"},
      {"--version=1"},
  };
  for (const auto& args : cases) {
    // The joined arguments label a failure, since the rows have no description of their own. The
    // first row, without arguments, gives an empty label.
    std::string shown;
    for (const std::string& a : args) shown += " " + a;
    SCOPED_TRACE(shown);
    const ToolRun r = runTool(args);
    EXPECT_EQ(r.status, status::Usage);
    // Two lines: what is wrong, then the hint at --help. An input that cannot be used gets one
    // line and another status, see the next table but one.
    EXPECT_EQ(r.errLines(), 2) << r.err;
    EXPECT_TRUE(contains(r.err, "Try 'morvanel-render --help'.")) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // A wrong command line has to be refused before any output is begun, so not even the directory
  // may be there.
  EXPECT_FALSE(std::filesystem::exists(d));
}

// Help that was asked for is a result, not an error: status 0, and standard error stays empty so
// that the text can be piped.
TEST(Cli, HelpGoesToStandardOutput) {
  for (const char* flag : {"--help", "-h"}) {
    const ToolRun r = runTool({flag});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.out, "--seed S")) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

// These command lines are well formed, so the status is BadInput and the hint at --help is absent.
// The message parts are looked for one by one, which leaves the wording between them free; a row
// lists the parts a user needs to find the cause.
TEST(Cli, InputsThatCannotBeUsedNameTheFileAndRecord) {
  ScratchDir dir;
  const std::string file = dir.file("MORVANEL.txt");
  const std::string out = dir.file("out.png");
  struct Case {
    const char* what;
    std::string content;  // of `file`; "-" leaves it missing
    std::vector<std::string> args;
    std::vector<std::string> message;  // parts of the one line
  };
  // Records are asked for by their first number and reported with their place as well: here 12, 5,
  // 6 and 7 stand 1st to 4th, so --record 5 is "2nd in the file". A row that appends HugeBet makes
  // record 8 the 5th.
  const std::string records = parameterFile({Example, KlZero, CZero, NoFamily});
  // clang-format off
  const Case cases[] = {
      {"missing file", "-", {"--file", file, "--record", "1", "--out", out}, {file, "cannot be read", "file not found", "Error 53"}},
      {"missing file, all", "-", {"--file", file, "--all", "--out", dir.file("d")}, {file, "file not found"}},
      {"a directory", "-", {"--file", dir.file(""), "--all", "--out", dir.file("d")}, {dir.file(""), "is a directory, not a parameter file"}},
      {"a directory, record", "-", {"--file", dir.file(""), "--record", "1", "--out", out}, {"is a directory, not a parameter file"}},
      {"one line only", "nr fig", {"--file", file, "--record", "1", "--out", out}, {file, "cannot be read", "ends too early"}},
      {"no records", parameterFile({}), {"--file", file, "--record", "1", "--out", out}, {file, "no record numbered 1"}},
      {"no records, all", parameterFile({}), {"--file", file, "--all", "--out", dir.file("d")}, {file, "holds no records"}},
      {"no such number", records, {"--file", file, "--record", "13", "--out", out}, {file, "no record numbered 13"}},
      {"kl 0", records, {"--file", file, "--record", "5", "--out", out}, {file, "record 5 (2nd in the file)", "cannot be computed", "kl is 0"}},
      {"c 0", records, {"--file", file, "--record", "6", "--out", out}, {file, "record 6 (3rd in the file)", "division by zero (Error 11)"}},
      {"nothing drawn", records, {"--file", file, "--record", "7", "--out", out}, {file, "record 7 (4th in the file)", "every cell value is 0"}},
      {"record cut short", parameterFile({"  9   1   2"}), {"--file", file, "--record", "9", "--out", out},
       {file, "the 1st record cannot be read", "numbered 9", "record 9 ends after 3 of the 13 numbers before its colour entries", "Error 62"}},
      {"colours cut short", parameterFile({"  9   1   2   3   4 .50000 .50000 50.0000 0.20000     1     0   0   5     1  2  3"}),
       {"--file", file, "--record", "9", "--out", out}, {file, "numbered 9", "record 9 has 3 of the 6 colour entries its kl of 5 needs (kl + 1)", "Error 62"}},
      {"line cut short", "-", {"--line", "  8   1   2   3", "--out", out}, {"--line", "not a record", "record 8 ends after 4 of the 13 numbers", "Error 62"}},
      {"line colours cut short", "-", {"--line", "  8   1   2   3   4 .50000 .50000 50.0000 0.20000     1     0   0  15     1  2", "--out", out},
       {"--line: not a record: record 8 has 2 of the 16 colour entries its kl of 15 needs (kl + 1)", "Error 62 at pgm-ctr: 704"}},
      {"line without numbers", "-", {"--line", " , ", "--out", out}, {"--line: not a record: it holds no numbers", "Error 62"}},
      {"line overflows", "-", {"--line", "  8 99999   2   3", "--out", out}, {"--line", "overflow", "Error 6 at pgm-ctr: 703"}},
      {"line kl 0", "-", {"--line", KlZero, "--out", out}, {"--line: record 5", "kl is 0"}},
      {"bet too large", records + HugeBet + "\r\n", {"--file", file, "--record", "8", "--out", out},
       {file, "record 8 (5th in the file) cannot be computed", "overflow (Error 6 at pgm-ctr: 703)"}},
      {"line with a number too large", "-", {"--line", HugeNumber, "--out", out},
       {"--line: record 1e4932 cannot be computed", "overflow (Error 6 at pgm-ctr: 704)"}},
      {"picture under a file", records, {"--file", file, "--record", "12", "--out", file + "/out.png"},
       {"cannot create the directory", file}},
      {"picture into a directory", records, {"--file", file, "--record", "12", "--out", dir.file("")},
       {"--out " + dir.file("") + " is a directory; give the name of a file in it"}},
      {"animation onto a full disk", records, {"--file", file, "--record", "12", "--animate", "/dev/full"},
       {"cannot write /dev/full", "No space left on device"}},
      {"animation into a directory", records, {"--file", file, "--record", "12", "--animate", dir.file("")},
       {"--animate " + dir.file("") + " is a directory"}},
      {"sheet not writable", records, {"--file", file, "--record", "12", "--sheet", dir.file("none/s.png")},
       {"cannot write", dir.file("none/s.png")}},
      {"sheet enlarged beyond a picture", records,
       {"--seed", "1", "--count", "16", "--sheet", dir.file("big.png"), "--sheet-scale", "16"},
       {"cannot write", "big.png", "at --sheet-scale 16 the sheet would be"}},
      // Said before a single picture is computed.
      {"sheet beyond a picture's size", records, {"--seed", "1", "--count", "4000", "--sheet", dir.file("s.png")},
       {"cannot write", "with 4000 pictures at --sheet-scale 1 the sheet would be 1352 x 72008 pixels",
        "it holds at most 3224 pictures"}},
      {"grid not writable", records, {"--file", file, "--record", "12", "--grid", dir.file("none/g.txt")},
       {"cannot write", dir.file("none/g.txt")}},
      {"parameter file exists", records, {"--seed", "1", "--count", "1", "--params", file}, {file, "exists already"}},
      {"out is a file", records, {"--seed", "1", "--count", "1", "--out", file}, {"cannot create the directory", file}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All rows share these two paths. Without the removal, a row that wants the file missing would
    // find the one of the row before, and an old picture would fail the check that none was
    // written.
    std::filesystem::remove(file);
    std::filesystem::remove(out);
    if (c.content != "-") writeBytes(file, c.content);
    // Read after the row's content is in place, so the comparison at the end is with what the tool
    // was given.
    const std::string before = readBytes(file);
    const ToolRun r = runTool(c.args);
    EXPECT_EQ(r.status, status::BadInput);
    // One line even where several things are said, so that a script can take each line as one
    // message.
    EXPECT_EQ(r.errLines(), 1) << r.err;
    // rfind with position 0 can match only at the start, which makes this a test for the prefix.
    EXPECT_TRUE(r.err.rfind("morvanel-render: ", 0) == 0) << r.err;
    for (const std::string& part : c.message) EXPECT_TRUE(contains(r.err, part)) << r.err << "wants: " << part;
    // Holds for rows with other targets too, as nothing else in this test writes to this path.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(readBytes(file), before);  // the input is never changed
  }
}

// Of the seven records only the first gives a picture. The five after it are complete but cannot
// be computed, so each is reported and the run goes on. The last has 4 of its 13 numbers, which
// ends the reading itself.
TEST(Cli, AllWritesTheGoodRecordsAndReportsEachBadOne) {
  ScratchDir dir;
  const std::string file = dir.file("MORVANEL.txt");
  // The last record ends in the middle.
  writeBytes(file, parameterFile({Example, KlZero, CZero, NoFamily, HugeBet, HugeNumber}) + " 13   1   2   3");
  // Two workers, so that the messages compared below have to come out in file order even when
  // records are worked on side by side.
  const ToolRun r = runTool({"--file", file, "--all", "--out", dir.file("d"), "--jobs", "2"});
  // One bad record is enough for this status, although a picture was written.
  EXPECT_EQ(r.status, status::BadInput);
  // The whole of standard error is compared, so an extra, missing or reordered line fails. Record
  // 1e4932 is named as it was written, because its value does not fit a single.
  EXPECT_EQ(r.err,
            "morvanel-render: " + file + ": record 5 (2nd in the file) cannot be computed: kl is 0, below 1\n" +
                "morvanel-render: " + file +
                ": record 6 (3rd in the file) cannot be computed: division by zero (Error 11)\n" +
                "morvanel-render: " + file +
                ": record 7 (4th in the file) cannot be computed: every cell value is 0, so there is no picture\n" +
                "morvanel-render: " + file +
                ": record 8 (5th in the file) cannot be computed: overflow (Error 6 at pgm-ctr: 703)\n" +
                "morvanel-render: " + file +
                ": record 1e4932 (6th in the file) cannot be computed: overflow (Error 6 at pgm-ctr: 703)\n" +
                "morvanel-render: " + file +
                ": the 7th record cannot be read; the records after it are left out: record 13 ends after 4 of the 13 "
                "numbers before its colour entries (Error 62 at pgm-ctr: 208)\n");
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("d")))
    written.push_back(entry.path().filename());
  // Record 12 becomes 0012.png, and the records that failed leave no file behind. With one name
  // expected, the unspecified order of the directory listing does not matter; a second good record
  // would call for sorting first.
  EXPECT_EQ(written, std::vector<std::string>{"0012.png"});
}

// The parent folders in the first two rows do not exist beforehand and have to be created by the
// tool. The third asks for two pictures and looks for the second, so both must have been reached.
TEST(Cli, OutputTargetsAUserExpects) {
  ScratchDir dir;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string written;  // a file that must exist afterwards
  };
  // clang-format off
  const Case cases[] = {
      {"--out into missing folders", {"--line", Example, "--out", dir.file("new/deeper/a.png")}, dir.file("new/deeper/a.png")},
      {"--animate into a missing folder", {"--line", Example, "--animate", dir.file("gifs/a.gif"), "--fps", "2"}, dir.file("gifs/a.gif")},
      {"--jobs 0: one per core", {"--seed", "3", "--count", "2", "--out", dir.file("seeded"), "--jobs", "0"}, dir.file("seeded/0002.png")},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun r = runTool(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // A GIF cannot pass the PNG decoder, so for it only the check on the next line counts.
    EXPECT_TRUE(decodePng(c.written).ok || c.written.ends_with(".gif")) << c.written;
    EXPECT_TRUE(std::filesystem::is_regular_file(c.written));
  }
  // --out - : the same PNG on standard output, nothing else there.
  const ToolRun toStdout = runTool({"--line", Example, "--out", "-", "--scale", "2"});
  EXPECT_EQ(toStdout.status, 0) << toStdout.err;
  // Needs the same --scale as the run to standard output, or the bytes could not be equal.
  ASSERT_EQ(runTool({"--line", Example, "--out", dir.file("same.png"), "--scale", "2"}).status, 0);
  // Equal bytes also prove that no message was mixed into the picture on standard output.
  EXPECT_EQ(toStdout.out, readBytes(dir.file("same.png")));
  // --version
  const ToolRun version = runTool({"--version"});
  EXPECT_EQ(version.status, 0);
  // Only the frame is checked, the name in front and the line end behind, so that a new version
  // number does not break the test.
  EXPECT_TRUE(version.out.rfind("morvanel-render ", 0) == 0 && version.out.ends_with("\n")) << version.out;
}

// Words from outside reach the terminal with their control characters
// spelled out: a record's first number, a file name, an option.
TEST(Cli, MessagesNeverPassControlSequencesThrough) {
  ScratchDir dir;
  // The first sequence clears a terminal's screen, the second sets its window title and ends with
  // the bell character. Printed raw, either would act on the user's terminal.
  const std::string clear = "\x1b[2J", title = "\x1b]2;owned\x07";
  const std::string png = dir.file("carried.png");
  const uint8_t pixels[] = {1, 2, 3, 4};
  // A tiny 2 x 2 picture whose stored record begins with the sequence, so the text arrives by way
  // of a file's contents and not the command line.
  ASSERT_TRUE(writePng(png, pixels, 2, 2, IfExists::Replace, clear + " 1 2").ok());
  const std::vector<std::string> cases[] = {
      {"--line", clear + title + " 1 2", "--out", dir.file("a.png")},
      {"--png", png, "--out", dir.file("a.png")},
      {"--file", dir.file(clear + ".txt"), "--record", "1", "--out", dir.file("a.png")},
      {"--frobnicate" + title},
      {"--count", title},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.front());
    const ToolRun r = runTool(args);
    // Not a fixed status: some rows are wrong command lines, others are inputs that cannot be
    // used.
    EXPECT_NE(r.status, status::Ok);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x07'), std::string::npos) << r.err;
    // The characters must be spelled out and not merely dropped, so that the user can see what the
    // name or record contained. Every row carries at least one escape character, which is why this
    // can be asked of all of them.
    EXPECT_TRUE(contains(r.err, "\\x1b")) << r.err;
  }
}

// A FIFO or a device in place of an input is refused at once, never waited on.
TEST(Cli, InputsThatAreNoRegularFilesAreRefusedAtOnce) {
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here. A tool that
  // opened it in the plain way would hang this test instead of failing it.
  ScratchDir dir;
  const std::string fifo = dir.file("fifo");
  // Without the FIFO the path would be missing, and the rows would get a different message.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<std::string> cases[] = {
      {"--png", fifo, "--out", dir.file("a.png")},
      {"--file", fifo, "--record", "1", "--out", dir.file("a.png")},
      {"--file", fifo, "--all", "--out", dir.file("d")},
      {"--file", "/dev/null", "--all", "--out", dir.file("d")},
  };
  // In each row args[1] is the input's path, which the message has to name; keep the input option
  // first when adding rows.
  for (const auto& args : cases) {
    SCOPED_TRACE(args[1] + " " + args[2]);
    const ToolRun r = runTool(args);
    EXPECT_EQ(r.status, status::BadInput);
    EXPECT_TRUE(contains(r.err, args[1] + ": cannot be read: not a regular file")) << r.err;
  }
}

// Workers making big pictures take fewer at a time: the largest wallpaper
// holds about 120 MB while it is made.
TEST(Cli, WorkersOnBigPicturesKeepWithinTheMemoryBudget) {
  // 2 GiB. It is passed as an argument, so the expected numbers do not depend on the memory of the
  // machine running the test.
  constexpr long long Budget = 2LL << 30;
  struct Case {
    long long width, height;
    int jobs;
  };
  // The number of workers falls as the picture grows: 16 for the largest size leaves each 2 GiB /
  // 16 = 128 MiB. A size of 0 x 0 must still give a finite number, 256.
  const Case cases[] = {{10240, 7680, 16}, {3840, 2160, 103}, {640, 480, 242}, {0, 0, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    EXPECT_EQ(jobsWithinMemory(c.width, c.height, Budget), c.jobs);
  }
  // One byte is less than a picture needs, yet with no worker at all the run could not get
  // anywhere.
  EXPECT_EQ(jobsWithinMemory(10240, 7680, 1), 1);  // never none
}

// The built tool itself: the statuses reach the shell.
int runBinary(const std::string& args, const std::string& outFile) {
  // The arguments go to the shell unquoted, so callers quote their own paths and may add
  // redirections or pipes. The order at the end matters: with 2>&1 in front of the file, the error
  // messages would go to the test's own output instead of the log.
  const std::string command = std::string("'") + MORVANEL_RENDER_BINARY + "' " + args + " >'" + outFile + "' 2>&1";
  const int raw = std::system(command.c_str());
  // system returns a wait status, not the exit status, so it has to be unpacked. A shell ended by
  // a signal gives -1, which matches no expected status.
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The calls above test the tool's function inside this process; here a real process is started. In
// the last row the log's redirection falls to head, so the log holds the first four bytes of
// b.png, whose 2nd to 4th spell PNG, and the status compared is that of head.
TEST(Cli, BuiltToolExitsWithTheStatuses) {
  ScratchDir dir;
  const std::string log = dir.file("log");
  struct Case {
    std::string args;
    int status;
    std::string output;
  };
  // clang-format off
  const Case cases[] = {
      {"--help", 0, "Usage:"},
      {"--frobnicate", 2, "unknown option --frobnicate"},
      {"--file '" + dir.file("missing.txt") + "' --record 1 --out '" + dir.file("a.png") + "'", 1, "file not found"},
      {"--line '" + Example + "' --out '" + dir.file("a.png") + "'", 0, ""},
      {"--line '" + Example + "' --out - >'" + dir.file("b.png") + "' 2>/dev/null; cat '" + dir.file("b.png") + "' | head -c 4", 0, "PNG"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(runBinary(c.args, log), c.status);
    // The log is written anew by each run, so only this row's output is searched.
    EXPECT_TRUE(contains(readBytes(log), c.output)) << readBytes(log);
  }
  // The row with the missing file names the same path but ends before drawing, so this picture
  // comes from the --line row.
  EXPECT_TRUE(decodePng(dir.file("a.png")).ok);
}

}  // namespace
}  // namespace mv::render::test
