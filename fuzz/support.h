#pragma once
// What the fuzz targets share: a scratch directory of their own, the two
// ends a service may take by design, and a check that stops the run loudly.
//
// A service error ends the program with an ErrorReport, and the end of the
// headless script with ProgramExit; both are expected outcomes. Anything
// else that leaves a target (another exception, a crash, a sanitizer
// report, a failed check) is a finding.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "services/errors.h"
#include "tests/support/scratch.h"

namespace mv::fuzz {

// A directory under the temporary directory, made once per process and
// removed when the process ends normally.
inline const std::string& scratchDirectory() {
  static const testing::ScratchDir dir("morvanel-fuzz");
  return dir.path();
}

using testing::readBytes;
using testing::writeBytes;

// Runs body; an error report or an ordinary end returns false, completion true.
template <class Body>
bool completes(Body&& body) {
  try {
    body();
    return true;
  } catch (const ErrorReport&) {
  } catch (const ProgramExit&) {
  }
  return false;
}

// A broken property: print it and abort, so libFuzzer keeps the input.
[[noreturn]] inline void broken(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "FUZZ CHECK FAILED: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

inline void check(bool ok, const char* what, const std::string& detail = {}) {
  if (!ok) broken(what, detail);
}

}  // namespace mv::fuzz
