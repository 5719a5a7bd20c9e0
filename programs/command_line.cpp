/*
 * Turns the arguments of a window program into a CommandLine, or into a printed answer and an exit
 * status. answerCommandLine is the outer step: it calls parseCommandLine and prints help, version
 * or an error itself. The parser and the help text both draw on optionTable, so an option is
 * described once for the two of them. Problems found by the parser and options that do not go
 * together both leave as a CommandLineError, worded in the language of the program.
 */
#include "programs/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <ostream>

#include "services/printable.h"

#ifndef MORVANEL_VERSION
#error "MORVANEL_VERSION comes from the project version in CMake"
#endif

namespace mv {

namespace {

// The messages of the command line in both languages.
struct Words {
  const char* unknownOption;  // '%'
  const char* unexpected;     // '%'
  const char* needsValue;     // '%'
  const char* wantsNumber;    // '%' option, then '%' text
  const char* wantsNumberIn;  // '%' option, '%' low, '%' high, then '%' text
  const char* wantsWindow;    // '%' option, then '%' text
  const char* onlyWithSaver;  // '%'
  const char* notWithSaver;   // '%'
  const char* tryHelp;        // '%' program
};

// Filled by position, so the order must be that of the fields in Words, and each text needs its
// '%' marks in the order in which the values are handed to filled.
constexpr Words Dutch{
    "onbekende optie '%'",
    "onverwacht argument '%'",
    "optie '%' verwacht een waarde",
    "'%' verwacht een getal, niet '%'",
    "'%' verwacht een getal van % tot %, niet '%'",
    "'%' verwacht een venster-id (decimaal of 0x...), niet '%'",
    "'%' hoort bij --saver",
    "'%' hoort niet bij --saver",
    "probeer '% --help'",
};

constexpr Words English{
    "unknown option '%'",
    "unexpected argument '%'",
    "option '%' needs a value",
    "'%' wants a number, not '%'",
    "'%' wants a number from % to %, not '%'",
    "'%' wants a window id (decimal or 0x...), not '%'",
    "'%' goes with --saver",
    "'%' does not go with --saver",
    "try '% --help'",
};

const Words& wordsFor(const ProgramInfo& info) { return info.language == Language::Dutch ? Dutch : English; }

// The pattern with each '%' replaced by the next value.
std::string filled(const char* pattern, std::initializer_list<std::string> values) {
  std::string s;
  auto next = values.begin();
  for (const char* c = pattern; *c != '\0'; ++c) {
    // A value is copied in whole and not searched again, so with --seed and 5% the number message
    // ends in: not '5%'. Once the values are used up, a further '%' stays as it is.
    if (*c == '%' && next != values.end()) {
      s += *next++;
    } else {
      s += *c;
    }
  }
  return s;
}

[[noreturn]] void reject(const char* pattern, std::initializer_list<std::string> values) {
  throw CommandLineError{filled(pattern, values)};
}

}  // namespace

std::optional<unsigned long> parseWindowId(const std::string& text) {
  // A bare 0x is too short to count as hex; it is then read as decimal, stops at the x and is
  // refused.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  // strtoul would accept a sign or a leading blank by itself, and turn -1 into the largest
  // unsigned long.
  if (digits.empty() || digits[0] == '-' || digits[0] == '+' || digits[0] == ' ') return std::nullopt;
  char* end = nullptr;
  // strtoul sets errno on overflow but does not clear it, so an old ERANGE would spoil the test
  // below.
  errno = 0;
  const unsigned long v = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
  // The whole text must be used up and the id must be 1 to 0xFFFFFFFF; the upper bound matters
  // where unsigned long has 64 bits. 0x1A gives 26, and 010 gives 10, as base 10 knows no octal.
  if (*end != '\0' || errno == ERANGE || v == 0 || v > 0xFFFFFFFFul) return std::nullopt;
  return v;
}

namespace {

using options::Listed;
using options::Option;
using options::Range;
using options::Value;

// These numbers travel in the Option entries and come back as g.option.id, where parseCommandLine
// switches on them; a new option needs a value here, a table entry and a case there.
enum Id { File, FullScreen, Mute, Seed, Desktop, Saver, Help, Version, Root, WindowId, Delay, BuildSeconds };

constexpr Range Seconds{Range::Kind::Bounded, 0, 3600, false};

// The options of every window program, in the order of --help.
const Option Common[] = {
    Option(File, "--file")
        .takes(Value::Path, {"PAD", "PATH"})
        .explained({"parameterbestand in plaats van MORVANEL.txt hier",
                    "parameter file instead of MORVANEL.txt in this folder"}),
    Option(FullScreen, "--fullscreen")
        .explained({"start op het volle scherm (Alt+Enter wisselt)", "start on the full screen (Alt+Enter switches)"}),
    Option(Mute, "--mute")
        .explained({"zonder geluid; elke wachttijd blijft even lang", "no sound; every wait keeps its length"}),
    Option(Seed, "--seed")
        .takes(Value::Number, {"S", "S"})
        .explained({"de toevalsgenerator met S starten, niet met de klok",
                    "start the random generator from S, not from the clock"}),
    Option(Desktop, "--desktop")
        .explained({"voor het menu: gebruikersmappen, een fout ook in een kader",
                    "for the menu: the user's folders, an error also in a box"}),
};

// The screensaver mode and its options (these in the manual page only).
const Option SaverSide[] = {
    Option(Saver, "--saver")
        .explained(
            {"schermbeveiliging; de opties staan in morvanel(6)", "screensaver mode; its options are in morvanel(6)"}),
    Option(Root, "--root")
        .spelledAlso("-root")
        .explained({"op het root-venster tekenen", "draw on the root window"})
        .shown(Listed::No),
    Option(WindowId, "--window-id")
        .spelledAlso("-window-id")
        .takes(Value::Text, {"ID", "ID"})
        .explained({"in het bestaande venster ID tekenen (decimaal of 0x...)",
                    "draw into the existing window ID (decimal or 0x...)"})
        .shown(Listed::No),
    Option(Delay, "--delay")
        .takes(Value::Number, {"S", "S"})
        .in(Seconds)
        .explained({"pauze op elk af plaatje (standaard 3 s)", "pause on each finished picture (default 3 s)"})
        .shown(Listed::No),
    Option(BuildSeconds, "--build-seconds")
        .takes(Value::Number, {"S", "S"})
        .in(Seconds)
        .explained({"tekentijd van een plaatje (standaard 2 s)", "drawing time of one picture (default 2 s)"})
        .shown(Listed::No),
};

const Option Answers[] = {
    Option(Help, "--help").spelledAlso("-h").explained({"deze tekst (ook -h)", "this text (also -h)"}),
    Option(Version, "--version").explained({"naam en versie", "name and version"}).shown(Listed::WithPrevious),
};

// The message of a command line the parser cannot read.
std::string wording(const Words& w, const options::Problem& p) {
  using Kind = options::Problem::Kind;
  switch (p.kind) {
    case Kind::UnexpectedArgument: return filled(w.unexpected, {p.word});
    case Kind::MissingValue:
    case Kind::EmptyValue: return filled(w.needsValue, {p.option->name});
    case Kind::BadNumber:
      // Only a bounded option has limits to name; the casts print them as whole numbers. --delay
      // with abc gives: '--delay' wants a number from 0 to 3600, not 'abc'.
      if (p.option->range.kind == Range::Kind::Bounded) {
        return filled(w.wantsNumberIn, {p.option->name, std::to_string(static_cast<long long>(p.option->range.low)),
                                        std::to_string(static_cast<long long>(p.option->range.high)), p.value});
      }
      return filled(w.wantsNumber, {p.option->name, p.value});
    case Kind::UnknownOption:
    case Kind::GivenTwice:
    case Kind::ValueNotTaken: break;
  }
  // A repeated option, and a value given to an option that takes none, share the words of an
  // unknown option.
  return filled(w.unknownOption, {p.word});
}

}  // namespace

std::vector<options::Option> optionTable(const ProgramInfo& info) {
  std::vector<Option> table(std::begin(Common), std::end(Common));
  // Without the saver these options are missing from the table altogether, so the parser treats
  // --root like a misspelt option.
  if (info.offersSaver()) table.insert(table.end(), std::begin(SaverSide), std::end(SaverSide));
  table.insert(table.end(), std::begin(Answers), std::end(Answers));
  return table;
}

CommandLine parseCommandLine(const std::vector<std::string>& args, const ProgramInfo& info) {
  const Words& w = wordsFor(info);
  CommandLine c;
  bool help = false, version = false, saver = false;
  // Names are gathered in the order in which take sees them and judged after the whole line is
  // read, since --saver may stand behind the options that depend on it.
  std::vector<std::string> saverOnlySeen, windowOnlySeen;

  const auto take = [&](const options::Given& g) {
    const char* name = g.option.name;
    switch (static_cast<Id>(g.option.id)) {
      case Help: help = true; break;
      case Version: version = true; break;
      case Saver: saver = true; break;
      case FullScreen:
        c.fullScreen = true;
        windowOnlySeen.push_back(name);
        break;
      // --mute, --file and --seed go in neither list, so they are accepted with and without
      // --saver.
      case Mute: c.mute = true; break;
      case Desktop:
        c.desktop = true;
        windowOnlySeen.push_back(name);
        break;
      case File:
        if (g.value.empty()) reject(w.needsValue, {name});
        c.run.parameterFile = g.value;
        break;
      case Seed: c.run.seed = g.number; break;
      case Root:
        c.saver.root = true;
        saverOnlySeen.push_back(name);
        break;
      case WindowId: {
        const std::optional<unsigned long> id = parseWindowId(g.value);
        if (!id) reject(w.wantsWindow, {name, g.value});
        c.saver.windowId = *id;
        saverOnlySeen.push_back(name);
        break;
      }
      case Delay:
      case BuildSeconds:
        (g.option.id == Delay ? c.saver.delaySeconds : c.saver.buildSeconds) = static_cast<double>(g.number);
        saverOnlySeen.push_back(name);
        break;
    }
  };
  // Built outside the try block because the handler still needs it: a Problem points to its
  // Option, and wording reads the name and range through that pointer.
  const std::vector<Option> table = optionTable(info);
  try {
    options::parse(args, table, {}, take);
  } catch (const options::Problem& p) {
    throw CommandLineError{wording(w, p)};
  }

  // --help wins over --version, and both win over the saver checks: --help --root prints the help
  // without a complaint. An unreadable argument has already thrown by now, even beside --help.
  if (help) {
    c.action = CommandLine::Action::Help;
  } else if (version) {
    c.action = CommandLine::Action::Version;
  } else if (saver) {
    // The first name seen is reported: --fullscreen --desktop --saver complains about
    // --fullscreen.
    if (!windowOnlySeen.empty()) reject(w.notWithSaver, {windowOnlySeen.front()});
    c.action = CommandLine::Action::Saver;
  } else if (!saverOnlySeen.empty()) {
    reject(w.onlyWithSaver, {saverOnlySeen.front()});
  }
  return c;
}

namespace {

// Where the help texts of the options start in --help.
constexpr size_t HelpColumn = 21;

// clang-format off
const KeyHelp Keys[] = {
    {{"SPATIE", "SPACE"}, {"SPACE"},
     {"zelfde familie vasthouden / weer willekeurig", "keep the family / random again"},
     {"zelfde familie vasthouden en bewaren / weer willekeurig", "keep the family and save / random again"}},
    {{"F1 ... F4", "F1 ... F4"}, {"F1 ... F4"},
     {"een hoofdparameter een eenheid verder (na SPATIE)", "step one main parameter by one (after SPACE)"}, {}},
    {{"ENTER", "ENTER"}, {"ENTER"},
     {"het plaatje bewaren als record in het parameterbestand", "save the picture as a record in the parameter file"},
     {}},
    {{"-", "-"}, {"-"}, {"een bewaard plaatje oproepen (nog eens: uit)", "recall a saved picture (again: off)"}, {}},
    {{"+", "+"}, {"+"},
     {"slideshow van de bewaarde plaatjes (nog eens: uit)", "slideshow of the saved pictures (again: off)"}, {}},
    {{"b, c, a", "b, c, a"}, {"b , c", "a"},
     {"eerste, tweede, beide ellipsparameters laten groeien",
      "let the first, the second, both elliptic parameters grow"}, {}},
    {{"k", "k"}, {"k"}, {"kleurvariaties aan of uit", "colour variations on or off"}, {}},
    {{"ESCAPE", "ESCAPE"}, {"ESCAPE", "any other key"},
     {"stoppen; ANDERE toetsen: pauze tot de volgende toets", "stop; OTHER keys pause until the next key"}, {}},
    {{"Alt+Enter", "Alt+Enter"}, {},
     {"volledig scherm; Ctrl+S bewaart het plaatje als PNG, net als\n"
      "PrintScreen, dat veel desktops zelf voor schermafdrukken nemen",
      "full screen; Ctrl+S saves the picture as a PNG, as does\n"
      "PrintScreen, which many desktops take for their own screenshots"}, {}},
};
// clang-format on

// Where the texts of the keys start in --help.
constexpr size_t KeyColumn = 13;

std::string keyLines(const ProgramInfo& info) {
  std::string s;
  for (const KeyHelp& k : keyTable()) {
    std::string line = std::string("  ") + k.key.in(info.language);
    // At least two blanks follow the key. F1 ... F4 makes 2 + 9 characters, and 11 + 2 just
    // reaches column 13; a longer name would push its own text to the right.
    line.resize(std::max(KeyColumn, line.size() + 2), ' ');
    // An empty entry in the table has a null english text, which means that the classic program
    // uses the common help; only the space bar row has its own.
    const bool own = info.classic() && k.classic.english != nullptr;
    for (const char* c = (own ? k.classic : k.help).in(info.language); *c != '\0'; ++c) {
      line += *c;
      if (*c == '\n') line += std::string(KeyColumn, ' ');
    }
    s += line + "\n";
  }
  return s;
}

}  // namespace

std::span<const KeyHelp> keyTable() { return Keys; }

std::string helpText(const ProgramInfo& info) {
  const std::string& n = info.name;
  // Blanks as wide as the name put the second saver line under the first: the nine blanks after
  // pad match ' --saver ', so both opening brackets stand in one column.
  const std::string pad(n.size(), ' ');
  std::string s;
  if (info.language == Language::Dutch) {
    s = "Gebruik: " + n + " [--file PAD] [--fullscreen] [--mute] [--seed S]\n";
    if (info.offersSaver()) {
      s += "         " + n + " --saver [--root | --window-id ID] [--delay S]\n" + "         " + pad +
           "         [--build-seconds S] [--file PAD] [--seed S]\n";
    }
    // The option list comes from optionTable, but the usage lines above are written out by hand,
    // in both languages, and must be kept in step with it.
    s += "Tekent symmetrische tapijtdesigns, plaatje na plaatje, in een venster.\n"
         "\n" +
         options::helpLines(optionTable(info), info.language, HelpColumn) +
         "\n"
         "Toetsen na een plaatje:\n";
    s += keyLines(info);
    if (info.classic()) s += "Na de helppagina's vraagt het programma de grootte van het plaatje.\n";
  } else {
    s = "Usage: " + n + " [--file PATH] [--fullscreen] [--mute] [--seed S]\n";
    if (info.offersSaver()) {
      s += "       " + n + " --saver [--root | --window-id ID] [--delay S]\n" + "       " + pad +
           "         [--build-seconds S] [--file PATH] [--seed S]\n";
    }
    s += "Draws symmetric carpet designs, picture after picture, in a window.\n"
         "\n" +
         options::helpLines(optionTable(info), info.language, HelpColumn) +
         "\n"
         "Keys after a picture:\n";
    s += keyLines(info);
    if (info.classic()) s += "After the help pages the program asks for the size of the picture.\n";
  }
  return s;
}

std::string versionText(const ProgramInfo& info) { return info.name + " " + MORVANEL_VERSION; }

// For an unknown --foo in a program called prog the line is: prog: unknown option '--foo'; try
// 'prog --help'.
std::string errorLine(const ProgramInfo& info, const std::string& message) {
  return info.name + ": " + message + "; " + filled(wordsFor(info).tryHelp, {info.name});
}

// An exit status means the program is finished: 0 after help or version, exitstatus::Usage after
// an error. No value means that parsed is to be run. After an error parsed is as the caller left
// it, since the throw skips the assignment.
std::optional<int> answerCommandLine(const std::vector<std::string>& args, const ProgramInfo& info, std::ostream& out,
                                     std::ostream& err, CommandLine& parsed) {
  try {
    parsed = parseCommandLine(args, info);
  } catch (const CommandLineError& e) {
    // The message can quote what was typed, so the line passes through printable on its way out.
    err << printable(errorLine(info, e.message)) << '\n';
    return exitstatus::Usage;
  }
  if (parsed.action == CommandLine::Action::Help) {
    out << helpText(info);
    return 0;
  }
  if (parsed.action == CommandLine::Action::Version) {
    out << versionText(info) << '\n';
    return 0;
  }
  return std::nullopt;
}

}  // namespace mv
