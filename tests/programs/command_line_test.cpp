// The window programs' command line: what each option sets, the one-line
// messages of a command line that makes no sense, and the help text.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "programs/command_line.h"
#include "shell/texts/texts.h"

namespace mv {
namespace {

// Most cases here are rows of literal arguments and expected results, run through parseCommandLine
// directly or through answerCommandLine, which turns the outcome into an exit status and stream
// text. The documentation checks read the manual page and the README from the source folder with
// two line scanners, manualKeys and readmeTables, and hold them against keyTable and the help
// texts. The last check runs the table printer as a separate process and counts its rows against
// optionTable. These three references choose the program, and with it the language of the messages
// and the set of options accepted.
const ProgramInfo& Dutch = MorvanelInfo;
const ProgramInfo& English = MorvanelEnInfo;
const ProgramInfo& Classic = MorvanelClassicInfo;

using Action = CommandLine::Action;

TEST(CommandLine, WhatTheOptionsSet) {
  const struct {
    std::vector<std::string> args;
    Action action;
    std::string file;
    // An empty optional means no seed was given, which stays distinct from a seed of 0. The seeds
    // in the rows (12345, -2.5, 36000.25) are exact in binary, so they can be compared without a
    // tolerance.
    std::optional<Real> seed;
    bool fullScreen, mute;
    // The default lets rows without --desktop leave out the last value; only the rows that pass
    // the option spell it out.
    bool desktop = false;
  } cases[] = {
      {{}, Action::Run, "", std::nullopt, false, false},
      {{"--file", "ontwerpen.txt"}, Action::Run, "ontwerpen.txt", std::nullopt, false, false},
      {{"--file=/tmp/a b.txt"}, Action::Run, "/tmp/a b.txt", std::nullopt, false, false},
      {{"--file", "--mute"}, Action::Run, "--mute", std::nullopt, false, false},  // a value is taken as it is
      {{"--seed", "12345"}, Action::Run, "", 12345.0L, false, false},
      {{"--seed=-2.5"}, Action::Run, "", -2.5L, false, false},
      {{"--seed", "36000.25", "--mute", "--fullscreen"}, Action::Run, "", 36000.25L, true, true},
      {{"--file", "x", "--file", "y"}, Action::Run, "y", std::nullopt, false, false},  // the last one counts
      {{"--mute", "--help"}, Action::Help, "", std::nullopt, false, true},
      {{"--version", "--help"}, Action::Help, "", std::nullopt, false, false},
      {{"--version"}, Action::Version, "", std::nullopt, false, false},
      {{"-h"}, Action::Help, "", std::nullopt, false, false},
      {{"--desktop"}, Action::Run, "", std::nullopt, false, false, true},
      {{"--desktop", "--file", "x.txt", "--fullscreen"}, Action::Run, "x.txt", std::nullopt, true, false, true},
      {{"--saver"}, Action::Saver, "", std::nullopt, false, false},
      {{"--saver", "--mute"}, Action::Saver, "", std::nullopt, false, true},
  };
  for (const auto& c : cases) {
    // All rows share the same EXPECT lines, so the trace with the arguments is what tells a
    // failing row from the others.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandLine parsed = parseCommandLine(c.args, Dutch);
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.run.parameterFile, c.file);
    EXPECT_EQ(parsed.run.seed, c.seed);
    EXPECT_EQ(parsed.fullScreen, c.fullScreen);
    EXPECT_EQ(parsed.mute, c.mute);
    EXPECT_EQ(parsed.desktop, c.desktop);
  }
}

TEST(CommandLine, ScreensaverOptions) {
  const struct {
    std::vector<std::string> args;
    bool root;
    // Decimal and hexadecimal spellings must give the same kind of number: 0x400007 is 4 * 1048576
    // + 7 = 4194311, the value of the decimal row, and 0X1A with a capital X is 26.
    std::optional<unsigned long> window;
    // Rows that leave these options out expect the defaults, a delay of 3 and a build time of 2
    // seconds. A delay of 0 is a valid value and must not be taken for a missing one.
    double delay, build;
  } cases[] = {
      {{"--saver"}, false, std::nullopt, 3, 2},
      {{"--saver", "--root"}, true, std::nullopt, 3, 2},
      {{"--saver", "-root"}, true, std::nullopt, 3, 2},
      {{"--saver", "--window-id", "4194311"}, false, 4194311ul, 3, 2},
      {{"--saver", "-window-id", "0x400007"}, false, 0x400007ul, 3, 2},
      {{"--saver", "--window-id=0X1A"}, false, 0x1Aul, 3, 2},
      {{"--saver", "--root", "--window-id", "9"}, true, 9ul, 3, 2},
      {{"--saver", "--delay", "0"}, false, std::nullopt, 0, 2},
      {{"--delay", "7.5", "--build-seconds", "0.5", "--saver"}, false, std::nullopt, 7.5, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandLine parsed = parseCommandLine(c.args, English);
    // In the last row --saver comes after --delay and --build-seconds, so the parser may not
    // refuse those two at the moment it meets them; whether they go with --saver depends on the
    // whole line.
    EXPECT_EQ(parsed.action, Action::Saver);
    EXPECT_EQ(parsed.saver.root, c.root);
    EXPECT_EQ(parsed.saver.windowId, c.window);
    EXPECT_EQ(parsed.saver.delaySeconds, c.delay);
    EXPECT_EQ(parsed.saver.buildSeconds, c.build);
  }
}

TEST(CommandLine, CommandLinesThatMakeNoSense) {
  // clang-format off
  const struct {
    ProgramInfo info;
    std::vector<std::string> args;
    // The whole message is compared. An unknown option is quoted with its value ('--desktop=yes'),
    // a known one by name alone. An empty value after the equals sign ('--file=') counts as
    // missing, while an empty separate argument after --seed counts as a value that is no number.
    // Window ids stop below 0x100000000, which is 2 to the power 32, and 0 is refused as well.
    std::string message;
  } cases[] = {
      {English, {"--bogus"}, "unknown option '--bogus'"},
      {Dutch, {"--bogus"}, "onbekende optie '--bogus'"},
      {English, {"-H"}, "unknown option '-H'"},
      {English, {"--desktop=yes"}, "unknown option '--desktop=yes'"},
      {English, {"--saver", "--desktop"}, "'--desktop' does not go with --saver"},
      {English, {"--help=yes"}, "unknown option '--help=yes'"},
      {English, {"design.txt"}, "unexpected argument 'design.txt'"},
      {English, {"-"}, "unexpected argument '-'"},
      {English, {"--file"}, "option '--file' needs a value"},
      {English, {"--file="}, "option '--file' needs a value"},
      {Dutch, {"--seed"}, "optie '--seed' verwacht een waarde"},
      {English, {"--seed", "twelve"}, "'--seed' wants a number, not 'twelve'"},
      {English, {"--seed", "1e9999"}, "'--seed' wants a number, not '1e9999'"},
      {English, {"--seed", "nan"}, "'--seed' wants a number, not 'nan'"},
      {English, {"--seed", ""}, "'--seed' wants a number, not ''"},
      {English, {"--saver", "--delay", "-1"}, "'--delay' wants a number from 0 to 3600, not '-1'"},
      {English, {"--saver", "--build-seconds", "5000"}, "'--build-seconds' wants a number from 0 to 3600, not '5000'"},
      {English, {"--saver", "--window-id", "0"}, "'--window-id' wants a window id (decimal or 0x...), not '0'"},
      {English, {"--saver", "--window-id", "-5"}, "'--window-id' wants a window id (decimal or 0x...), not '-5'"},
      {English, {"--saver", "--window-id", "0x"}, "'--window-id' wants a window id (decimal or 0x...), not '0x'"},
      {English, {"--saver", "--window-id", "12ab"}, "'--window-id' wants a window id (decimal or 0x...), not '12ab'"},
      {English, {"--saver", "--window-id", "0x100000000"},
       "'--window-id' wants a window id (decimal or 0x...), not '0x100000000'"},
      {English, {"--root"}, "'--root' goes with --saver"},
      {Dutch, {"--delay", "4"}, "'--delay' hoort bij --saver"},
      {English, {"--saver", "--fullscreen"}, "'--fullscreen' does not go with --saver"},
      // The classic program has no screensaver mode.
      {Classic, {"--saver"}, "onbekende optie '--saver'"},
      {Classic, {"-root"}, "onbekende optie '-root'"},
      {Classic, {"--delay", "3"}, "onbekende optie '--delay'"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    try {
      parseCommandLine(c.args, c.info);
      // Reached only when the parser returned without throwing; without this line a wrongly
      // accepted command line would pass the test unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const CommandLineError& e) {
      // The exception carries the bare message. The program's name in front and the hint to try
      // --help appear only in what answerCommandLine writes to the error stream.
      EXPECT_EQ(e.message, c.message);
    }
  }
}

TEST(CommandLine, AnswersWithoutRunning) {
  const struct {
    ProgramInfo info;
    std::vector<std::string> args;
    // Status 0 goes with text on the output stream, status 2 with a one-line message on the error
    // stream; the stream not used must stay empty.
    int status;
    std::string out, err;
  } cases[] = {
      {English, {"--version"}, 0, "morvanel-en " MORVANEL_VERSION "\n", ""},
      {Classic, {"--version"}, 0, "morvanel-classic " MORVANEL_VERSION "\n", ""},
      {English, {"--x"}, 2, "", "morvanel-en: unknown option '--x'; try 'morvanel-en --help'\n"},
      {Dutch, {"--x"}, 2, "", "morvanel: onbekende optie '--x'; probeer 'morvanel --help'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::ostringstream out, err;
    CommandLine parsed;
    // The call returns an optional status. Comparing it with a plain int fails for an empty
    // optional too, so a command line that should be answered but is left to run shows up here.
    EXPECT_EQ(answerCommandLine(c.args, c.info, out, err, parsed), c.status);
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(err.str(), c.err);
  }
  std::ostringstream out, err;
  CommandLine parsed;
  // An empty status tells the caller to go on and run the program; the options then have to be in
  // parsed, which the next line checks with the seed.
  EXPECT_EQ(answerCommandLine({"--seed", "3"}, Dutch, out, err, parsed), std::nullopt);
  EXPECT_EQ(parsed.run.seed, 3.0L);
  // The joined text is empty only if both streams are.
  EXPECT_EQ(out.str() + err.str(), "");
}

// One screen of a terminal: at most 24 lines of at most 80 characters, in
// the program's language, naming every key of the picture cycle.
TEST(CommandLine, HelpIsOneScreenInTheProgramsLanguage) {
  const struct {
    ProgramInfo info;
    // The blank after the program's name matters: "Gebruik: morvanel " does not match a line that
    // begins with "Gebruik: morvanel-classic".
    std::vector<std::string> words;
  } cases[] = {
      {Dutch, {"Gebruik: morvanel ", "--saver", "SPATIE", "ESCAPE", "ANDERE", "--file PAD", "--seed S"}},
      {English, {"Usage: morvanel-en ", "--saver", "SPACE", "ESCAPE", "OTHER", "--file PATH", "--mute"}},
      {Classic, {"Gebruik: morvanel-classic ", "SPATIE", "bewaren", "grootte", "--fullscreen"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.info.name);
    const std::string help = helpText(c.info);
    std::istringstream lines(help);
    int count = 0;
    // The size is in bytes without the line end, so a character that takes several bytes in UTF-8
    // counts more than once and the limit of 80 is then stricter than the screen needs. A line end
    // at the very end of the text adds no extra line to the count.
    for (std::string line; std::getline(lines, line); ++count) EXPECT_LE(line.size(), 80u) << line;
    EXPECT_LE(count, 24);
    for (const std::string& w : c.words) EXPECT_NE(help.find(w), std::string::npos) << w;
    // Short keys are searched with two blanks on each side, so that the hyphens of the options or
    // a k inside a word cannot stand in for the key's own entry.
    for (const char* key :
         {"F1", "ENTER", "  -  ", "  +  ", "b, c, a", "  k  ", "Ctrl+S", "PrintScreen", "--desktop"}) {
      EXPECT_NE(help.find(key), std::string::npos) << key;
    }
  }
  // Classic refuses --saver as an unknown option, so its help must not offer it.
  EXPECT_EQ(helpText(Classic).find("--saver"), std::string::npos);
}

// The KEYS section of the manual page, and the keys its list names.
struct ManualKeys {
  std::string section;
  std::vector<std::string> listed;
};

ManualKeys manualKeys() {
  std::ifstream page(MORVANEL_SOURCE_DIR "/desktop/morvanel.6");
  // A non-fatal check, because the ASSERT macros return without a value and cannot be used in a
  // function that returns one. If the page cannot be opened, the result is empty.
  EXPECT_TRUE(page.good());
  ManualKeys keys;
  bool inKeys = false;
  for (std::string line; std::getline(page, line);) {
    // Each section heading sets the flag anew, so the next .Sh line after KEYS ends the section.
    // The heading of KEYS itself becomes part of the collected text.
    if (line.rfind(".Sh ", 0) == 0) inKeys = line == ".Sh KEYS";
    if (!inKeys) continue;
    keys.section += line + "\n";
    // The four characters dropped are the ".It " macro; what remains is the entry as the manual
    // source spells it, including any blank before a comma.
    if (line.rfind(".It ", 0) == 0) keys.listed.push_back(line.substr(4));
  }
  return keys;
}

// The manual page lists the keys of --help, in the same order, under the
// names the key table gives it; the window's own keys it names in a
// paragraph.
TEST(CommandLine, KeyTableMatchesTheManualPage) {
  // The names bind by position, so they depend on section being declared before listed in
  // ManualKeys.
  const auto [section, listed] = manualKeys();
  std::vector<std::string> expected;
  for (const KeyHelp& k : keyTable()) {
    // One key may have several entries in the manual; unused places in the array are null and are
    // skipped.
    for (const char* entry : k.manual) {
      if (entry != nullptr) expected.emplace_back(entry);
    }
    // A null first entry marks a key without a list item of its own, so its English name only has
    // to occur somewhere in the section's text.
    if (k.manual[0] == nullptr) {
      EXPECT_NE(section.find(k.key.english), std::string::npos) << k.key.english;
    }
  }
  // Comparing the vectors checks order and repeats too, not just which entries are present.
  EXPECT_EQ(listed, expected);
}

// The cells of each row of the tables in the README's section `heading`,
// one list per table.
std::vector<std::vector<std::vector<std::string>>> readmeTables(const std::string& heading) {
  std::ifstream readme(MORVANEL_SOURCE_DIR "/README.md");
  EXPECT_TRUE(readme.good());
  std::vector<std::vector<std::vector<std::string>>> tables;
  bool inSection = false, inTable = false, header = false;
  for (std::string line; std::getline(readme, line);) {
    // Only headings of exactly two hash signs switch the flag; a "### " line does not match, so
    // subsections stay part of their section.
    if (line.rfind("## ", 0) == 0) inSection = line == "## " + heading;
    const bool row = inSection && line.rfind('|', 0) == 0;
    // The first row after a line that is no row opens a new table. That same row is the header,
    // which is left out below, so a table with no body still counts as an empty one.
    if (row && !inTable) tables.emplace_back();
    header = row && !inTable;
    inTable = row;
    if (!row || header || line.rfind("|---", 0) == 0) continue;
    std::vector<std::string> cells;
    // Dropping the leading "| " keeps an empty first cell from appearing. "| F1 | Help |" becomes
    // "F1 | Help |" and splits into "F1" and "Help"; the closing bar yields no further cell.
    std::istringstream parts(line.substr(2));
    for (std::string cell; std::getline(parts, cell, '|');) {
      cell.erase(0, cell.find_first_not_of(' '));
      // For a cell of blanks the line above has already erased everything; the search then gives
      // npos, and npos + 1 wraps to 0, so the erase is harmless.
      cell.erase(cell.find_last_not_of(' ') + 1);
      cells.push_back(cell);
    }
    tables.back().push_back(cells);
  }
  return tables;
}

// A key's name as the README and the manual page write it: without the
// README's code marks and the manual's space before a comma.
std::string keyName(std::string name) {
  std::erase(name, '`');
  // The ellipsis takes three bytes in UTF-8, hence the 3. Its replacement contains no ellipsis, so
  // the loop ends.
  for (size_t at; (at = name.find("\xe2\x80\xa6")) != std::string::npos;) name.replace(at, 3, "...");
  // Removes one blank per round, so "b , c , a" becomes "b, c, a", and several blanks before a
  // comma go as well.
  for (size_t at; (at = name.find(" ,")) != std::string::npos;) name.erase(at, 1);
  return name;
}

// The README's key tables say what the manual page and the help pages say:
// the keys after a picture in the manual's order, each under the names the
// help pages give it in both languages, and the window's own keys, which
// --help and the manual page name too.
TEST(CommandLine, ReadmeKeyTablesMatchTheManualPageAndTheHelpPages) {
  const auto tables = readmeTables("Keys");
  // Must stop the test on failure, because both tables are indexed below.
  ASSERT_EQ(tables.size(), 2u);
  const ManualKeys manual = manualKeys();
  std::vector<std::string> keys, listed;
  for (const auto& row : tables[0]) keys.push_back(keyName(row.at(0)));
  for (const std::string& entry : manual.listed) listed.push_back(keyName(entry));
  EXPECT_EQ(keys, listed);

  std::string dutch, english;
  for (const std::string& line : dutchTexts().helpLines) dutch += line + "\n";
  for (const std::string& line : englishTexts().helpLines) english += line + "\n";
  for (const auto& row : tables[0]) {
    const std::string& names = row.at(1);
    const size_t slash = names.find(" / ");
    const std::string inDutch = names.substr(0, slash);
    // With "SPATIE / SPACE" the separator is at 6, giving "SPATIE" and, from 6 + 3 on, "SPACE".
    // Without a separator the cell is one name for both languages, and substr(0, npos) above
    // yields the whole cell too.
    const std::string inEnglish = slash == std::string::npos ? names : names.substr(slash + 3);
    for (const auto& [words, page] : {std::pair{inDutch, dutch}, std::pair{inEnglish, english}}) {
      std::istringstream parts(words);
      for (std::string name; std::getline(parts, name, ',');) {
        name.erase(0, name.find_first_not_of(' '));
        // The help lines were joined with line ends, so a name broken over two lines is not found.
        EXPECT_NE(page.find(name), std::string::npos) << name << " of " << row.at(0);
      }
    }
  }

  const std::string help = helpText(English);
  for (const auto& row : tables[1]) {
    // These cells are compared as they stand, without keyName, so the README has to spell the
    // window's keys exactly as the help and the manual do.
    EXPECT_NE(help.find(row.at(0)), std::string::npos) << row.at(0);
    EXPECT_NE(manual.section.find(row.at(0)), std::string::npos) << row.at(0);
  }
}

// The tables as the build's generators read them: thirteen fields a line,
// every option of each program once.
TEST(CommandLine, OptionTablePrinter) {
  FILE* pipe = popen(MORVANEL_OPTIONTABLE_BIN, "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char buffer[4096];
  // Output may come in pieces of any size, so each piece is appended by its length until fread
  // gives 0. Reading to the end before pclose also keeps the printer from being cut off while it
  // writes.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0);
  std::map<std::string, size_t> options;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    SCOPED_TRACE(line);
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string f; std::getline(parts, f, '\t');) fields.push_back(f);
    // getline gives no field after a final tab: "a\tb\t" splits into two, not three. Empty fields
    // in the middle do come through, so only the last one has to be added.
    if (line.back() == '\t') fields.emplace_back();
    ASSERT_EQ(fields.size(), 13u);
    ++options[fields[0]];
  }
  EXPECT_EQ(options["morvanel"], optionTable(Dutch).size());
  EXPECT_EQ(options["morvanel-en"], optionTable(English).size());
  EXPECT_EQ(options["morvanel-classic"], optionTable(Classic).size());
  EXPECT_GT(options["morvanel-render"], 20u);
  // The lookups above insert a missing program with a count of 0, and those checks then fail; a
  // size of 4 here therefore means that no fifth program was printed.
  EXPECT_EQ(options.size(), 4u);
  EXPECT_NE(text.find("morvanel-render\t--scale\t\tnumber\tK\tK\t1\t16\twhole\tyes\t\t"), std::string::npos);
  EXPECT_NE(text.find("morvanel\t--root\t-root\tnone\t"), std::string::npos);
}

}  // namespace
}  // namespace mv
