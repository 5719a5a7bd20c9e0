// morvanel-render: saved or seeded designs as PNG pictures and contact sheets.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "render/cli.h"
#include "services/staged_file.h"

int main(int argc, char** argv) {
  // Ctrl+C or a kill leaves no half-written file behind, under any name.
  mv::removeStagedFilesOnInterrupt();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Long runs show their progress on a terminal, never in a pipe or a file
  // (nor under Node, whose standard error always looks like a terminal).
#if defined(__EMSCRIPTEN__)
  std::ostream* terminal = nullptr;
#else
  std::ostream* terminal = isatty(STDERR_FILENO) ? &std::cerr : nullptr;
#endif
  return mv::render::renderMain(args, std::cout, std::cerr, terminal);
}
