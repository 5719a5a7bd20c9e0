#include "render/sources.h"

#include <cmath>
#include <cstdio>

#include "paramfile/record.h"
#include "services/platform/headless/headless.h"
#include "services/services.h"

namespace mv::render {

namespace {

// A fault the reading left pending (a number too large for a single) is
// the record's: the program's next fault check would end on it.
void noteReadFault(Services& svc, PictureJob& job, int where) {
  job.readFault = svc.faults.pending();
  job.readFaultPlace = job.readFault != 0 ? where : 0;
  svc.faults.clear();
}

// The first number of a record line as it is written: up to a blank, a
// comma or a line end, tabs left out, as the numeric input takes it.
std::string firstItem(std::string_view line) {
  std::string item;
  size_t at = line.find_first_not_of(' ');
  for (; at != std::string_view::npos && at < line.size(); ++at) {
    const char c = line[at];
    if (c == ',' || c == ' ' || c == '\r' || c == '\x1a') break;
    if (c != '\t' && c != '\n') item += c;
  }
  return item;
}

}  // namespace

struct RecordReader::Source {
  explicit Source(const std::string& path) : file(svc, path) {}
  HeadlessPlatform platform;
  Services svc{platform};
  ParameterFile file;
  // Colour entries beyond a record's kl keep what the records before it
  // left there (all 0 before the first).
  ParameterSet params;
  ColourList colours;
};

RecordReader::RecordReader(const std::string& path) : source_(std::make_unique<Source>(path)) {
  try {
    source_->file.openForReading();
    opened_ = true;
  } catch (const ErrorReport& error) {
    error_ = error;
    finished_ = true;
  }
}

RecordReader::~RecordReader() {
  if (!opened_ || finished_) return;
  try {
    source_->file.close();
  } catch (const ErrorReport&) {
    // Nothing was written: a file that fails to close has been read.
  }
}

bool RecordReader::next(PictureJob& job) {
  if (finished_) return false;
  Source& s = *source_;
  try {
    if (s.file.atEnd()) {
      finished_ = true;
      s.file.close();
      return false;
    }
    s.file.readRecord(s.params, s.colours);
  } catch (const ErrorReport& error) {
    error_ = error;
    finished_ = true;
    return false;
  }
  job = PictureJob{};
  job.params = s.params;
  job.colours = s.colours;
  job.recnr = s.file.recnr;
  job.written = s.file.recnrText;
  noteReadFault(s.svc, job, place::ReadRecord);
  return true;
}

RecordsRead readRecords(const std::string& path, std::optional<Real> wanted) {
  RecordsRead read;
  {
    RecordReader reader(path);
    PictureJob job;
    while (reader.next(job)) {
      read.records.push_back(job);
      if (wanted && Real(job.recnr) == *wanted) break;
    }
    read.error = reader.error();
    read.opened = reader.opened();
  }
  return read;
}

PictureJob recordFromLine(std::string_view line) {
  HeadlessPlatform platform;
  Services svc(platform);
  PictureJob job;
  job.recnr = parseRecordLine(svc, line, job.params, job.colours);
  job.written = firstItem(line);
  noteReadFault(svc, job, place::ParseRecordLine);
  return job;
}

SeedDraws::SeedDraws(Real seed) { rng_.seedRandom(seed); }

PictureJob SeedDraws::next() {
  Engine& e = engine_;
  e.drawParameterSet();
  PictureJob job;
  job.params = e.params();
  job.colours = e.colours();
  job.draw = e.draw();
  return job;
}

namespace {
bool whole(float v) { return std::isfinite(v) && std::fabs(v) < 1e15f && std::trunc(v) == v; }
}  // namespace

std::string numberLabel(float recnr) {
  char text[40];
  if (whole(recnr)) {
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(recnr));
  } else {
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(recnr));
  }
  return text;
}

std::string fileStem(float recnr) {
  if (!whole(recnr)) return numberLabel(recnr);
  char text[40];
  const long long v = static_cast<long long>(recnr);
  std::snprintf(text, sizeof text, "%s%04lld", v < 0 ? "-" : "", v < 0 ? -v : v);
  return text;
}

std::string ordinal(long n) {
  const long tens = n % 100;
  const char* suffix = "th";
  if (tens < 11 || tens > 13) {
    switch (n % 10) {
      case 1: suffix = "st"; break;
      case 2: suffix = "nd"; break;
      case 3: suffix = "rd"; break;
      default: break;
    }
  }
  return std::to_string(n) + suffix;
}

}  // namespace mv::render
