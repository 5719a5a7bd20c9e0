// morvanel-render: saved or seeded designs as PNG pictures and contact sheets.
#include <iostream>
#include <string>
#include <vector>

#include "render/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return mv::render::renderMain(args, std::cout, std::cerr);
}
