// morvanel-grids: the cells of seeded pictures, for comparing the desktop
// build with the web build, and the time each picture takes.
//
//   morvanel-grids SEED COUNT OUT
//
// Draws COUNT parameter sets as morvanel-render --seed SEED does and makes
// each picture (grid pass and renderer) on one thread. OUT receives, per
// draw, one byte for the pass (0 drawable, 1 empty, 2 faulted) and the 321 x
// 241 cells as little-endian 16-bit numbers, column by column. Standard
// output gets the seconds spent making the pictures.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/picture.h"
#include "render/sources.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: morvanel-grids SEED COUNT OUT\n");
    return 2;
  }
  const mv::Real seed = std::strtold(argv[1], nullptr);
  const long count = std::strtol(argv[2], nullptr, 10);
  std::FILE* out = std::fopen(argv[3], "wb");
  if (out == nullptr || count < 1) {
    std::fprintf(stderr, "morvanel-grids: cannot write %s\n", argv[3]);
    return 1;
  }
  mv::render::SeedDraws draws(seed);
  mv::render::PictureMaker maker;
  std::vector<unsigned char> record;
  double seconds = 0;
  for (long k = 0; k < count; ++k) {
    const mv::render::PictureJob job = draws.next();
    const auto start = std::chrono::steady_clock::now();
    const mv::render::PictureResult result = maker.make(job, mv::render::PictureMaker::KeepGrid::Yes);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    record.assign(1, static_cast<unsigned char>(result.pass));
    for (int i = 0; i <= 320; ++i) {
      for (int j = 0; j <= 240; ++j) {
        const auto v = static_cast<uint16_t>(result.grid ? result.grid->at(i, j) : 0);
        record.push_back(static_cast<unsigned char>(v & 0xFFu));
        record.push_back(static_cast<unsigned char>(v >> 8));
      }
    }
    std::fwrite(record.data(), 1, record.size(), out);
  }
  if (std::fclose(out) != 0) return 1;
  std::printf("%.6f\n", seconds);
  return 0;
}
