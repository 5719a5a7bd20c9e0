#pragma once
// The texts of the recall dialog. Each program's text set provides one; the
// "#####" fields are filled by formatNumber.
#include <string>

namespace mv {

struct RecallTexts {
  std::string title;
  std::string count;  // picture with the number of saved pictures
  std::string advice;
  std::string prompt;    // ends in a blank; no question mark follows
  std::string notFound;  // picture with the number typed; 8 trailing blanks
  std::string keyPrompt;
};

}  // namespace mv
