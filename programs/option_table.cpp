// morvanel-optiontable: prints the option tables of the four programs, one
// option a line, for what is made from them at build time (the manual
// pages' option lists, the shell completion). Not installed.
//
//   morvanel-optiontable [PROGRAM]
//
// Each line holds these fields, parted by tabs (empty where they do not
// apply; a help text of several lines is joined with blanks):
//   program  option  alias  kind  value-en  value-nl  low  high  whole
//   listed  choices  help-en  help-nl
// kind is none, number, path, text or choice; low and high are a number's
// range (empty: any finite number); whole is "whole" for whole numbers only;
// listed is yes, joined (on the line of the option before it in --help) or
// no (not in --help); choices are parted by commas.
#include <iostream>
#include <string>
#include <vector>

#include "programs/command_line.h"
#include "render/cli.h"

namespace {

using mv::options::Option;

const char* kindName(mv::options::Value v) {
  switch (v) {
    case mv::options::Value::None: return "none";
    case mv::options::Value::Number: return "number";
    case mv::options::Value::Path: return "path";
    case mv::options::Value::Text: return "text";
    case mv::options::Value::Choice: return "choice";
  }
  return "";
}

const char* listedName(mv::options::Listed l) {
  switch (l) {
    case mv::options::Listed::Yes: return "yes";
    case mv::options::Listed::WithPrevious: return "joined";
    case mv::options::Listed::No: return "no";
  }
  return "";
}

std::string oneLine(const char* text) {
  std::string s = text == nullptr ? "" : text;
  for (char& c : s) {
    if (c == '\n' || c == '\t') c = ' ';
  }
  return s;
}

// A bound as the help texts write it: whole, or with its fraction.
std::string bound(long double v) {
  const auto whole = static_cast<long long>(v);
  if (static_cast<long double>(whole) == v) return std::to_string(whole);
  std::string s = std::to_string(static_cast<double>(v));
  while (s.back() == '0') s.pop_back();
  return s;
}

void print(const std::string& program, std::span<const Option> table) {
  using mv::Language;
  for (const Option& o : table) {
    const bool number = o.value == mv::options::Value::Number;
    const bool bounded = number && o.range.kind == mv::options::Range::Kind::Bounded;
    std::string choices;
    for (const char* c : o.choices) choices += (choices.empty() ? "" : ",") + std::string(c);
    const bool valued = o.value != mv::options::Value::None;
    std::cout << program << '\t' << o.name << '\t' << (o.alias == nullptr ? "" : o.alias) << '\t' << kindName(o.value)
              << '\t' << (valued ? oneLine(o.valueName.in(Language::English)) : "") << '\t'
              << (valued ? oneLine(o.valueName.in(Language::Dutch)) : "") << '\t' << (bounded ? bound(o.range.low) : "")
              << '\t' << (bounded ? bound(o.range.high) : "") << '\t' << (number && o.range.whole ? "whole" : "")
              << '\t' << listedName(o.listed) << '\t' << choices << '\t' << oneLine(o.help.in(Language::English))
              << '\t' << oneLine(o.help.in(Language::Dutch)) << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  using mv::ProgramInfo;
  const std::vector<ProgramInfo> windowPrograms = {mv::MorvanelInfo, mv::MorvanelEnInfo, mv::MorvanelClassicInfo};
  const std::string only = argc > 1 ? argv[1] : "";
  bool found = false;
  for (const ProgramInfo& info : windowPrograms) {
    if (!only.empty() && only != info.name) continue;
    print(info.name, mv::optionTable(info));
    found = true;
  }
  if (only.empty() || only == "morvanel-render") {
    print("morvanel-render", mv::render::optionTable());
    found = true;
  }
  if (!found) {
    std::cerr << "morvanel-optiontable: no program named '" << only << "'\n";
    return 2;
  }
  return 0;
}
