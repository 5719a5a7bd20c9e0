// The classic program with Dutch texts, in a window.
#include "classic/classic.h"
#include "programs/window_main.h"

int main(int argc, char** argv) {
  return mv::windowProgramMain(argc, argv, mv::MorvanelClassicInfo,
                               [](mv::Platform& p, const mv::RunSettings& run) { return mv::runClassic(p, run); });
}
