/*
 * Builds the services, then the shell on top of them, and runs its main() through runProgram for
 * the exit status.
 */
#include "programs/entry.h"

#include "services/report.h"
#include "shell/program.h"

namespace mv {

int runMorvanel(Platform& platform, const TextSet& texts, const RunSettings& run, FileSystem& files) {
  Services svc(platform, files);
  ShellOptions options;
  options.run = run;
  Program program(svc, texts, options);
  return runProgram(
      svc, [&] { program.main(); }, texts.language);
}

}  // namespace mv
