// The record line of the picture on the screen, as the platform learns it
// for PrintScreen: none on the help pages and in the recall dialog; for a
// drawn picture the line ENTER saves, and for a recalled one its own line,
// which the dialog lists first.
#include <gtest/gtest.h>

#include <string>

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

  s.untilShown();
  s.press(keys::Enter);  // saves the picture drawn meanwhile
  const std::string bytes = testing::readBytes(s.program.file.path);
  const std::string saved = bytes.substr(bytes.rfind("\r\n", bytes.size() - 3) + 2, std::string::npos);
  ASSERT_EQ(saved.substr(saved.size() - 2), "\r\n");
  EXPECT_EQ(shown.back(), saved.substr(0, saved.size() - 2)) << "the PNG would carry another line than the file";
  EXPECT_EQ(shown.back().substr(0, 3), "  1");

  s.press("-");  // recall on: the next pass opens the dialog
  const size_t before = shown.size();
  ASSERT_EQ(s.recallPass("1"), PassOutcome::Shown);
  ASSERT_GE(shown.size(), before + 2);
  EXPECT_EQ(shown[before], "") << "the dialog shows no picture";
  EXPECT_EQ(shown.back(), saved.substr(0, saved.size() - 2)) << "the recalled picture carries its own line";
  // The dialog listed the record it found, with that same line; a number
  // no record carries lists none.
  const auto& listed = s.platform.listedRecords;
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed.back(), saved.substr(0, saved.size() - 2));
  s.recallPass("7");  // recall stays on after a found record
  EXPECT_EQ(listed.size(), 1u);
}

}  // namespace
}  // namespace mv
