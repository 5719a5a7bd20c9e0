#pragma once
// The command line of the window programs: --help and --version, the
// options of a run in the window, and the screensaver's options. Parsing
// opens no window, so a wrong command line ends before any display is used.
#include <array>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "services/options.h"
#include "shell/program.h"

namespace mv {

// Language (Dutch, English) comes with the text sets, from services/words.h.

// Which of the window programs a command line belongs to.
struct ProgramInfo {
  enum class Variant { Current, Classic };  // the classic program: its keys differ a little
  enum class Saver { None, Offered };       // the screensaver mode and its options
  std::string name;                         // "morvanel", "morvanel-en", "morvanel-classic"
  Language language = Language::Dutch;
  Variant variant = Variant::Current;
  Saver saver = Saver::None;
  bool classic() const { return variant == Variant::Classic; }
  bool offersSaver() const { return saver == Saver::Offered; }
};

// The three window programs.
inline const ProgramInfo MorvanelInfo{"morvanel", Language::Dutch, ProgramInfo::Variant::Current,
                                      ProgramInfo::Saver::Offered};
inline const ProgramInfo MorvanelEnInfo{"morvanel-en", Language::English, ProgramInfo::Variant::Current,
                                        ProgramInfo::Saver::Offered};
inline const ProgramInfo MorvanelClassicInfo{"morvanel-classic", Language::Dutch, ProgramInfo::Variant::Classic,
                                             ProgramInfo::Saver::None};

// Where the screensaver draws, as the command line asks for it. A window id
// goes first; then the window the screensaver daemon names in
// XSCREENSAVER_WINDOW (with or without --root: it stands for the root
// window while the daemon runs); then the root window for --root; else a
// window of its own.
struct SaverOptions {
  bool root = false;                      // --root / -root
  std::optional<unsigned long> windowId;  // --window-id / -window-id
  double delaySeconds = 3;                // pause on each finished picture
  double buildSeconds = 2;                // drawing time of one picture
};

struct CommandLine {
  enum class Action { Run, Help, Version, Saver };
  Action action = Action::Run;
  RunSettings run;  // --file, --seed (a run and the saver alike)
  bool fullScreen = false;
  bool mute = false;
  bool desktop = false;  // --desktop: the user's folders, errors also in a message box
  SaverOptions saver;
};

// A command line that does not make sense; the message is one line in the
// program's language, without the program name.
struct CommandLineError {
  std::string message;
};

// Arguments without the program name. Throws CommandLineError.
CommandLine parseCommandLine(const std::vector<std::string>& args, const ProgramInfo& info);

// The options `info`'s program takes, in the order of its --help.
std::vector<options::Option> optionTable(const ProgramInfo& info);

// A window id as X programs print them: decimal, or hexadecimal after 0x.
std::optional<unsigned long> parseWindowId(const std::string& text);

// A key after a picture as --help lists it, in the order of the manual
// page's KEYS section.
struct KeyHelp {
  options::Words key;                 // as --help names it: "SPATIE" / "SPACE"
  std::array<const char*, 2> manual;  // the entries of the manual page's KEYS list it stands for
  options::Words help;                // what it does
  options::Words classic;             // what it does in the classic program, where that differs
};
std::span<const KeyHelp> keyTable();

// The usage and the key table, one screen of text in the program's language.
std::string helpText(const ProgramInfo& info);
// "morvanel 0.1.0"
std::string versionText(const ProgramInfo& info);
// "morvanel: unknown option '--x'; try 'morvanel --help'"
std::string errorLine(const ProgramInfo& info, const std::string& message);

namespace exitstatus {
inline constexpr int Usage = 2;
}

// Parses the command line and answers --help, --version and a wrong
// command line on `out` / `err`: returns their exit status, or nothing
// when the program is to run with `parsed`.
std::optional<int> answerCommandLine(const std::vector<std::string>& args, const ProgramInfo& info, std::ostream& out,
                                     std::ostream& err, CommandLine& parsed);

}  // namespace mv
