// Any file at all: the tool ends with a status and its messages, never
// with a crash or a hang.
#include <gtest/gtest.h>

#include <random>

#include "tests/render/support.h"

namespace mv::render::test {
namespace {

// Text made of what parameter files hold, and what a hand or a damaged
// disk can add.
std::string garbage(std::mt19937& random) {
  // clang-format off
  static const std::vector<std::string> tokens = {
      "0",  "1",    "2",    "3",      "4",     "5",   "-1",  "-7",     "15",    "16",  "17",   "120",  "99",
      ".5", ".05",  "0.25", "47.25",  "99999", "-99999", "32767", "-32768", "1e30", "1e999", "-1e999", "nan",
      "inf", "%1000", "%1.00000", "abc", ",",  ",,",  "   ", "\t",   "\r\n",  "\n",  "\r",   "\x1a", "-",  "+",
      "1.5e3", "3d2", ".", "--1", "0x10", "40000",
  };
  // clang-format on
  std::string text;
  // Half of the texts begin with a proper header, so that the garbage also lands where records are
  // expected and not just where the header should be.
  if (random() % 2) text = Header + "\r\n\r\n";
  const int count = static_cast<int>(random() % 120);
  for (int k = 0; k < count; ++k) {
    text += tokens[random() % tokens.size()];
    // One token in four gets no space after it and runs into the next: 2 and 47.25 become 247.25,
    // and a comma may stick to a number.
    text += random() % 4 ? " " : "";
  }
  return text;
}

// Record lines whose fields are mostly plausible and sometimes wild: values
// beyond what the program draws, negative selectors, kl from -1 to 40.
std::string wildRecords(std::mt19937& random) {
  auto pick = [&](std::initializer_list<const char*> values) {
    return std::string(values.begin()[random() % values.size()]);
  };
  // Both ends are included, hence the + 1: number(-15, 15) picks from 31 values.
  auto number = [&](int low, int high) {
    return std::to_string(low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1)));
  };
  // Steps through the range in 100000 parts and never reaches high itself; a draw of 50000 in
  // real(0.05, 1.05) gives 0.55.
  auto real = [&](double low, double high) {
    return std::to_string(low + (high - low) * static_cast<double>(random() % 100000) / 100000.0);
  };
  // Three times in four the usual value stays, otherwise one of the odd ones replaces it. With
  // this many fields, most records still carry something odd.
  auto wild = [&](std::string usual, std::initializer_list<const char*> odd) {
    return random() % 4 ? usual : pick(odd);
  };
  std::string text = Header + "\r\n\r\n";
  const int records = 1 + static_cast<int>(random() % 4);
  for (int r = 0; r < records; ++r) {
    // Two times in three kl is from 2 to 15, otherwise one of the edge values.
    const int kl =
        random() % 3 ? 2 + static_cast<int>(random() % 14) : std::stoi(pick({"-1", "0", "1", "16", "17", "40"}));
    text += number(1, 30) + " " + wild(number(1, 4), {"0", "5", "-1", "32767"}) + " " +
            wild(number(0, 120), {"-5", "-23", "200", "32767"}) + " " + wild(number(0, 99), {"-3", "500"}) + " " +
            wild(number(0, 99), {"-1", "-8", "700"}) + " " + wild(real(0.05, 1.05), {"0", "-.5", "5", "1e30"}) + " " +
            wild(real(0.05, 1.05), {"0", "-.5", "5", "1e30"}) + " " + wild(real(5, 95), {"0", "-10", "1e20"}) + " " +
            wild(real(0.08, 0.44), {"0", "10", "-1"}) + " " + wild(number(-15, 15), {"0", "1e9", "-1e9"}) + " " +
            wild(number(0, 1), {"2", "-1"}) + " " + wild(number(0, 1), {"2", "-1"}) + " " + std::to_string(kl);
    // Writes kl + 1 colour entries, matching the kl just given: none for -1, one for 0 and 41 for
    // 40.
    for (int k = 0; k <= kl; ++k) text += " " + wild(number(0, 15), {"-1", "16", "300"});
    text += "\r\n";
  }
  return text;
}

TEST(Robustness, AnyFileEndsWithAStatusAndMessages) {
  ScratchDir dir;
  const std::string file = dir.file("MORVANEL.txt");
  // The fixed seed gives the same sequence in every run, so a failing text comes up again.
  std::mt19937 random(20240611u);
  int pictures = 0;
  for (int n = 0; n < 80; ++n) {
    const std::string text = n % 2 ? garbage(random) : wildRecords(random);
    SCOPED_TRACE(text);
    writeBytes(file, text);
    // Skips the header and the empty line after it. If the text has no such gap, npos + 4 wraps
    // round to 3, and min keeps the start within a shorter text, because substr throws beyond the
    // end.
    const size_t lineStart = std::min(text.find("\r\n\r\n") + 4, text.size());
    // Each text goes through three ways in: all records with a sheet on several jobs, one record
    // by number with its grid, and the text after the header given as a line.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--file", file, "--all", "--out", dir.file("d"), "--jobs", "3", "--sheet",
                                   dir.file("s.png")},
          std::vector<std::string>{"--file", file, "--record", "1", "--out", dir.file("one.png"), "--grid",
                                   dir.file("g.txt")},
          std::vector<std::string>{"--line", text.substr(lineStart), "--out", dir.file("line.png")}}) {
      const ToolRun r = runTool(args);
      ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status;
      if (r.status == 1) {
        // A failure must say something, and a success must say nothing on standard error.
        EXPECT_GE(r.errLines(), 1);
      } else {
        EXPECT_EQ(r.err, "");
        // Counts successful runs, not single pictures: at most 240, three for each of the 80
        // texts.
        ++pictures;
      }
    }
  }
  // The wild records do reach the pictures.
  EXPECT_GT(pictures, 10);
}

}  // namespace
}  // namespace mv::render::test
