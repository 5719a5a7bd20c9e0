#pragma once
// Where the pictures of a run come from: the records of a parameter file,
// one record line, or the random generator seeded as at start-up.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "render/picture.h"
#include "services/errors.h"

namespace mv::render {

struct RecordsRead {
  std::vector<PictureJob> records;  // in file order
  // Set when reading stopped on an error: in the two lines before the
  // records when `opened` is false, else in record records.size() + 1 of
  // the file. The records before it are kept.
  std::optional<ErrorReport> error;
  bool opened = false;
};

// Reads a parameter file record by record, as readRecords does, for a
// caller that takes the records a few at a time (the page's gallery reads
// large files in chunks between other work).
class RecordReader {
 public:
  // Opens the file and skips its two header lines; error() is set when
  // that fails.
  explicit RecordReader(const std::string& path);
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;
  ~RecordReader();

  // The next record into `job`; false at the end of the file or on an
  // error (then error() says which, and the reader stays there).
  bool next(PictureJob& job);
  // Set when reading stopped on an error: in the header when opened() is
  // false, else in the record after the last one next() gave.
  const std::optional<ErrorReport>& error() const { return error_; }
  bool opened() const { return opened_; }
  // True once next() has returned false.
  bool finished() const { return finished_; }

 private:
  struct Source;
  std::unique_ptr<Source> source_;
  std::optional<ErrorReport> error_;
  bool opened_ = false;
  bool finished_ = false;
};

// Reads the parameter file the way the recall dialog and the slideshow do:
// from the start, every record into one ParameterSet and ColourList, so
// colour entries beyond a record's kl keep what the records before it left
// there (all 0 before the first). With `wanted`, reading stops after the
// first record carrying that number.
RecordsRead readRecords(const std::string& path, std::optional<Real> wanted = std::nullopt);

// One record given as a line of the parameter file; the colour entries it
// does not hold are 0. Throws ErrorReport for a line that cannot be read.
PictureJob recordFromLine(std::string_view line);

// Parameter sets as the picture cycle draws them when no key is pressed:
// the parameter draw, then the random colour list (or the blank one for a
// blank picture). The draws only depend on the generator, never on the
// grid passes, so they can run ahead of the passes.
class SeedDraws {
 public:
  // Seeds as start-up does with the time of day.
  explicit SeedDraws(Real seed);
  PictureJob next();

 private:
  FaultState faults_;
  Numeric num_{faults_};
  Random rng_;
  Engine engine_{num_, rng_};
};

// A record number as text: "12", "-3", "2.5".
std::string numberLabel(float recnr);
// The file name stem of a record number: whole numbers with four digits
// at least ("0012", "-0003"), others as their label.
std::string fileStem(float recnr);
// "1st", "2nd", "3rd", "4th", "11th", ...
std::string ordinal(long n);

}  // namespace mv::render
