// The record line of the picture on the screen, as the platform learns it
// for PrintScreen: none on the help pages and in the recall dialog; for a
// drawn picture the exact values its pass used (of which ENTER saves the
// parameter file's rounding), and for a recalled one the values read from
// its record, which the dialog lists first.
#include <gtest/gtest.h>

#include <string>

#include "paramfile/record.h"
#include "services/keys.h"
#include "tests/shell/session.h"

namespace mv {
namespace {

using testing::Session;

TEST(PictureRecord, HelpDrawnSavedAndRecalled) {
  Session s;
  s.start();
  const auto& shown = s.platform.shownRecords;
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "") << "the help page shows no picture";

  s.press(keys::Enter);  // saves the picture drawn next
  const std::string bytes = testing::readBytes(s.program.file().path);
  std::string saved = bytes.substr(bytes.rfind("\r\n", bytes.size() - 3) + 2, std::string::npos);
  ASSERT_EQ(saved.substr(saved.size() - 2), "\r\n");
  saved.resize(saved.size() - 2);
  const std::string exact = shown.back();
  EXPECT_EQ(exact.substr(0, 3), "  1");
  ParameterSet used;
  ColourList usedColours;
  parseRecordLine(s.svc, exact, used, usedColours);
  EXPECT_EQ(savedParameters(used), s.params()) << "the values the pass used, as the save left them";
  EXPECT_EQ(formatRecord(s.svc.format, 1, savedParameters(used), usedColours), saved)
      << "the file keeps its own rounding of the same values";

  // A recalled picture carries the values of its record as read.
  ParameterSet read;
  ColourList readColours;
  parseRecordLine(s.svc, saved, read, readColours);
  const std::string recalled = formatExactRecord(s.svc.format, 1, read, readColours);
  s.press("-");  // recall on: the next pass opens the dialog
  const size_t before = shown.size();
  ASSERT_EQ(s.recallPass("1"), PassOutcome::Shown);
  ASSERT_GE(shown.size(), before + 2);
  EXPECT_EQ(shown[before], "") << "the dialog shows no picture";
  // Its pass sets modl again; the rest are the record's values.
  EXPECT_EQ(shown.back(), formatExactRecord(s.svc.format, 1, s.params(), s.program.engine().colours()));
  ParameterSet again = s.params();
  again.modl = read.modl;
  EXPECT_EQ(again, read) << "the recalled picture carries its record's values";
  // The dialog listed the record it found, with that same line; a number
  // no record carries lists none.
  const auto& listed = s.platform.listedRecords;
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed.back(), recalled);
  s.recallPass("7");  // recall stays on after a found record
  EXPECT_EQ(listed.size(), 1u);
}

// ENTER tells the platform which record it saved, in the program's
// language, for the window title.
TEST(PictureRecord, SaveToldWithItsNumber) {
  struct Case {
    const TextSet& texts;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {dutchTexts(), "MORVANEL \xe2\x80\x94 record 1 bewaard", "MORVANEL \xe2\x80\x94 record 2 bewaard"},
      {englishTexts(), "MORVANEL \xe2\x80\x94 saved record 1", "MORVANEL \xe2\x80\x94 saved record 2"},
  };
  for (const Case& c : cases) {
    Session s(c.texts);
    s.start();
    s.untilShown();
    EXPECT_TRUE(s.platform.savedRecords.empty());
    s.press(keys::Enter);
    ASSERT_EQ(s.platform.savedRecords.size(), 1u);
    EXPECT_EQ(s.platform.savedRecords[0].nr, 1);
    EXPECT_EQ(s.platform.savedRecords[0].note, c.first);
    s.press(keys::Enter);
    ASSERT_EQ(s.platform.savedRecords.size(), 2u);
    EXPECT_EQ(s.platform.savedRecords[1].nr, 2);
    EXPECT_EQ(s.platform.savedRecords[1].note, c.second);
  }
}

}  // namespace
}  // namespace mv
