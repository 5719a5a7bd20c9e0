// The recall dialog and the slideshow lookup, over a scratch file.
#include <gtest/gtest.h>

#include "paramfile/recall.h"
#include "shell/texts/texts.h"
#include "tests/shell/support.h"

namespace mv {
namespace {

using testing::FileHeader;
using testing::RecordingPlatform;
using testing::rowText;
using testing::screenText;
using testing::ScratchDir;
using testing::showsText;
using testing::tune;
using testing::tunes;
using testing::writeBytes;

// Plays the recall dialog with keys scheduled on the platform's clock and judges it by the screen,
// the tones and the record left in the parameters. The keys have to be scheduled before the dialog
// starts, because the call returns only when the dialog is over. The standard file holds the
// numbers 1, 2, 4 and again 2 with figs 1, 2, 4 and 3, so 3 is a gap, 2 is a duplicate, and fig
// tells which record was read last. slideshowLookup works on the same file but takes its number as
// an argument and needs no keys.
const std::string Crlf = "\r\n";

// Record lines: the number, fig = the number, kl = 2 and colours 3 14 7.
std::string record(int nr, int fig) {
  // A line with a number of up to three digits takes 84 characters and the closing zero, well
  // within the buffer. %3d adds no percent sign to a wider number, so a test that needs one builds
  // that line itself.
  char line[200];
  std::snprintf(line, sizeof line,
                "%3d %3d  57   8  41 .31234 .06789 47.2500 0.26180     7     1   0   2     3 14  7 \r\n", nr, fig);
  return line;
}

class RecallTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  RecordingPlatform platform;
  Services svc{platform};
  ParameterFile file{svc, dir.file("MORVANEL.txt")};
  ParameterSet params;
  ColourList colours;

  void SetUp() override {
    platform.setSecondsPerPicture(0);
    svc.screen.setGraphicsMode();
    writeBytes(file.path, FileHeader + Crlf + Crlf + record(1, 1) + record(2, 2) + record(4, 4) + record(2, 3));
  }

  // Runs the dialog with `typed` as the answer; the keys come while the
  // dialog waits for them.
  bool recall(const std::string& typed, const TextSet& texts = dutchTexts(), int16_t nr = 4) {
    // Key times count from the present clock, so a test can run the dialog several times in a row.
    double now = platform.elapsedSeconds();
    platform.keyAt(now + 1, "x");
    platform.typeAt(now + 2, typed + "\r");
    platform.keyAt(now + 3, "y");
    return recallDialog(svc, texts.recall, file, nr, params, colours);
  }

