// The pictures in docs/ are what the README's own commands make of them,
// byte for byte, so the README never shows a picture the tool no longer
// draws, nor a command that no longer draws it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/render/support.h"

namespace mv::render::test {
namespace {

const std::string SourceDir = MORVANEL_SOURCE_DIR;

// The words of a command line: blanks separate them, double quotes keep
// blanks inside one.
std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> out;
  std::string word;
  bool quoted = false, inWord = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (c == ' ' && !quoted) {
      if (inWord) out.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) out.push_back(word);
  return out;
}

struct DocCommand {
  std::vector<std::string> args;  // after the program name
  size_t target = 0;              // the argument that names the file in docs/
};

// Every command line of the README that starts with morvanel-render and
// writes a file into docs/.
std::vector<DocCommand> docCommands() {
  std::ifstream in(SourceDir + "/README.md");
  std::vector<DocCommand> commands;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("morvanel-render ", 0) != 0) continue;
    std::vector<std::string> w = words(line);
    DocCommand c;
    c.args.assign(w.begin() + 1, w.end());
    for (size_t k = 0; k < c.args.size(); ++k) {
      if (c.args[k].rfind("docs/", 0) == 0) c.target = k;
    }
    if (c.target != 0) commands.push_back(c);
  }
  return commands;
}

TEST(DocsPictures, ComeOutOfTheirReadmeCommandsByteForByte) {
  const std::vector<DocCommand> commands = docCommands();
  bool examplePng = false;
  for (DocCommand c : commands) {
    const std::string target = c.args[c.target];
    examplePng = examplePng || target == "docs/example.png";
#ifndef MORVANEL_HAVE_GIF
    if (target.size() > 4 && target.compare(target.size() - 4, 4, ".gif") == 0) continue;
#endif
    SCOPED_TRACE(target);
    ScratchDir dir;
    c.args[c.target] = dir.file(target.substr(5));
    const ToolRun r = runTool(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string made = readBytes(c.args[c.target]);
    const std::string stored = readBytes(SourceDir + "/" + target);
    EXPECT_FALSE(stored.empty());
    EXPECT_TRUE(made == stored) << target << " is not what its README command makes (" << made.size() << " bytes made, "
                                << stored.size() << " stored)";
  }
  EXPECT_TRUE(examplePng) << "the README has no command that makes docs/example.png";
}

}  // namespace
}  // namespace mv::render::test
