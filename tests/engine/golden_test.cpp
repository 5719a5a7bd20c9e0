// Golden grids: the cells of one record per formula row of every family and
// of every modulus form, and of the first pictures of a few seeds, against
// hashes (and for a few of them the full grids) stored in tests/data/golden/
// when the engine was reviewed. A changed constant or a reordered operation
// in any formula moves cells, and so a hash, even where the one-cell tests
// of each row cannot see it.
//
// After a deliberate change to the engine, regenerate with
//   MORVANEL_GOLDEN_WRITE=1 build/tests/engine/engine_tests --gtest_filter='Golden*'
// and look at the changed pictures before committing the new data.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/engine_fixture.h"

namespace mv {
namespace {

using test::Bench;

const std::string DataDir = std::string(MORVANEL_SOURCE_DIR) + "/tests/data/golden";
const std::string HashFile = DataDir + "/grids.txt";

bool writing() {
  const char* v = std::getenv("MORVANEL_GOLDEN_WRITE");
  return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

// FNV-1a, 64 bits, over bytes.
struct Fnv {
  uint64_t h = 0xcbf29ce484222325ull;
  void byte(uint8_t b) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  void u16(uint16_t v) {
    byte(static_cast<uint8_t>(v & 0xFF));
    byte(static_cast<uint8_t>(v >> 8));
  }
  void bits(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t k = 0; k < n; ++k) byte(b[k]);
  }
};

const char* passName(PassResult r) {
  switch (r) {
    case PassResult::Drawable: return "drawable";
    case PassResult::Empty: return "empty";
    default: return "faulted";
  }
}

// Whether an entry holds the drawn parameters and colour list too.
enum class Draw { Left, Hashed };

// What a golden entry holds of one pass: its result, the range of raw
// values and every cell, column by column; for the seeds also the drawn
// parameters and colour list, so a change in the draw shows too.
std::string passHash(const Engine& e, PassResult r, Draw draw) {
  Fnv f;
  f.byte(static_cast<uint8_t>(r));
  f.u16(static_cast<uint16_t>(e.lo()));
  f.u16(static_cast<uint16_t>(e.hi()));
  f.bits(&e.params().modl, sizeof e.params().modl);
  for (int x = 0; x < e.grid().columns(); ++x)
    for (int y = 0; y < e.grid().rows(); ++y) f.u16(static_cast<uint16_t>(e.grid().at(x, y)));
  if (draw == Draw::Hashed) {
    const ParameterSet& p = e.params();
    for (int16_t v : {p.fig, p.fig2, p.fr, p.imdl, p.irev, p.isw, p.kl}) f.u16(static_cast<uint16_t>(v));
    for (float v : {p.b, p.c, p.ro, p.bet}) f.bits(&v, sizeof v);
    for (int16_t v : e.colours().entry) f.u16(static_cast<uint16_t>(v));
    f.u16(static_cast<uint16_t>(e.draw().dir));
    f.bits(&e.draw().rend, sizeof e.draw().rend);
    f.u16(static_cast<uint16_t>(e.draw().pictureMode));
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(f.h));
  return std::string(passName(r)) + " " + text;
}

// ---- the records -----------------------------------------------------------

struct GoldenRecord {
  std::string name;
  ParameterSet params;
  bool fullGrid = false;  // the whole grid is stored as well
};

ParameterSet record(int16_t fig, int16_t fig2, int16_t fr, int16_t imdl, int16_t kl) {
  return {.fig = fig,
          .fig2 = fig2,
          .fr = fr,
          .imdl = imdl,
          .b = 0.4375f,
          .c = 0.6875f,
          .ro = 17.5f,
          .bet = 0.3125f,
          .modl = 9,
          .irev = 0,
          .isw = 0,
          .kl = kl};
}

std::string label(const char* stem, int a) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%02d", stem, a);
  return text;
}

// One record per row: family 1's 23 variants, the modulus forms 0..6 spread
// over them (and the negative imdl that keeps modl); family 2's 11 radius
// rows, each with one of its 10 value rows; family 3's 2 angle rows with
// each of its 5 value rows; family 4's 9 value rows. The colour count kl
// changes from record to record, as records do.
std::vector<GoldenRecord> records() {
  std::vector<GoldenRecord> list;
  for (int16_t v = 0; v < 23; ++v)
    list.push_back(
        {label("fig1-fig2-", v), record(1, v, 0, static_cast<int16_t>(v % 7), static_cast<int16_t>(6 + v % 11))});
  list.push_back({"fig1-imdl-negative", record(1, 12, 0, -3, 16)});
  for (int16_t fr = 0; fr < 11; ++fr)
    list.push_back({label("fig2-fr-", fr),
                    record(2, static_cast<int16_t>(fr % 10), fr, 0, static_cast<int16_t>(16 - fr)), fr == 1});
  for (int16_t fr = 0; fr < 2; ++fr)
    for (int16_t v = 0; v < 5; ++v)
      list.push_back({label(fr == 0 ? "fig3-fr0-fig2-" : "fig3-fr1-fig2-", v),
                      record(3, v, fr, 0, static_cast<int16_t>(9 + v)), fr == 1 && v == 2});
  for (int16_t v = 0; v < 9; ++v)
    list.push_back({label("fig4-fig2-", v), record(4, v, 0, 0, static_cast<int16_t>(8 + v))});
  return list;
}

// Seeds as start-up gives them (time of day in clock ticks of 0.0549 s).
struct GoldenSeed {
  const char* name;
  Real seed;
  int pictures;
};
constexpr GoldenSeed Seeds[] = {
    {"seed-midnight", 0, 4},
    {"seed-morning", 33003.0L * 0.05492549321979919L, 4},
    {"seed-evening", 1234567.0L * 0.05492549321979919L, 4},
};

// ---- the stored data ---------------------------------------------------------

std::map<std::string, std::string> readHashes() {
  std::map<std::string, std::string> hashes;
  std::ifstream in(HashFile);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, pass, hash;
    fields >> name >> pass >> hash;
    hashes[name] = pass + " " + hash;
  }
  return hashes;
}