  // The screen as it stood when the dialog waited for its last key.
  const Framebuffer& lastShot() const { return platform.shots.back().screen; }
};

TEST_F(RecallTest, FoundRecordIsListedAndRead) {
  // Tones are compared from this mark on, which leaves out whatever sounded earlier.
  size_t mark = platform.toneMark();
  EXPECT_TRUE(recall("2"));
  EXPECT_EQ(params.fig, 2);
  EXPECT_EQ(platform.notesSince(mark), tune("beep"));

  const Framebuffer& fb = lastShot();
  SCOPED_TRACE(screenText(fb));
  const TextSet& t = dutchTexts();
  EXPECT_TRUE(showsText(fb, 7, 1, t.recall.title, 11));
  // The 4 is the nr argument and not a count of the file: other tests pass 12 or 1000 and see that
  // number here.
  EXPECT_TRUE(showsText(fb, 9, 1, "   > Er zijn     4 plaatjes.", 3));
  EXPECT_TRUE(showsText(fb, 10, 1, t.recall.advice, 3));
  EXPECT_TRUE(showsText(fb, 12, 1, t.recall.prompt + "2", 12));
  // The heading has 86 characters and a row 80, so the last six go to the next row.
  EXPECT_TRUE(showsText(fb, 14, 1, FileHeader.substr(0, 80), 7));
  EXPECT_TRUE(showsText(fb, 15, 1, FileHeader.substr(80), 7));
  // The screen order differs from the file: modl and kl follow c here, while ro, bet, irev and isw
  // move to the next row.
  EXPECT_TRUE(showsText(fb, 17, 1, "  2   2  57   8  41 .31234 .06789     7     2   ", 7));
  EXPECT_TRUE(showsText(fb, 18, 1, "47.2500 0.26180  1  0  ", 7));
  EXPECT_TRUE(showsText(fb, 19, 1, " 3 14  7 ", 7));
  // Three rows of 80 blanks.
  EXPECT_EQ(rowText(fb, 20) + rowText(fb, 21) + rowText(fb, 22), std::string(240, ' '));
  EXPECT_TRUE(showsText(fb, 23, 1, t.recall.keyPrompt, 3));

  // The dialog leaves a clear screen in bright white and the file closed.
  EXPECT_TRUE(testing::screenIsBlack(svc.screen.framebuffer()));
  EXPECT_EQ(svc.screen.textColour(), 15);
  EXPECT_FALSE(svc.file.isOpen());
}

TEST_F(RecallTest, NumbersNoRecordCarries) {
  struct Case {
    std::string typed;
    std::string shown;  // the number field of the not-found line
  };
  // clang-format off
  const Case cases[] = {
      {"0", "    0."}, {"3", "    3."}, {"-3", "   -3."}, {"x12", "    0."}, {"99999", "99999."},
      {"40000", "40000."}, {"-32769", "%-32769."},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Cleared so that the fig found below must come from this run and not from the case before.
    params = {};
    size_t mark = platform.toneMark();
    EXPECT_FALSE(recall(c.typed));
    // For the typed 3 this is no match: the search goes by record number, and fig = 3 belongs to
    // the last record, number 2. Only the return value tells a hit from a miss.
    EXPECT_EQ(params.fig, 3);  // every record was read: the last one stays
    EXPECT_EQ(platform.notesSince(mark), tunes({"beep", "o1l12c"}));
    const Framebuffer& fb = lastShot();
    // The field holds five characters, so 99999 fits and -32769 with its sign gets the percent
    // marker. Numbers beyond 16 bits are a plain miss and no error.
    EXPECT_TRUE(showsText(fb, 17, 1, "         geen record nr " + c.shown + "..        ", 7)) << screenText(fb);
    // After a miss the key prompt stands on row 21, after a hit on row 23.
    EXPECT_TRUE(showsText(fb, 21, 1, dutchTexts().recall.keyPrompt, 3)) << screenText(fb);
  }
}

TEST_F(RecallTest, NumberCarriedTwiceFindsTheFirst) {
  EXPECT_TRUE(recall("2"));
  // The second record with number 2 has fig = 3, so 2 shows that reading stopped at the first.
  EXPECT_EQ(params.fig, 2);
}

TEST_F(RecallTest, RecordNumbersBeyondThreeColumnsCanBeRecalled) {
  std::string wide = record(999, 7);
  // The second line is the first with its three-column number replaced by the wide form, so both
  // carry fig = 7.
  writeBytes(file.path, FileHeader + Crlf + Crlf + wide + "%1000" + wide.substr(3));
  EXPECT_TRUE(recall("1000", dutchTexts(), 1000));
  EXPECT_EQ(params.fig, 7);
  const Framebuffer& fb = lastShot();
  EXPECT_TRUE(showsText(fb, 9, 1, "   > Er zijn  1000 plaatjes.", 3)) << screenText(fb);
  // This row tells which of the two was found, since fig is the same in both.
  EXPECT_TRUE(showsText(fb, 17, 1, "%1000   7  57 ", 7)) << screenText(fb);
}

TEST_F(RecallTest, EnglishTexts) {
  const TextSet& t = englishTexts();
  EXPECT_FALSE(recall("7", t, 12));
  const Framebuffer& fb = lastShot();
  SCOPED_TRACE(screenText(fb));
  EXPECT_TRUE(showsText(fb, 7, 1, "   Reading records of parm file Morvanel.txt", 11));
  EXPECT_TRUE(showsText(fb, 9, 1, "   > There are    12 pix.", 3));
  EXPECT_TRUE(showsText(fb, 10, 1, "   > Enter greater number to stop reading...", 3));
  EXPECT_TRUE(showsText(fb, 12, 1, "            choose record nr : 7", 12));
  EXPECT_TRUE(showsText(fb, 17, 1, "         no record nr     7...        ", 7));
  EXPECT_TRUE(showsText(fb, 21, 1, "    > Press a key...", 3));
}

TEST_F(RecallTest, FileWithoutRecordsAlwaysMisses) {
  writeBytes(file.path, FileHeader + Crlf + Crlf);
  params.fig = 9;
  EXPECT_FALSE(recall("1"));
  // No record was read, so the parameters keep what they held.
  EXPECT_EQ(params.fig, 9);
}

TEST_F(RecallTest, KeyTypedAheadDoesNotEndTheFirstWait) {
  // A key already waiting is taken by the first poll; the wait needs a key
  // going down, here Shift alone.
  double now = platform.elapsedSeconds();
  // This key waits in the keyboard before the dialog starts, unlike the scheduled ones.
  svc.keyboard.keyPressed("q");
  platform.modifierAt(now + 1);
  platform.typeAt(now + 2, "1\r");
  platform.keyAt(now + 3, "y");
  EXPECT_TRUE(recallDialog(svc, dutchTexts().recall, file, 4, params, colours));
  // A q left in front of the answer would make it read as 0, as "x12" does, and no record would be
  // found.
  EXPECT_EQ(params.fig, 1);
  EXPECT_GE(platform.elapsedSeconds(), now + 3);
}

TEST_F(RecallTest, ShortEndingWaitsOneSecondAndKeepsTheScreen) {
  RecallOptions options;
  options.shortEnding = true;
  // Two positions for the number, so 100 does not fit and comes out as %100.
  options.notFoundPicture = "         geen record nr ##...        ";
  double now = platform.elapsedSeconds();
  platform.keyAt(now + 1, "x");
  platform.typeAt(now + 2, "100\r");
  platform.keyAt(now + 100, "z");  // still waiting when the dialog returns
  EXPECT_FALSE(recallDialog(svc, dutchTexts().recall, file, 4, params, colours, options));
  // The answer comes at 2 seconds and the ending adds one. Waiting for a key would have lasted
  // until the z at 100.
  EXPECT_LT(platform.elapsedSeconds(), now + 5);
  // The screen is read after the return, not from a shot, because this ending does not clear it.
  const Framebuffer& fb = svc.screen.framebuffer();
  EXPECT_TRUE(showsText(fb, 17, 1, "         geen record nr %100...        ", 7)) << screenText(fb);
  EXPECT_FALSE(svc.file.isOpen());
}

TEST_F(RecallTest, SlideshowLookupFindsNumbersInTurn) {
  svc.screen.setTextColour(12);
  // One mark serves the whole test: the two hits sound nothing, so after the miss the list holds
  // just its tune.
  size_t mark = platform.toneMark();
  EXPECT_TRUE(slideshowLookup(svc, file, 1, params, colours));
  EXPECT_EQ(params.fig, 1);
  EXPECT_TRUE(showsText(svc.screen.framebuffer(), 1, 1, " 1 ", 12));
  EXPECT_TRUE(slideshowLookup(svc, file, 2, params, colours));
  EXPECT_EQ(params.fig, 2);
  EXPECT_EQ(platform.notesSince(mark), std::vector<testing::Note>{});

  // A gap ends the show; every record was read on the way.
  EXPECT_FALSE(slideshowLookup(svc, file, 3, params, colours));
  // This comes from the last record, number 2 with fig = 3, and not from a record numbered 3.
  EXPECT_EQ(params.fig, 3);
  EXPECT_EQ(platform.notesSince(mark), tune("o1l12gc"));
  EXPECT_TRUE(showsText(svc.screen.framebuffer(), 1, 1, " 3 ", 12));
  EXPECT_FALSE(svc.file.isOpen());
}

}  // namespace
}  // namespace mv
