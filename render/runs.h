#pragma once
// What the tool does for a command line that makes sense: reads the
// pictures' source, runs them on the worker pool and writes the files asked
// for, with one message line per problem.
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

#include "render/cli.h"
#include "services/errors.h"

namespace mv::render {

// Returns the exit status; messages go to `err`, standard output to `out`.
// `terminal` is `err` when that is a terminal (or null): long runs show
// their progress there.
int runOptions(const Options& o, std::ostream& out, std::ostream& err, std::ostream* terminal = nullptr);

// What one worker holds while it makes a picture of width x height (0 x 0
// for none), and how many workers keep within `budget` bytes (1 to 1024).
long long memoryPerJob(long long width, long long height);
int jobsWithinMemory(long long width, long long height, long long budget);

// Why a record line ends before its record is complete, from the numbers
// it holds: "record 9 has 3 of the 6 colour entries its kl of 5 needs
// (kl + 1)", "record 9 ends after 4 of the 13 numbers before its colour
// entries"; empty
// when the line holds a whole record.
std::string shortRecordText(std::string_view line);

// How the read error of a parameter file reads after `recordsBefore`
// records: where the numbers ran out when the record is the file's last
// line, else the error's description and number.
std::string readErrorText(const std::string& path, size_t recordsBefore, const ErrorReport& error);

// Why `line` is not a record, from the error reading it gave: where its
// numbers run out when it ends too early, else the error.
std::string notARecordText(std::string_view line, const ErrorReport& error);

}  // namespace mv::render