// A full grid as an 8-bit grey PNG, one pixel a cell, rows from j = 0:
// grey 128 + 7 * value, so the values -18..18 of kl up to 16 stay apart
// and the picture can be looked at.
std::string gridFile(const std::string& name) { return DataDir + "/" + name + ".png"; }

bool writeGrid(const std::string& path, const ValueGrid& g) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, static_cast<png_uint_32>(g.columns()), static_cast<png_uint_32>(g.rows()), 8,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<size_t>(g.columns()));
  for (int y = 0; y < g.rows(); ++y) {
    for (int x = 0; x < g.columns(); ++x) row[static_cast<size_t>(x)] = static_cast<png_byte>(128 + 7 * g.at(x, y));
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

// The stored grid, or an empty one when the file is missing or unreadable.
std::vector<std::vector<int>> readGrid(const std::string& path) {
  std::vector<std::vector<int>> cells;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return cells;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    cells.clear();
    return cells;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (png_get_color_type(png, info) == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) == 8) {
    std::vector<png_byte> row(width);
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, row.data(), nullptr);
      std::vector<int>& line = cells.emplace_back();
      for (png_byte b : row) line.push_back((static_cast<int>(b) - 128) / 7);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return cells;
}

// "12 cells differ, the first at i = 3, j = 40 (5, stored 4)"; empty when equal.
std::string gridDifferences(const ValueGrid& g, const std::vector<std::vector<int>>& stored) {
  if (stored.size() != static_cast<size_t>(g.rows())) return "the stored grid is missing or has another size";
  long count = 0;
  std::string first;
  for (int y = 0; y < g.rows(); ++y) {
    const std::vector<int>& line = stored[static_cast<size_t>(y)];
    if (line.size() != static_cast<size_t>(g.columns())) return "the stored grid has another size";
    for (int x = 0; x < g.columns(); ++x) {
      const int want = line[static_cast<size_t>(x)];
      if (g.at(x, y) == want) continue;
      if (count++ == 0) {
        first = "i = " + std::to_string(x) + ", j = " + std::to_string(y) + " (" + std::to_string(g.at(x, y)) +
                ", stored " + std::to_string(want) + ")";
      }
    }
  }
  return count == 0 ? "" : std::to_string(count) + " cells differ, the first at " + first;
}

// ---- the test ------------------------------------------------------------------

struct Computed {
  std::string name;
  std::string hash;
};

class Golden : public ::testing::Test {
 protected:
  static void TearDownTestSuite() {
    if (!writing()) return;
    std::ofstream out(HashFile, std::ios::trunc);
    out << "# Golden grids: name, pass result, FNV-1a 64 of the pass (tests/engine/golden_test.cpp).\n"
        << "# Regenerate: MORVANEL_GOLDEN_WRITE=1 build/tests/engine/engine_tests --gtest_filter='Golden*'\n";
    for (const Computed& c : computed()) out << c.name << ' ' << c.hash << '\n';
    computed().clear();
  }
  static std::vector<Computed>& computed() {
    static std::vector<Computed> list;
    return list;
  }

  // Compares (or, writing, keeps) one pass.
  void check(const std::string& name, const Engine& e, PassResult r, Draw draw, bool fullGrid) {
    const std::string hash = passHash(e, r, draw);
    if (writing()) {
      computed().push_back({name, hash});
      if (fullGrid) {
        EXPECT_TRUE(writeGrid(gridFile(name), e.grid())) << name;
      }
      return;
    }
    static const std::map<std::string, std::string> stored = readHashes();
    const auto found = stored.find(name);
    ASSERT_NE(found, stored.end()) << name << " has no stored hash in " << HashFile;
    if (fullGrid) {
      EXPECT_EQ(gridDifferences(e.grid(), readGrid(gridFile(name))), "") << name;
    }
    EXPECT_EQ(hash, found->second) << name;
  }
};

TEST_F(Golden, OneRecordPerFormulaRow) {
  for (const GoldenRecord& g : records()) {
    Bench t;
    Engine& e = t.engine;
    e.params() = g.params;
    e.draw().pictureMode = 1;
    const PassResult r = e.gridPass();
    EXPECT_EQ(r, PassResult::Drawable) << g.name;
    check(g.name, e, r, Draw::Left, g.fullGrid);
  }
}

// The cycle without keys: each picture's draw, then its pass, in one engine
// whose per-cell quantities run on from picture to picture.
TEST_F(Golden, FirstPicturesOfSeeds) {
  for (const GoldenSeed& s : Seeds) {
    Bench t;
    Engine& e = t.engine;
    t.rng.seedRandom(s.seed);
    for (int n = 1; n <= s.pictures; ++n) {
      e.drawParameterSet();
      const PassResult r = e.gridPass();
      check(std::string(s.name) + "-" + std::to_string(n), e, r, Draw::Hashed, n == 1 && s.seed == 0);
      t.faults.clear();
      e.resetRange();
    }
  }
}

}  // namespace
}  // namespace mv
