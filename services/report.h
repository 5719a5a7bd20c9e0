#pragma once
// The program's single end path.
#include <functional>

#include "services/services.h"
#include "services/words.h"

namespace mv {

// Runs `body` until the program ends: by ProgramExit (status 0) or by an
// ErrorReport (status 1); memory exhaustion is error 7. Then lets queued
// sound finish, restores the display, writes the report to standard error
// ("Error N at pgm-ctr: P", light grey on a terminal) followed by one line
// in words in the given language, and returns the exit status. Never lets
// an exception escape.
int runProgram(Services& services, const std::function<void()>& body, Language language = Language::Dutch);

// The report line for an error, without colour codes or line end.
std::string errorReportText(const ErrorReport& report);

}  // namespace mv
