#pragma once
// Command-line options as tables. Each program describes its options once:
// the spellings, the kind of value and its range, and a help text in both
// languages. One parser reads a command line against such a table; the
// programs' --help, the manual pages' option lists and the shell completion
// are printed from the same tables, so they cannot drift apart.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "services/words.h"

namespace mv::options {

// What follows an option.
enum class Value {
  None,    // a switch
  Number,  // a number in `range`
  Path,    // a file or directory name
  Text,    // any other text (a record line, a size, a window id)
  Choice,  // one of `choices`
};

// A text in both languages; a null Dutch text falls back to the English one.
struct Words {
  const char* dutch = nullptr;
  const char* english = nullptr;
  const char* in(Language language) const { return language == Language::Dutch && dutch != nullptr ? dutch : english; }
};

struct Range {
  enum class Kind { Any, Bounded };  // Any: every finite number
  Kind kind = Kind::Any;
  long double low = 0, high = 0;
  bool whole = false;  // whole numbers only
};

// How an option shows in the program's --help.
enum class Listed {
  Yes,
  WithPrevious,  // on the line of the option before it: "--help, --version"
  No,            // in the manual page only
};

// One option: built in the table as
//   Option(File, "--file").takes(Value::Path, {"PAD", "PATH"}).explained({"...", "..."})
struct Option {
  int id = 0;                   // the program's own enum value for it
  const char* name = nullptr;   // "--file"
  const char* alias = nullptr;  // another spelling ("-root", "-h"), or null
  Value value = Value::None;
  Words valueName;                       // the value in the help: "PATH" / "PAD"
  Range range;                           // of a Number
  std::span<const char* const> choices;  // of a Choice
  Words help;                            // one line, or lines parted by '\n'
  Listed listed = Listed::Yes;

  constexpr Option(int id_, const char* name_) : id(id_), name(name_) {}
  constexpr Option spelledAlso(const char* other) const {
    return with([&](Option& o) { o.alias = other; });
  }
  constexpr Option takes(Value kind, Words shownAs) const {
    return with([&](Option& o) {
      o.value = kind;
      o.valueName = shownAs;
    });
  }
  constexpr Option in(Range r) const {
    return with([&](Option& o) { o.range = r; });
  }
  constexpr Option oneOf(std::span<const char* const> c) const {
    return with([&](Option& o) { o.choices = c; });
  }
  constexpr Option explained(Words text) const {
    return with([&](Option& o) { o.help = text; });
  }
  constexpr Option shown(Listed how) const {
    return with([&](Option& o) { o.listed = how; });
  }

 private:
  template <class Change>
  constexpr Option with(Change change) const {
    Option o = *this;
    change(o);
    return o;
  }
};

// One option as the command line gives it.
struct Given {
  const Option& option;
  std::string value;       // as typed; empty for a switch
  long double number = 0;  // the value of a Number
};

// How a program treats what the table does not say.
struct Rules {
  enum class Repeats { LastCounts, Refused };
  enum class EmptyValues { Taken, Refused };
  Repeats repeats = Repeats::LastCounts;
  EmptyValues emptyValues = EmptyValues::Taken;
};

// What is wrong with a command line; each program words it in its own way.
struct Problem {
  enum class Kind {
    UnknownOption,       // `word` is not in the table
    UnexpectedArgument,  // `word` is no option at all
    GivenTwice,          // with Repeats::Refused
    ValueNotTaken,       // a switch written with "=value"
    MissingValue,        // the last word wants a value
    EmptyValue,          // with EmptyValues::Refused
    BadNumber,           // `value` is not a number in the option's range
  };
  Kind kind;
  std::string word;  // the word as typed, "=value" included
  std::string name;  // the word without "=value"
  const Option* option = nullptr;
  std::string value;
};

// Reads `args` (without the program name) against `table`, left to right,
// and hands each option to `take` as it is read, so an error `take` throws
// comes in the order of the words. Throws Problem. A word "--name=value"
// carries its value; otherwise an option with a value takes the next word,
// whatever it is.
void parse(const std::vector<std::string>& args, std::span<const Option> table, const Rules& rules,
           const std::function<void(const Given&)>& take);

// `text` as a number in `range`, or nothing.
std::optional<long double> readNumber(const std::string& text, const Range& range);

// The option lines of a --help text: "  --file PATH" and the help text from
// `column` on (two blanks further when the left part reaches it), further
// lines of the help text indented to `column`.
std::string helpLines(std::span<const Option> table, Language language, size_t column);

}  // namespace mv::options
