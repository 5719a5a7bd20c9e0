#pragma once
// The texts the program shows, one set per language. Every text is kept
// byte for byte in code page 437 (the Dutch "e acute" is byte 130); leading
// blanks are part of a text and place it on its row.
#include <string>
#include <vector>

#include "paramfile/recall_texts.h"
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
  // Recall dialog.
  RecallTexts recall;
};

const TextSet& dutchTexts();
const TextSet& englishTexts();

// The line outside the screen that tells of a save, in UTF-8:
// "MORVANEL — saved record 12", "MORVANEL — record 12 bewaard".
std::string savedRecordNote(Language language, int nr);

// Pictures that are the same in both languages.
namespace pictures {
// Top line of the picture cycle: fig, fig2, fr, imdl.
inline constexpr const char* TopLine = "##    ###    ###   ###";
}  // namespace pictures

// The classic program's own texts (Dutch only), which the current program
// does not have.
namespace classictexts {
inline constexpr const char* SizeTitle = "          Kies aantal horizontale en vertikale pixels";
inline constexpr const char* SizeProduct = "          (Product moet < 220000 zijn)";
inline constexpr const char* SizePromptHorizontal = "          Aantal pixels hor.  (100-640, default=320) -> ";
inline constexpr const char* SizePromptVertical = "          Aantal pixels vert. (100-480, default=240) -> ";
// Not-found line of the recall dialog: a two-digit field.
inline constexpr const char* RecallNotFound = "         geen record nr ##...        ";
}  // namespace classictexts

}  // namespace mv
