// The option parser: how words become options and values, what it refuses
// and in which order, and the option lines of a --help text.
#include <gtest/gtest.h>

#include "services/options.h"

namespace mv::options {
namespace {

// The order test picks out Help by its id; the other ids only fill their rows.
enum Id { File, Quiet, Count, Level, Help };

// Each text pair is Dutch first and English second, and a null Dutch text falls back to the
// English one in the help lines. The range on --count refuses 0, 100 and 1.5, while --level has no
// range and so takes -2.5.
const Option Table[] = {
    Option(File, "--file").takes(Value::Path, {"PAD", "PATH"}).explained({"bestand", "the file"}),
    Option(Quiet, "--quiet").spelledAlso("-q").explained({"stil", "no sound"}),
    Option(Count, "--count")
        .takes(Value::Number, {nullptr, "N"})
        .in({Range::Kind::Bounded, 1, 99, true})
        .explained({nullptr, "how many\nat most 99"}),
    Option(Level, "--level").takes(Value::Number, {nullptr, "L"}).explained({nullptr, "any number"}),
    Option(Help, "--help").explained({"deze tekst", "this text"}),
};

// What a command line gives, as "name=value" words.
std::vector<std::string> read(const std::vector<std::string>& args, const Rules& rules = {}) {
  std::vector<std::string> seen;
  // The callback runs for each option while parse is still going on. When parse throws, seen is
  // lost with it, so a refusal test can look only at the Problem.
  parse(args, Table, rules, [&](const Given& g) {
    // The name comes from the table row, not from the word, so -q is seen as "--quiet=". A number
    // also shows its parsed value after '#', with the six decimals of std::to_string: "7" becomes
    // "--count=7#7.000000".
    seen.push_back(std::string(g.option.name) + "=" + g.value +
                   (g.option.value == Value::Number ? "#" + std::to_string(static_cast<double>(g.number)) : ""));
  });
  return seen;
}

TEST(Options, WordsBecomeOptionsAndValues) {
  // clang-format off
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> given;
  } cases[] = {
      {{}, {}},
      {{"--file", "a b.txt", "--quiet"}, {"--file=a b.txt", "--quiet="}},
      {{"--file=x=y"}, {"--file=x=y"}},                          // the first '=' parts name and value
      {{"--file", "--quiet"}, {"--file=--quiet"}},               // the next word is the value, whatever it is
      {{"-q"}, {"--quiet="}},                                    // the other spelling
      {{"--file", "a", "--file", "b"}, {"--file=a", "--file=b"}},  // each one in turn
      {{"--file="}, {"--file="}},                                // an empty value, taken by default
      {{"--count", "7", "--level=-2.5"}, {"--count=7#7.000000", "--level=-2.5#-2.500000"}},
      {{"--count", " 5"}, {"--count= 5#5.000000"}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(read(c.args), c.given);
  }
}

TEST(Options, WhatTheParserRefuses) {
  using Kind = Problem::Kind;
  // The default rules let --file= and a second --file through, as the test above shows, so only
  // the EmptyValue and GivenTwice cases need strict. There, -q followed by --quiet shows that
  // repeats are counted by option and not by spelling.
  const Rules strict{Rules::Repeats::Refused, Rules::EmptyValues::Refused};
  const struct {
    std::vector<std::string> args;
    Rules rules;
    Kind kind;
    // word is the word as typed, and value is what follows its '=' or else the next word. So
    // --bogus=1 gives the name "--bogus" and the value "1", while --count 0 keeps "--count" as its
    // word and has "0" as value.
    std::string word, name, value;
  } cases[] = {
      {{"file.txt"}, {}, Kind::UnexpectedArgument, "file.txt", "file.txt", ""},
      {{"-"}, {}, Kind::UnexpectedArgument, "-", "-", ""},
      {{""}, {}, Kind::UnexpectedArgument, "", "", ""},
      {{"--bogus=1"}, {}, Kind::UnknownOption, "--bogus=1", "--bogus", "1"},
      {{"-q=1"}, {}, Kind::UnknownOption, "-q=1", "-q=1", ""},  // only "--" words carry a value
      {{"--"}, {}, Kind::UnknownOption, "--", "--", ""},
      {{"--quiet=yes"}, {}, Kind::ValueNotTaken, "--quiet=yes", "--quiet", "yes"},
      {{"--quiet", "--file"}, {}, Kind::MissingValue, "--file", "--file", ""},
      {{"--file="}, strict, Kind::EmptyValue, "--file=", "--file", ""},
      {{"-q", "--quiet"}, strict, Kind::GivenTwice, "--quiet", "--quiet", ""},
      {{"--count", "0"}, {}, Kind::BadNumber, "--count", "--count", "0"},
      {{"--count", "100"}, {}, Kind::BadNumber, "--count", "--count", "100"},
      {{"--count", "1.5"}, {}, Kind::BadNumber, "--count", "--count", "1.5"},
      {{"--count", "1e1"}, {}, Kind::BadNumber, "--count", "--count", "1e1"},
      {{"--count="}, {}, Kind::BadNumber, "--count=", "--count", ""},
      {{"--level", "nan"}, {}, Kind::BadNumber, "--level", "--level", "nan"},
      {{"--level", "1e9999"}, {}, Kind::BadNumber, "--level", "--level", "1e9999"},
      {{"--level", "1e-9999"}, {}, Kind::BadNumber, "--level", "--level", "1e-9999"},
      {{"--level", "3x"}, {}, Kind::BadNumber, "--level", "--level", "3x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    try {
      read(c.args, c.rules);
      ADD_FAILURE() << "accepted";
    } catch (const Problem& p) {
      EXPECT_EQ(p.kind, c.kind);
      EXPECT_EQ(p.word, c.word);
      EXPECT_EQ(p.name, c.name);
      EXPECT_EQ(p.value, c.value);
    }
  }
}

// Options are handed over as they are read, so the first wrong word wins,
// whether the parser or the program finds it wrong.
TEST(Options, OptionsArriveInTheOrderOfTheWords) {
  std::vector<std::string> seen;
  const auto take = [&](const Given& g) {
    // A std::string is no Problem, so the type that EXPECT_THROW accepts tells whether the program
    // or the parser refused first.
    if (g.option.id == Help) throw std::string("help refused");
    seen.push_back(g.option.name);
  };
  EXPECT_THROW(parse({"--quiet", "--help", "--bogus"}, Table, {}, take), std::string);
  EXPECT_EQ(seen, std::vector<std::string>{"--quiet"});
  seen.clear();
  EXPECT_THROW(parse({"--quiet", "--bogus", "--help"}, Table, {}, take), Problem);
  EXPECT_EQ(seen, std::vector<std::string>{"--quiet"});
}

TEST(Options, HelpLines) {
  const Option joined[] = {
      Option(Help, "--help").explained({"deze tekst", "this text"}),
      Option(Quiet, "--version").explained({nullptr, "name and version"}).shown(Listed::WithPrevious),
      Option(File, "--hidden").explained({nullptr, "only in the manual"}).shown(Listed::No),
      Option(Count, "--a-very-long-one").takes(Value::Text, {nullptr, "VALUE"}).explained({nullptr, "text"}),
  };
  // The last argument is the column where explanations start: "  --file PATH" is 13 characters and
  // gets three spaces to reach 16. A second line of explanation is indented to the same column.
  EXPECT_EQ(helpLines(Table, Language::English, 16),
            "  --file PATH   the file\n"
            "  --quiet       no sound\n"
            "  --count N     how many\n"
            "                at most 99\n"
            "  --level L     any number\n"
            "  --help        this text\n");
  EXPECT_EQ(helpLines(std::span(Table).first(2), Language::Dutch, 14),
            "  --file PAD  bestand\n"
            "  --quiet     stil\n");
  // "  --help, --version" fills 19 of the 20 columns, which leaves one space. The long option is
  // already 25 wide and gets two spaces instead. WithPrevious joins names with a comma and texts
  // with a semicolon, and Listed::No gives no line.
  EXPECT_EQ(helpLines(joined, Language::Dutch, 20),
            "  --help, --version deze tekst; name and version\n"
            "  --a-very-long-one VALUE  text\n");
}

}  // namespace
}  // namespace mv::options
