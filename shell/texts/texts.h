#pragma once
// The texts the program shows, one set per language. Every text is kept
// byte for byte in code page 437 (the Dutch "e acute" is byte 130); leading
// blanks are part of a text and place it on its row.
#include <string>
#include <vector>

#include "services/words.h"

namespace mv {

struct TextSet {
  // The language of the set, also that of the error report's words.
  Language language = Language::Dutch;
  // Help screen, page 1.
  std::string welcome;
  std::string credit;
  std::string design;
  std::string promptPage1;
  // Help screen, page 2.
  std::string helpTitle;
  std::vector<std::string> helpLines;  // 18 Dutch lines, 17 English ones
  std::string promptPage2;
  // Recall dialog. The "#####" fields are filled by formatNumber.
  std::string recallTitle;
  std::string recallCount;      // picture with the number of saved pictures
  std::string recallAdvice;
  std::string recallPrompt;     // ends in a blank; no question mark follows
  std::string recallNotFound;   // picture with the number typed; 8 trailing blanks
  std::string recallKeyPrompt;
};

const TextSet& dutchTexts();
const TextSet& englishTexts();

// Pictures that are the same in both languages.
namespace pictures {
// Top line of the picture cycle: fig, fig2, fr, imdl.
inline constexpr const char* TopLine = "##    ###    ###   ###";
// A recalled record on the screen: recnr, fig, fig2, fr, imdl, b, c, modl, kl ...
inline constexpr const char* RecalledFirst = "### ### ### ### ### .##### .##### #####    ##   ";
// ... then ro, bet, irev, isw ...
inline constexpr const char* RecalledSecond = "##.#### #.##### ## ##  ";
// ... then one field per colour entry, all on one line.
inline constexpr const char* RecalledColour = "## ";
}  // namespace pictures

}  // namespace mv
