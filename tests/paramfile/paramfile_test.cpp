// The record format, reading records back, and the file operations.
#include <gtest/gtest.h>

#include <functional>

#include "paramfile/record.h"
#include "tests/paramfile/example_record.h"
#include "tests/shell/support.h"

namespace mv {
namespace {

using testing::FileHeader;
using testing::exampleColours;
using testing::exampleParams;
using testing::readBytes;
using testing::ScratchDir;
using testing::writeBytes;

// Checks how a record becomes a fixed-column line, how a line is read back, and how a parameter
// file is started and extended. Most tests start from one example record, change a field or two
// and compare text, fields or file bytes with values written out in full. formatRecord and
// parseRecordLine work on strings. The file tests put a prepared file in a scratch directory, let
// prepareParameterFile read it and then look at the returned number or the bytes on disk. Failures
// reach the tests as a thrown ErrorReport, whose number is compared.
const std::string Crlf = "\r\n";

// The part before the colours takes 73 characters and a colour takes three, so kl = 5 with its six
// colours gives 73 + 18 = 91.
const std::string ExampleLine =
    " 12   2  57   8  41 .31234 .06789 47.2500 0.26180     7     1   0   5     3 14  7  0  9 11 ";

class RecordTest : public ::testing::Test {
 protected:
  // Declared before svc, because members are initialised in declaration order and svc is built on
  // the platform.
  HeadlessPlatform platform;
  Services svc{platform};
};

TEST_F(RecordTest, ExampleRecordComesOutByteForByte) {
  std::string line = formatRecord(svc.format, 12, exampleParams(), exampleColours());
  EXPECT_EQ(line, ExampleLine);
  EXPECT_EQ(line.size(), 91u);
}

TEST_F(RecordTest, FieldsAsWritten) {
  struct Case {
    const char* what;
    std::function<void(ParameterSet&)> change;
    size_t column;  // 1-based first column of the field
    // The length of this text also sets how much of the line is compared. Its leading blanks check
    // the alignment: "   -3" covers columns 51 to 55.
    std::string text;
  };
  // clang-format off
  const Case cases[] = {
      {"b limited by ENTER", [](ParameterSet& p) { p.b = 0.99999f; }, 21, ".99999"},
      {"b at its smallest", [](ParameterSet& p) { p.b = 0.05f; }, 21, ".05000"},
      {"c rounds half away from zero", [](ParameterSet& p) { p.c = 0.125f; }, 28, ".12500"},
      {"ro below ten", [](ParameterSet& p) { p.ro = 5.5f; }, 35, " 5.5000"},
      {"bet below one", [](ParameterSet& p) { p.bet = 0.2618f; }, 43, "0.26180"},
      {"negative modl", [](ParameterSet& p) { p.modl = -3; }, 51, "   -3"},
      {"fig2 of three digits", [](ParameterSet& p) { p.fig2 = 120; }, 9, "120"},
      {"flags", [](ParameterSet& p) { p.irev = 0; p.isw = 1; }, 56, "     0   1"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one case's change out of the next.
    ParameterSet p = exampleParams();
    c.change(p);
    std::string line = formatRecord(svc.format, 12, p, exampleColours());
    EXPECT_EQ(line.substr(c.column - 1, c.text.size()), c.text) << c.what << "\n" << line;
    // None of these values outgrows its field, so the length stays the same; 120 just fills
    // columns 9 to 11.
    EXPECT_EQ(line.size(), 91u) << c.what;
  }
}

// The limit is compared with one itself and not with the printed form: 0.999999 would round to
// 1.00000 at five decimals, yet it passes unchanged. Negative values pass as well.
TEST(SavedParameters, BAndCOfOneOrMoreAreKeptBelowOneAndNothingElseChanges) {
  struct Case {
    float b, c, savedB, savedC;
  };
  // clang-format off
  const Case cases[] = {
      {1.0f, 0.5f, 0.99999f, 0.5f},     // the growth cap
      {0.5f, 1.0f, 0.5f, 0.99999f},
      {7.25f, 1.5f, 0.99999f, 0.99999f},  // a hand-edited record
      {0.99999f, 0.999999f, 0.99999f, 0.999999f},
      {-3.0f, 0.0f, -3.0f, 0.0f},
  };
  // clang-format on
  for (const Case& k : cases) {
    ParameterSet p = exampleParams();
    p.b = k.b;
    p.c = k.c;
    // Copied after b and c are set, so comparing the whole sets also shows a change in another
    // field.
    ParameterSet want = p;
    want.b = k.savedB;
    want.c = k.savedC;
    EXPECT_EQ(savedParameters(p), want) << k.b << " " << k.c;
  }
}

// kl is the index of the last colour and not a count: kl = 2 writes entries 0, 1 and 2.
TEST_F(RecordTest, ColourEntriesFollowKl) {
  ParameterSet p = exampleParams();
  p.kl = 2;
  EXPECT_EQ(formatRecord(svc.format, 1, p, exampleColours()).substr(73), " 3 14  7 ");

  // Seventeen positions for kl = 16; the list has sixteen entries, the last
  // position is written as 0.
  p.kl = 16;
  std::string line = formatRecord(svc.format, 1, p, exampleColours());
  // 73 + 51 = 124 characters.
  EXPECT_EQ(line.size(), 73u + 3u * 17u);
  EXPECT_EQ(line.substr(73), " 3 14  7  0  9 11  1  2  4  5  6  8 10 12 13 15  0 ");
}

// A number too wide for its field is written in full behind a percent sign, and the fields after
// it move right. 1000 in three columns takes five characters, so fixed columns no longer hold for
// such a line.
TEST_F(RecordTest, WideNumbersGetTheOverflowMarkerAndReadBack) {
  ParameterSet p = exampleParams();
  p.b = 1.0f;  // not limited: at least 0.999995
  std::string line = formatRecord(svc.format, 1000, p, exampleColours());
  EXPECT_EQ(line.substr(0, 6), "%1000 ");
  EXPECT_NE(line.find("%1.00000 .06789"), std::string::npos) << line;

  ParameterSet back;
  ColourList colours;
  // The reader has to pass over the percent signs, since both the record number and b carry one
  // here.
  float recnr = parseRecordLine(svc, line, back, colours);
  EXPECT_EQ(recnr, 1000.0f);
  EXPECT_EQ(back.b, 1.0f);
  EXPECT_EQ(back.c, 0.06789f);
}

TEST_F(RecordTest, LineReadsBackIntoTheFields) {
  ParameterSet p;
  ColourList colours;
  // No example colour is -1, so an entry that was not read can be recognised afterwards.
  colours.entry.fill(-1);
  float recnr = parseRecordLine(svc, ExampleLine, p, colours);
  EXPECT_EQ(recnr, 12.0f);
  ParameterSet want = exampleParams();
  EXPECT_EQ(p, want);
  // Entries 0..kl are read; the others keep what they held.
  std::array<int16_t, 16> entries{3, 14, 7, 0, 9, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  EXPECT_EQ(colours.entry, entries);
}

TEST_F(RecordTest, AnyBlankOrCommaLayoutReadsTheSame) {
  const std::string layouts[] = {
      "12,2,57,8,41,.31234,.06789,47.25,.2618,7,1,0,5,3,14,7,0,9,11",
      "  12 2 57 8 41 0.31234 0.06789 47.25 0.2618 7.0 1 0 5 3 14 7 0 9 11\r\n",
      "12 \t2 57 8 41 .31234 .06789 47.25 .2618 7 1 0 5 3 14 7 0 9 11\n",
  };
  for (const std::string& line : layouts) {
    ParameterSet p;
    ColourList colours;
    EXPECT_EQ(parseRecordLine(svc, line, p, colours), 12.0f) << line;
    EXPECT_EQ(p, exampleParams()) << line;
    // With kl = 5 this is the last value on the line, so the separators before it and the line end
    // after it were all handled.
    EXPECT_EQ(colours.entry[5], 11) << line;
  }
}

TEST_F(RecordTest, IntegerFieldsRoundHalvesToEven) {
  ParameterSet p;
  ColourList colours;
  // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -0.5 gives 0. 7.6 is no half and
  // goes to the nearest, 8.
  parseRecordLine(svc, "1 2.5 3.5 -0.5 7.6 .1 .1 5 .1 0 1 0 2 1 2 3", p, colours);
  EXPECT_EQ(p.fig, 2);
  EXPECT_EQ(p.fig2, 4);
  EXPECT_EQ(p.fr, 0);
  EXPECT_EQ(p.imdl, 8);
}

TEST_F(RecordTest, KlAboveFifteenNeverOverrunsTheList) {
  ParameterSet p;
  ColourList colours;
  std::string line = "5 1 2 3 4 .1 .2 10 .1 0 0 0 19";
  // Twenty values for entries 0 to 19: 15 down to 0, then four times 99. A 99 among the sixteen
  // entries would mean that a surplus value had been stored over a real one.
  for (int k = 0; k <= 19; ++k) line += " " + std::to_string(k < 16 ? 15 - k : 99);
  EXPECT_EQ(parseRecordLine(svc, line, p, colours), 5.0f);
  // kl keeps the value from the line and is not cut to 15, so a loop up to kl needs its own stop
  // at the end of the list.
  EXPECT_EQ(p.kl, 19);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(colours.entry[static_cast<size_t>(k)], 15 - k);
}

TEST_F(RecordTest, BadLinesEndTheProgram) {
  struct Case {
    const char* line;
    int number;
  };
  // The first line announces kl = 5, which needs six colours, and holds three. 40000 and -32769
  // lie just outside what 16 bits hold, -32768 to 32767, or well beyond it.
  const Case cases[] = {
      {"12 2 57 8 41 .31234 .06789 47.25 .2618 7 1 0 5 3 14 7", err::ReadPastEnd},  // truncated
      {"", err::ReadPastEnd},
      {"1 40000 2 3 4 .1 .1 5 .1 0 0 0 2 1 2 3", 6},   // fig beyond 16 bits
      {"1 1 2 3 4 .1 .1 5 .1 0 0 0 2 1 2 -32769", 6},  // a colour beyond 16 bits
  };
  for (const Case& c : cases) {
    ParameterSet p;
    ColourList colours;
    try {
      parseRecordLine(svc, c.line, p, colours);
      // Records the failure without leaving the loop, so the remaining lines are still tried.
      ADD_FAILURE() << "no error for: " << c.line;
    } catch (const ErrorReport& e) {
      EXPECT_EQ(e.number, c.number) << c.line;
    }
  }
}

// ---- The file --------------------------------------------------------------

class FileTest : public ::testing::Test {
 protected:
  // The file member takes both svc and a path from dir, so these have to come before it.
  ScratchDir dir;
  HeadlessPlatform platform;
  Services svc{platform};
  ParameterFile file{svc, dir.file("MORVANEL.txt")};
  // prepareParameterFile overwrites these two with the records it reads. Without records they keep
  // the example values.
  ParameterSet params = exampleParams();
  ColourList colours = exampleColours();

  std::string bytes() const { return readBytes(file.path); }
  // Start-up ends with the given error; the file slot is closed after it.
  void expectStartUpError(int number) {
    try {
      file.prepareParameterFile(params, colours);
      ADD_FAILURE() << "no error";
    } catch (const ErrorReport& e) {
      EXPECT_EQ(e.number, number);
    }
    // The throw leaves prepareParameterFile before its normal end, so the slot is closed here
    // before the caller looks at the bytes.
    svc.file.closeFile();
  }
  // A record line as the program writes it.
  std::string recordLine(int nr, int kl = 2) {
    // kl sets the length: with the default of 2 and a number of at most three digits it is 73 + 9
    // + 2 for the line end, 84 characters.
    ParameterSet p = exampleParams();
    p.kl = static_cast<int16_t>(kl);
    return formatRecord(svc.format, static_cast<int16_t>(nr), p, exampleColours()) + Crlf;
  }
};

TEST_F(FileTest, MissingOrEmptyFileGetsTheHeader) {
  for (bool exists : {false, true}) {
    // The first pass leaves a file with a header, which has to go before the second. On a missing
    // file the removal simply returns false.
    std::filesystem::remove(file.path);
    if (exists) writeBytes(file.path, "");
    EXPECT_EQ(file.prepareParameterFile(params, colours), 0);
    EXPECT_EQ(bytes(), FileHeader + Crlf + Crlf) << "file existed: " << exists;
    EXPECT_EQ(FileHeader.size(), 86u);
  }
}

TEST_F(FileTest, HeaderOnlyStartsAtZeroAndLeavesTheFile) {
  const std::string content = FileHeader + Crlf + Crlf;
  writeBytes(file.path, content);
  EXPECT_EQ(file.prepareParameterFile(params, colours), 0);
  EXPECT_EQ(bytes(), content);
  EXPECT_EQ(params, exampleParams());
}

TEST_F(FileTest, NumberingContinuesFromTheLastRecord) {
  // Numbers need not be ordered: the last line counts.
  const std::string content = FileHeader + Crlf + Crlf + recordLine(4) + recordLine(9, 15) + recordLine(7, 3);
  writeBytes(file.path, content);
  // The result is neither the highest number, 9, nor the count of records, 3.
  EXPECT_EQ(file.prepareParameterFile(params, colours), 7);
  EXPECT_EQ(params.kl, 3);  // the last record stays in the parameters
  EXPECT_EQ(bytes(), content);
}

TEST_F(FileTest, AppendedRecordsFollowEachOther) {
  file.prepareParameterFile(params, colours);
  file.appendRecord(1, params, colours);
  params.fig = 3;
  params.kl = 2;
  file.appendRecord(2, params, colours);
  // The number fills the first three columns, so replacing those turns the example line into
  // record 1.
  EXPECT_EQ(bytes(), FileHeader + Crlf + Crlf + "  1" + ExampleLine.substr(3) + Crlf +
                         "  2   3  57   8  41 .31234 .06789 47.2500 0.26180     7     1   0   2     3 14  7 " + Crlf);
}

TEST_F(FileTest, NumberingGoesOnPastNineHundredNinetyNine) {
  std::string content = FileHeader + Crlf + Crlf;
  for (int nr = 1; nr <= 1000; ++nr) content += recordLine(nr);
  writeBytes(file.path, content);
  // "%1000" is two characters longer than a three-column number, so the last line takes 84 + 2 =
  // 86 characters, line end included.
  ASSERT_EQ(content.substr(content.size() - 86, 6), "%1000 ");
  EXPECT_EQ(file.prepareParameterFile(params, colours), 1000);
  file.appendRecord(1001, params, colours);
  // The old content ended at this offset, so the new record has to start exactly there.
  EXPECT_EQ(bytes().substr(content.size(), 6), "%1001 ");
}

TEST_F(FileTest, LineFeedLineEndsReadLikeCrLf) {
  std::string content = FileHeader + "\n\n";
  for (int nr = 1; nr <= 3; ++nr) {
    std::string line = recordLine(nr, nr + 1);
    // Cuts off the two characters of the line end before putting a single line feed in their
    // place.
    content += line.substr(0, line.size() - 2) + "\n";
  }
  writeBytes(file.path, content);
  EXPECT_EQ(file.prepareParameterFile(params, colours), 3);
  EXPECT_EQ(params.kl, 4);
  EXPECT_EQ(colours.entry[4], 9);
}

TEST_F(FileTest, TruncatedLastRecordIsErrorSixtyTwoAndTheFileStays) {
  std::string line = recordLine(2);
  // Forty characters end inside ro, at "47.250". That still reads as a number, so bet is the first
  // field that is missing.
  const std::string content = FileHeader + Crlf + Crlf + recordLine(1) + line.substr(0, 40);
  writeBytes(file.path, content);
  expectStartUpError(err::ReadPastEnd);
  EXPECT_EQ(bytes(), content);
}

TEST_F(FileTest, FileThatStartsWithAnEndMarkerIsNotEmptyAndStays) {
  // A file of end markers and text is not empty: start-up writes no header
  // over it, and a file without two lines is error 62, the file unchanged.
  const std::string content = std::string(61, '\x1a') + "r rn`";
  writeBytes(file.path, content);
  expectStartUpError(err::ReadPastEnd);
  EXPECT_EQ(bytes(), content);
}

TEST_F(FileTest, ReadingSkipsTheFirstTwoLinesWhateverTheyHold) {
  // The first line holds thirteen numbers, as many as a record has before its colours. It is
  // passed over by position, not by content.
  const std::string content = "1 2 3 4 5 6 7 8 9 10 11 12 13\r\nanything\r\n" + recordLine(5);
  writeBytes(file.path, content);
  EXPECT_EQ(file.prepareParameterFile(params, colours), 5);
}

}  // namespace
}  // namespace mv
