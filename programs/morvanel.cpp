// The program with Dutch texts, in a window.
#include "programs/entry.h"
#include "programs/window_main.h"

int main(int argc, char** argv) {
  return mv::windowProgramMain(argc, argv, mv::MorvanelInfo, [](mv::Platform& p, const mv::RunSettings& run) {
    return mv::runMorvanel(p, mv::dutchTexts(), run);
  });
}
