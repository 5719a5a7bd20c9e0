// The parameter file over arbitrary bytes: the start-up scan, the recall
// dialog and the slideshow steps, a save as ENTER makes it and reading it
// back; and the record reader of the file against the one of a single line.
//
// Properties beyond "no crash":
// - the start-up scan never changes a file that is not empty (an empty one
//   gets the header and the empty line);
// - a save changes nothing before the place where appending starts, and
//   puts exactly the formatted record and CR LF there (over an end marker
//   and whatever it needs of the bytes after it);
// - after a scan that read the file through, the saved record is the last
//   record a reader finds, with the numbers of its formatted line;
// - readRecord over a file and parseRecordLine over the same bytes read the
//   same numbers, or fail with the same error.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/support.h"
#include "paramfile/recall.h"
#include "paramfile/record.h"
#include "services/platform/headless/headless.h"
#include "services/services.h"
#include "shell/texts/texts.h"

namespace mv {
namespace {

using fuzz::check;
using fuzz::completes;

const std::string FreshFile = std::string(pictures::FileHeader) + "\r\n\r\n";

// Where openAppend starts writing: at the first byte 26 among the last 256
// bytes, else at the end.
size_t appendStart(const std::string& bytes) {
  const size_t tail = bytes.size() > 256 ? bytes.size() - 256 : 0;
  const size_t marker = bytes.find('\x1a', tail);
  return marker == std::string::npos ? bytes.size() : marker;
}

// Line ends as the reader sees them: CR (with an LF after it) or a lone LF.
int lineEnds(const std::string& bytes) {
  int n = 0;
  for (size_t k = 0; k < bytes.size(); ++k) {
    if (bytes[k] == '\r') {
      ++n;
      if (k + 1 < bytes.size() && bytes[k + 1] == '\n') ++k;
    } else if (bytes[k] == '\n') {
      ++n;
    }
  }
  return n;
}

// Equal as stored, NaN equal to NaN.
bool same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

bool sameRecord(const ParameterSet& a, const ColourList& ca, const ParameterSet& b, const ColourList& cb) {
  if (a.fig != b.fig || a.fig2 != b.fig2 || a.fr != b.fr || a.imdl != b.imdl || a.irev != b.irev || a.isw != b.isw ||
      a.kl != b.kl) {
    return false;
  }
  if (!same(a.b, b.b) || !same(a.c, b.c) || !same(a.ro, b.ro) || !same(a.bet, b.bet) || !same(a.modl, b.modl)) {
    return false;
  }
  // Entries beyond kl keep what an earlier record left there.
  const int last = std::min<int>(a.kl, 15);
  for (int k = 0; k <= last; ++k) {
    if (ca.entry[static_cast<size_t>(k)] != cb.entry[static_cast<size_t>(k)]) return false;
  }
  return true;
}

struct Outcome {
  std::optional<ErrorReport> error;  // empty: read a whole record
  bool ended = false;                // the headless run ended instead
  float recnr = 0;
  ParameterSet p;
  ColourList colours;
  int pending = 0;
};

// The first record of `bytes` (no header lines), read from a file.
Outcome firstRecordOfFile(const std::string& path, const std::string& bytes) {
  fuzz::writeBytes(path, FreshFile + bytes);
  HeadlessPlatform platform;
  Services svc(platform);
  ParameterFile file(svc, path);
  Outcome o;
  try {
    file.openForReading();
    file.readRecord(o.p, o.colours);
    o.recnr = file.recnr;
  } catch (const ErrorReport& e) {
    o.error = e;
  } catch (const ProgramExit&) {
    o.ended = true;
  }
  o.pending = svc.faults.pending();
  return o;
}

// The first record of `bytes` read as one line.
Outcome firstRecordOfLine(const std::string& bytes) {
  HeadlessPlatform platform;
  Services svc(platform);
  Outcome o;
  try {
    o.recnr = parseRecordLine(svc, bytes, o.p, o.colours);
  } catch (const ErrorReport& e) {
    o.error = e;
  } catch (const ProgramExit&) {
    o.ended = true;
  }
  o.pending = svc.faults.pending();
  return o;
}

void compareReaders(const std::string& path, const std::string& bytes) {
  // The line reader takes the text of one line; the file reader goes on
  // past line ends. They agree on the numbers up to the first line end.
  const Outcome f = firstRecordOfFile(path, bytes);
  const Outcome l = firstRecordOfLine(bytes);
  check(!f.ended && !l.ended, "a reader ended the run");
  check(f.error.has_value() == l.error.has_value(), "file and line readers disagree on an error");
  if (f.error) {
    check(f.error->number == l.error->number, "file and line readers report different errors",
          std::to_string(f.error->number) + " / " + std::to_string(l.error->number));
    return;
  }
  check(f.pending == l.pending, "file and line readers leave different faults");
  check(same(f.recnr, l.recnr) && sameRecord(f.p, f.colours, l.p, l.colours),
        "file and line readers read different numbers");
}

}  // namespace
}  // namespace mv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mv;
  const std::string path = fuzz::scratchDirectory() + "/MORVANEL.txt";
  const std::string original(reinterpret_cast<const char*>(data), size);

  // The readers against each other, on the bytes as record numbers.
  compareReaders(path, original);

  // Start-up: create, or read through to continue the numbering.
  fuzz::writeBytes(path, original);
  ParameterSet p;
  ColourList colours;
  int16_t nr = 0;
  {
    HeadlessPlatform platform;
    Services svc(platform);
    ParameterFile file(svc, path);
    const bool scanned = completes([&] { nr = file.prepareParameterFile(p, colours); });
    const std::string after = fuzz::readBytes(path);
    check(after == (original.empty() ? FreshFile : original), "the start-up scan changed the file");
    // An error report ends the program; so does a pending fault at the
    // first fault check of the picture cycle.
    if (!scanned || svc.faults.pending() != 0) return 0;
  }

  // The recall dialog (record 1, then the last number the scan found) and
  // the first slideshow steps read the same bytes and leave them as they are.
  for (const int16_t wanted : {int16_t{1}, nr}) {
    HeadlessPlatform platform;
    platform.setSecondsPerPicture(0);
    platform.keyAt(1, "x");
    platform.typeAt(2, std::to_string(wanted) + "\r");
    platform.keyAt(3, "y");
    Services svc(platform);
    ParameterFile file(svc, path);
    ParameterSet q = p;
    ColourList qc = colours;
    completes([&] { recallDialog(svc, dutchTexts().recall, file, nr, q, qc); });
  }
  for (const int16_t slide : {int16_t{1}, int16_t{2}}) {
    HeadlessPlatform platform;
    Services svc(platform);
    ParameterFile file(svc, path);
    ParameterSet q = p;
    ColourList qc = colours;
    completes([&] { slideshowLookup(svc, file, slide, q, qc); });
  }
  check(fuzz::readBytes(path) == (original.empty() ? FreshFile : original), "reading the file changed it");

  // ENTER: the next number, b and c below 1, one record appended.
  const std::string before = fuzz::readBytes(path);
  const size_t start = appendStart(before);
  if (nr == INT16_MAX) return 0;  // the counter cannot advance: error 6
  ++nr;
  p = savedParameters(p);
  std::string line;
  {
    HeadlessPlatform platform;
    Services svc(platform);
    ParameterFile file(svc, path);
    line = formatRecord(svc.format, nr, p, colours);
    const bool saved = completes([&] { file.appendRecord(nr, p, colours); });
    check(saved, "a save into a writable file failed");
  }
  const std::string after = fuzz::readBytes(path);
  check(after.size() >= start && after.compare(0, start, before, 0, start) == 0,
        "a save changed what was in the file before");
  // The record replaces the end marker and everything after it: the file
  // ends with the new line.
  const std::string written = line + "\r\n";
  check(after.size() == start + written.size(), "a save left the file at the wrong length");
  check(after.compare(start, written.size(), written) == 0, "a save did not write its record line");

  // Reading back: the saved record is the last one, unless it lies behind
  // an end marker before the last 256 bytes (which appending passes by),
  // went into one of the two header lines (a file whose second line has no
  // line end), or continues a number at the very end of the file.
  if (lineEnds(before.substr(0, start)) < 2) return 0;
  if (before.find('\x1a') < start) return 0;
  if (std::string_view(" ,\r\n").find(before[start - 1]) == std::string_view::npos) return 0;
  HeadlessPlatform platform;
  Services svc(platform);
  ParameterFile file(svc, path);
  ParameterSet back;
  ColourList backColours;
  const bool read = completes([&] {
    file.openForReading();
    while (!file.atEnd()) file.readRecord(back, backColours);
    file.close();
  });
  check(read, "a file the start-up scan read through cannot be read after a save");
  check(file.recnr == static_cast<float>(nr), "the saved record is not the last one read",
        std::to_string(file.recnr) + " instead of " + std::to_string(nr));

  HeadlessPlatform linePlatform;
  Services lineSvc(linePlatform);
  ParameterSet expected;
  ColourList expectedColours;
  parseRecordLine(lineSvc, line, expected, expectedColours);
  check(sameRecord(back, backColours, expected, expectedColours), "the saved record reads back differently", line);
  return 0;
}
