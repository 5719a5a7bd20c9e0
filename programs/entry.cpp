#include "programs/entry.h"

#include "services/report.h"
#include "shell/program.h"

namespace mv {

int runMorvanel(Platform& platform, const TextSet& texts) {
  Services svc(platform);
  Program program(svc, texts);
  return runProgram(svc, [&] { program.main(); });
}

}  // namespace mv
