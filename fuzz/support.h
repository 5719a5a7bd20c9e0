#pragma once
// What the fuzz targets share: a scratch directory of their own, the two
// ends a service may take by design, and a check that stops the run loudly.
//
// A service error ends the program with an ErrorReport, and the end of the
// headless script with ProgramExit; both are expected outcomes. Anything
// else that leaves a target (another exception, a crash, a sanitizer
// report, a failed check) is a finding.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "services/errors.h"

namespace mv::fuzz {

// A directory under the temporary directory, made once per process and
// removed when the process ends normally.
inline const std::string& scratchDirectory() {
  static const std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "morvanel-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    static std::string removeAtExit;
    removeAtExit = pattern;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removeAtExit, ec);
    });
    return pattern;
  }();
  return dir;
}

inline void writeBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
