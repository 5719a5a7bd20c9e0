// A seeded run against the program itself: the shell's picture cycle,
// seeded the same way, with ENTER pressed after every picture it shows.
// The tool's pictures must be what the screen showed, and its parameter
// file byte for byte what the program saved.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "render/picture.h"
#include "render/sources.h"
#include "services/keys.h"
#include "shell/program.h"
#include "shell/texts/texts.h"
#include "tests/render/support.h"

namespace mv::render::test {
namespace {

struct Shown {
  Framebuffer picture;
  ParameterSet params;  // as the save left them
  ColourList colours;
};

struct ProgramRun {
  std::vector<Shown> shown;
  int discarded = 0;
};

// The program from its first picture on: screen, generator, grid and file
// as start-up prepares them, then pictures until `count` were shown.
ProgramRun runProgram(Real seed, int count, const std::string& file) {
  HeadlessPlatform platform;
  platform.setSecondsPerPicture(0);
  Services svc(platform);
  Program program(svc, dutchTexts());
  program.file().path = file;
  program.setUpScreen();
  svc.rng.seedRandom(seed);
  program.allocateGrid();
  program.state().nr = program.prepareParameterFile();

  ProgramRun run;
  platform.keyAt(0, keys::Enter);
  while (static_cast<int>(run.shown.size()) < count) {
    if (program.picturePass() != PassOutcome::Shown) {
      ++run.discarded;
      continue;
    }
    run.shown.push_back({svc.screen.framebuffer(), program.engine().params(), program.engine().colours()});
    platform.keyAt(platform.elapsedSeconds(), keys::Enter);
  }
  return run;
}

// The time of day as decimal text that reads back as the same real.
std::string exactText(Real v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.21Lg", v);
  return text;
}

TEST(ProgramMatch, SeededRunIsWhatTheProgramShowsAndSaves) {
  // One seed from the clock exactly as start-up takes it; the others plain.
  // Among the first pictures, "0" and "1.5" meet blank pictures, "3882.6"
  // a pass with an overflow, and "15" a c above 1 that the save limits.
  HeadlessPlatform clock(45296.75);
  Services clockSvc(clock);
  const Real timeOfDay = clockSvc.timeOfDay();
  ASSERT_EQ(std::strtold(exactText(timeOfDay).c_str(), nullptr), timeOfDay);

  struct Case {
    std::string seed;
    int count;
  };
  // clang-format off
  const Case cases[] = {
      {exactText(timeOfDay), 14},
      {"0", 10},
      {"36000", 10},
      {"1.5", 10},
      {"3882.6", 10},
      {"15", 10},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE("seed " + c.seed);
    ScratchDir dir;
    const std::string programFile = dir.file("MORVANEL.txt");
    const ProgramRun program = runProgram(std::strtold(c.seed.c_str(), nullptr), c.count, programFile);

    const std::string params = dir.file("seeded.txt");
    const ToolRun tool = runTool({"--seed", c.seed, "--count", std::to_string(c.count), "--out", dir.file("pictures"),
                                  "--params", params, "--jobs", "3"});
    ASSERT_EQ(tool.status, 0) << tool.err;
    EXPECT_EQ(tool.err, "");

    for (int k = 0; k < c.count; ++k) {
      char name[16];
      std::snprintf(name, sizeof name, "%04d.png", k + 1);
      const Decoded png = decodePng(dir.file("pictures/") + name);
      ASSERT_TRUE(png.ok) << name;
      EXPECT_TRUE(png.paletteOk) << name;
      EXPECT_TRUE(samePixels(png, program.shown[static_cast<size_t>(k)].picture)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("pictures/0000.png")));
    char beyond[16];
    std::snprintf(beyond, sizeof beyond, "%04d.png", c.count + 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("pictures/") + beyond));

    EXPECT_EQ(readBytes(params), readBytes(programFile));

    // The program's own reader gets the saved parameters back.
    HeadlessPlatform platform;
    Services svc(platform);
    ParameterFile file(svc, params);
    file.openForReading();
    for (int k = 0; k < c.count; ++k) {
      SCOPED_TRACE("record " + std::to_string(k + 1));
      ASSERT_FALSE(file.atEnd());
      ParameterSet p;
      ColourList colours;
      file.readRecord(p, colours);
      const Shown& want = program.shown[static_cast<size_t>(k)];
      EXPECT_EQ(file.recnr, float(k + 1));
      EXPECT_EQ(p.fig, want.params.fig);
      EXPECT_EQ(p.fig2, want.params.fig2);
      EXPECT_EQ(p.fr, want.params.fr);
      EXPECT_EQ(p.imdl, want.params.imdl);
      EXPECT_EQ(p.irev, want.params.irev);
      EXPECT_EQ(p.isw, want.params.isw);
      EXPECT_EQ(p.kl, want.params.kl);
      EXPECT_EQ(p.modl, want.params.modl);
      // Reals come back with the decimals of their columns.
      EXPECT_NEAR(p.b, want.params.b, 5.1e-6);
      EXPECT_NEAR(p.c, want.params.c, 5.1e-6);
      EXPECT_NEAR(p.ro, want.params.ro, 5.1e-5);
      EXPECT_NEAR(p.bet, want.params.bet, 5.1e-6);
      for (int e = 0; e <= p.kl; ++e)
        EXPECT_EQ(colours.entry[static_cast<size_t>(e)], want.colours.entry[static_cast<size_t>(e)]);
    }
    EXPECT_TRUE(file.atEnd());
    file.close();
  }
}

TEST(ProgramMatch, PictureIsEveryRenderersFinishedScreen) {
  // The tool mirrors the cells into the picture without a renderer; each
  // renderer, either way round, must leave exactly that picture on the
  // program's screen. Turned pictures and colour entries beyond 15 (a
  // hand-edited record) included.
  SeedDraws draws(3.5L);
  PictureMaker maker;
  HeadlessPlatform platform;
  Services svc(platform);
  svc.screen.setGraphicsMode();
  svc.screen.setWorldWindow(-319, -239, 320, 240);
  Engine engine(svc.num, svc.rng);
  int drawable = 0;
  for (int k = 0; k < 12; ++k) {
    PictureJob job = draws.next();
    job.params.irev = static_cast<int16_t>(k % 2);
    if (k % 3 == 0) job.colours.entry[1] = static_cast<int16_t>(17 + k);
    const PictureResult picture = maker.make(job);
    if (picture.pass != PassResult::Drawable) continue;
    ++drawable;
    engine.params() = job.params;
    engine.colours() = job.colours;
    engine.cell() = CellState{};
    engine.grid().fill(0);
    engine.resetRange();
    engine.draw() = job.draw;
    ASSERT_EQ(engine.gridPass(), PassResult::Drawable);
    for (int n = 1; n <= 6; ++n) {
      for (const int16_t dir : {int16_t{1}, int16_t{-1}}) {
        engine.draw().dir = dir;
        svc.screen.clearScreen();
        engine.renderInto(n, svc.screen);
        svc.screen.flushPoints();
        EXPECT_TRUE(svc.screen.framebuffer() == *picture.image)
            << "draw " << k + 1 << " renderer " << n << " dir " << dir << " irev " << job.params.irev;
      }
    }
  }
  EXPECT_GE(drawable, 8);
}

}  // namespace
}  // namespace mv::render::test
