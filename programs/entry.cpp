#include "programs/entry.h"

#include "services/report.h"
#include "shell/program.h"

namespace mv {

int runMorvanel(Platform& platform, const TextSet& texts, const RunSettings& run) {
  Services svc(platform);
  ShellOptions options;
  options.run = run;
  Program program(svc, texts, options);
  return runProgram(svc, [&] { program.main(); }, texts.language);
}

}  // namespace mv
