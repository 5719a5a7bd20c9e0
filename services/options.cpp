/*
 * Turns a command line into typed options by looking its words up in a caller's table, and prints
 * the help text from the same kind of table. The parser settles each word completely (lookup,
 * repeat check, value, number check) and passes it to the callback before it reads the next. The
 * first problem is thrown, so options before it have already been handed over.
 */
#include "services/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>

namespace mv::options {

namespace {

const Option* find(std::span<const Option> table, const std::string& name) {
  for (const Option& o : table) {
    if (name == o.name || (o.alias != nullptr && name == o.alias)) return &o;
  }
  return nullptr;
}

// A word that stands for an option: it starts with '-' and is more than that.
bool looksLikeOption(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

}  // namespace

// The whole text must be a number: "12abc", or "12.5" where only whole numbers are allowed, leaves
// `end` before the terminator and gives nothing. The bounds themselves are accepted.
std::optional<long double> readNumber(const std::string& text, const Range& range) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  // The conversions set errno on overflow but never clear it, so an old ERANGE would reject a good
  // number.
  errno = 0;
  long double v = 0;
  if (range.whole) {
    v = static_cast<long double>(std::strtoll(text.c_str(), &end, 10));
  } else {
    v = std::strtold(text.c_str(), &end);
  }
  // strtold also reads "inf" and "nan", hence the finiteness test.
  if (*end != '\0' || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
  if (range.kind == Range::Kind::Bounded && (v < range.low || v > range.high)) return std::nullopt;
  return v;
}

void parse(const std::vector<std::string>& args, std::span<const Option> table, const Rules& rules,
           const std::function<void(const Given&)>& take) {
  std::set<const Option*> seen;
  for (size_t k = 0; k < args.size(); ++k) {
    const std::string& word = args[k];
    std::string name = word;
    std::optional<std::string> value;
    // Only words with two dashes are split at '='; "-root=x" is looked up whole.
    if (word.rfind("--", 0) == 0) {
      if (const size_t eq = word.find('='); eq != std::string::npos) {
        value = word.substr(eq + 1);
        name.resize(eq);
      }
    }
    // Captures by reference, so a problem reports the name and value as they stand when it is
    // thrown.
    const auto problem = [&](Problem::Kind kind, const Option* option) {
      return Problem{kind, word, name, option, value.value_or("")};
    };
    if (!looksLikeOption(name)) throw problem(Problem::Kind::UnexpectedArgument, nullptr);
    const Option* option = find(table, name);
    if (option == nullptr) throw problem(Problem::Kind::UnknownOption, nullptr);
    // Keyed by table entry, so a name and its alias count as the same option.
    if (!seen.insert(option).second && rules.repeats == Rules::Repeats::Refused) {
      throw problem(Problem::Kind::GivenTwice, option);
    }
    if (option->value == Value::None) {
      if (value) throw problem(Problem::Kind::ValueNotTaken, option);
      take(Given{*option, "", 0});
      continue;
    }
    if (!value) {
      if (k + 1 >= args.size()) throw problem(Problem::Kind::MissingValue, option);
      // Steps past the value so that the loop doesn't read it as an option; `word` still refers to
      // the option.
      value = args[++k];
    }
    if (value->empty() && rules.emptyValues == Rules::EmptyValues::Refused) {
      throw problem(Problem::Kind::EmptyValue, option);
    }
    long double number = 0;
    if (option->value == Value::Number) {
      const std::optional<long double> n = readNumber(*value, option->range);
      if (!n) throw problem(Problem::Kind::BadNumber, option);
      number = *n;
    }
    take(Given{*option, *value, number});
  }
}

std::string helpLines(std::span<const Option> table, Language language, size_t column) {
  // The left part and the text of each line; an option listed with the one
  // before it joins that line: "--help, --version  this text; name and version".
  std::vector<std::pair<std::string, std::string>> lines;
  for (const Option& o : table) {
    if (o.listed == Listed::No) continue;
    std::string left = o.name;
    if (o.value != Value::None) left += std::string(" ") + o.valueName.in(language);
    if (o.listed == Listed::WithPrevious && !lines.empty()) {
      lines.back().first += ", " + left;
      lines.back().second += std::string("; ") + o.help.in(language);
    } else {
      lines.emplace_back(left, o.help.in(language));
    }
  }
  std::string s;
  for (const auto& [left, text] : lines) {
    std::string line = "  " + left;
    // With column 20, "  --file PATH" (13 characters) gets 7 blanks.
    line += line.size() < column ? std::string(column - line.size(), ' ') : "  ";
    for (const char c : text) {
      line += c;
      if (c == '\n') line += std::string(column, ' ');
    }
    s += line + "\n";
  }
  return s;
}

}  // namespace mv::options
