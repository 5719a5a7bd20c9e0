#include "programs/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <set>

#ifndef MORVANEL_VERSION
#error "MORVANEL_VERSION comes from the project version in CMake"
#endif

namespace mv {

namespace {

// The messages of the command line in both languages.
struct Words {
  const char* unknownOption;    // '%'
  const char* unexpected;       // '%'
  const char* needsValue;       // '%'
  const char* wantsNumber;      // '%' option, then '%' text
  const char* wantsSeconds;     // '%' option, then '%' text
  const char* wantsWindow;      // '%' option, then '%' text
  const char* onlyWithSaver;    // '%'
  const char* notWithSaver;     // '%'
  const char* tryHelp;          // '%' program
};

constexpr Words Dutch{
    "onbekende optie '%'",
    "onverwacht argument '%'",
    "optie '%' verwacht een waarde",
    "'%' verwacht een getal, niet '%'",
    "'%' verwacht een getal van 0 tot 3600, niet '%'",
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
    "'%' wants a number from 0 to 3600, not '%'",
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

// The seed is any real, as the time of day would be.
std::optional<Real> realNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const Real v = std::strtold(text.c_str(), &end);
  if (*end != '\0' || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

std::optional<unsigned long> parseWindowId(const std::string& text) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty() || digits[0] == '-' || digits[0] == '+' || digits[0] == ' ') return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
  if (*end != '\0' || errno == ERANGE || v == 0 || v > 0xFFFFFFFFul) return std::nullopt;
  return v;
}

namespace {

const std::set<std::string> Common = {"--help", "--version", "--fullscreen", "--mute", "--file", "--seed"};
// Options of the screensaver mode.
const std::set<std::string> SaverSide = {"--saver", "--root", "--window-id", "--delay", "--build-seconds"};
const std::set<std::string> Valued = {"--file", "--seed", "--window-id", "--delay", "--build-seconds"};

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args, const ProgramInfo& info) {
  const Words& w = wordsFor(info);
  CommandLine c;
  bool help = false, version = false, saver = false;
  std::vector<std::string> saverOnlySeen, windowOnlySeen;

  for (size_t k = 0; k < args.size(); ++k) {
    std::string name = args[k];
    std::optional<std::string> value;
    if (name.rfind("--", 0) == 0) {
      if (const size_t eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
      }
    } else if (name == "-root" || name == "-window-id") {
      name = "-" + name;  // the single-dash spellings of screensaver hacks
    } else if (name.empty() || name[0] != '-' || name == "-") {
      reject(w.unexpected, {name});
    }
    const bool known = Common.count(name) != 0 || (info.saver && SaverSide.count(name) != 0);
    if (!known) reject(w.unknownOption, {args[k]});
    if (Valued.count(name) != 0) {
      if (!value) {
        if (k + 1 >= args.size()) reject(w.needsValue, {name});
        value = args[++k];
      }
    } else if (value) {
      reject(w.unknownOption, {args[k]});
    }

    if (name == "--help") {
      help = true;
    } else if (name == "--version") {
      version = true;
    } else if (name == "--saver") {
      saver = true;
    } else if (name == "--fullscreen") {
      c.fullScreen = true;
      windowOnlySeen.push_back(name);
    } else if (name == "--mute") {
      c.mute = true;
    } else if (name == "--file") {
      if (value->empty()) reject(w.needsValue, {name});
      c.run.parameterFile = *value;
    } else if (name == "--seed") {
      const std::optional<Real> s = realNumber(*value);
      if (!s) reject(w.wantsNumber, {name, *value});
      c.run.seed = *s;
    } else if (name == "--root") {
      c.saver.root = true;
      saverOnlySeen.push_back(name);
    } else if (name == "--window-id") {
      const std::optional<unsigned long> id = parseWindowId(*value);
      if (!id) reject(w.wantsWindow, {name, *value});
      c.saver.windowId = *id;
      saverOnlySeen.push_back(name);
    } else {  // --delay, --build-seconds
      const std::optional<Real> s = realNumber(*value);
      if (!s || *s < 0 || *s > 3600) reject(w.wantsSeconds, {name, *value});
      (name == "--delay" ? c.saver.delaySeconds : c.saver.buildSeconds) = static_cast<double>(*s);
      saverOnlySeen.push_back(name);
    }
  }

  if (help) {
    c.action = CommandLine::Action::Help;
  } else if (version) {
    c.action = CommandLine::Action::Version;
  } else if (saver) {
    if (!windowOnlySeen.empty()) reject(w.notWithSaver, {windowOnlySeen.front()});
    c.action = CommandLine::Action::Saver;
  } else if (!saverOnlySeen.empty()) {
    reject(w.onlyWithSaver, {saverOnlySeen.front()});
  }
  return c;
}

std::string helpText(const ProgramInfo& info) {
  const std::string& n = info.name;
  const std::string pad(n.size(), ' ');
  std::string s;
  if (info.language == Language::Dutch) {
    s = "Gebruik: " + n + " [--file PAD] [--fullscreen] [--mute] [--seed S]\n";
    if (info.saver) {
      s += "         " + n + " --saver [--root | --window-id ID] [--delay S]\n" +
           "         " + pad + "         [--build-seconds S] [--file PAD] [--seed S]\n";
    }
    s += "Tekent symmetrische tapijtdesigns, plaatje na plaatje, in een venster.\n"
         "\n"
         "  --file PAD         parameterbestand in plaats van MORVANEL.txt hier\n"
         "  --fullscreen       start op het volle scherm (Alt+Enter wisselt)\n"
         "  --mute             zonder geluid; elke wachttijd blijft even lang\n"
         "  --seed S           de toevalsgenerator met S starten, niet met de klok\n";
    if (info.saver) s += "  --saver            schermbeveiliging; de opties staan in morvanel(6)\n";
    s += "  --help, --version  deze tekst; naam en versie\n"
         "\n"
         "Toetsen na een plaatje:\n";
    s += info.classic ? "  SPATIE     zelfde familie vasthouden en bewaren / weer willekeurig\n"
                      : "  SPATIE     zelfde familie vasthouden / weer willekeurig\n";
    s += "  F1 ... F4  een hoofdparameter een eenheid verder (na SPATIE)\n"
         "  ENTER      het plaatje bewaren als record in het parameterbestand\n"
         "  -          een bewaard plaatje oproepen (nog eens: uit)\n"
         "  +          slideshow van de bewaarde plaatjes (nog eens: uit)\n"
         "  b, c       eerste, tweede ellipsparameter laten groeien\n"
         "  a          b en c samen aan of uit\n"
         "  k          kleurvariaties aan of uit\n"
         "  ESCAPE     stoppen\n"
         "  ANDERE     pauze; de volgende toets gaat verder\n"
         "  Alt+Enter  volledig scherm; PrintScreen bewaart het plaatje als PNG\n";
    if (info.classic) s += "Na de helppagina's vraagt het programma de grootte van het plaatje.\n";
  } else {
    s = "Usage: " + n + " [--file PATH] [--fullscreen] [--mute] [--seed S]\n";
    if (info.saver) {
      s += "       " + n + " --saver [--root | --window-id ID] [--delay S]\n" +
           "       " + pad + "         [--build-seconds S] [--file PATH] [--seed S]\n";
    }
    s += "Draws symmetric carpet designs, picture after picture, in a window.\n"
         "\n"
         "  --file PATH        parameter file instead of MORVANEL.txt in this folder\n"
         "  --fullscreen       start on the full screen (Alt+Enter switches)\n"
         "  --mute             no sound; every wait keeps its length\n"
         "  --seed S           start the random generator from S, not from the clock\n";
    if (info.saver) s += "  --saver            screensaver mode; its options are in morvanel(6)\n";
    s += "  --help, --version  this text; name and version\n"
         "\n"
         "Keys after a picture:\n";
    s += info.classic ? "  SPACE      keep the family and save / random again\n"
                      : "  SPACE      keep the family / random again\n";
    s += "  F1 ... F4  step one main parameter by one (after SPACE)\n"
         "  ENTER      save the picture as a record in the parameter file\n"
         "  -          recall a saved picture (again: off)\n"
         "  +          slideshow of the saved pictures (again: off)\n"
         "  b, c       let the first, second elliptic parameter grow\n"
         "  a          b and c together on or off\n"
         "  k          colour variations on or off\n"
         "  ESCAPE     stop\n"
         "  OTHER      pause; the next key goes on\n"
         "  Alt+Enter  full screen; PrintScreen saves the picture as a PNG\n";
    if (info.classic) s += "After the help pages the program asks for the size of the picture.\n";
  }
  return s;
}

std::string versionText(const ProgramInfo& info) { return info.name + " " + MORVANEL_VERSION; }

std::string errorLine(const ProgramInfo& info, const std::string& message) {
  return info.name + ": " + message + "; " + filled(wordsFor(info).tryHelp, {info.name});
}

std::optional<int> answerCommandLine(const std::vector<std::string>& args, const ProgramInfo& info,
                                     std::ostream& out, std::ostream& err, CommandLine& parsed) {
  try {
    parsed = parseCommandLine(args, info);
  } catch (const CommandLineError& e) {
    err << errorLine(info, e.message) << '\n';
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
