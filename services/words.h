#pragma once
// Errors in words, in the program's language: what an error number means,
// the system's reason for a failed file operation, and the one line that
// follows the error report ("MORVANEL.txt: permission denied (...)").
#include <string>

#include "services/errors.h"

namespace mv {

enum class Language { Dutch, English };

// What an error number means: "the disk is full".
std::string errorMeaning(int number, Language language);

// The system's reason for a failure (an errno value): "permission denied".
std::string systemReason(int systemError, Language language);

// The line in words that follows the report line, without a line end.
std::string errorWords(const ErrorReport& report, Language language);

}  // namespace mv
