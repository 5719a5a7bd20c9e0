#pragma once
// The parameter file: a header line, an empty line, then one record per
// line, each line ended by CR LF. A record holds the record number, the
// twelve picture parameters and the colour entries 0..kl, each number
// formatted through a fixed picture.
//
// Usable on its own: a tool that reads or writes records needs only the
// Services, a ParameterSet and a ColourList.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/state.h"
#include "services/services.h"

namespace mv {

namespace place {
inline constexpr int PrepareParameterFile = 701;
inline constexpr int AppendRecord = 702;
inline constexpr int ReadRecord = 703;
inline constexpr int ParseRecordLine = 704;
}  // namespace place

inline constexpr const char* ParameterFileName = "MORVANEL.txt";

namespace pictures {
inline constexpr const char* FileHeader =
    "nr  fig fig2 fr imdl   b     c     ro     bet       modl  irev isw kl :   paletkleuren";
// nr, fig, fig2, fr, imdl
inline constexpr const char* RecordIntegers = "### ### ### ### ### ";
// b, c, ro, bet, modl, irev, isw, kl
inline constexpr const char* RecordReals = ".##### .##### ##.#### #.##### #####    ##  ##  ##    ";
// one per colour entry 0..kl
inline constexpr const char* RecordColour = "## ";
// irev, isw, kl of the exact form, behind its reals
inline constexpr const char* ExactFlags = "   ##  ##  ##    ";
}  // namespace pictures

// One record as the program writes it, without the line end. Colour
// positions beyond the 16-entry list (kl = 16) are written as 0.
std::string formatRecord(NumberFormat& format, int16_t nr, const ParameterSet& p, const ColourList& colours);

// The exact form of a record: the fields of a record line in the same
// order, the integers through the same pictures, but every real (b, c, ro,
// bet, modl) written as the shortest decimal that reads back to the same
// single (at most 9 significant digits; an exponent only below 0.00001
// and from 1e9 up), each followed by one blank. It carries a picture exactly: the
// values it holds read back bit for bit, so computing them again gives the
// same cells. Any reader of record lines reads it as one record, also the
// parameter file's. Nothing is limited here: b and c of 1 or more stay as
// they are (savedParameters is the parameter file's rule, not this one).
std::string formatExactRecord(NumberFormat& format, int16_t nr, const ParameterSet& p, const ColourList& colours);

// The shortest decimal text of v that the number reader gives back as the
// same single; a value a single cannot hold (infinite, not a number) as
// printf's %.9g writes it.
std::string exactReal(float v);

// Where the numbers of a record come from: the open parameter file, or one
// line of text.
class NumberSource {
 public:
  virtual ~NumberSource() = default;
  virtual Real nextNumber() = 0;
};

// Reads the numbers of one record in their order into p (all fields but nr)
// and colours; returns the record number. Integer fields are rounded to the
// nearest, halves to even; a value beyond the 16-bit range ends the program
// with error 6. Colour entries beyond entry 15 are read and not kept.
float readRecordFrom(NumberSource& source, Services& svc, ParameterSet& p, ColourList& colours);

// One record line given as text, read by the same rules as the file: blanks
// or commas separate the numbers, a number written with the overflow marker
// "%" reads as the number behind it. A line that ends inside the record ends
// the program with error 62.
float parseRecordLine(Services& svc, std::string_view line, ParameterSet& p, ColourList& colours);

// The parameters as saving writes them: b and c of 1 or more (the growth
// cap gives exactly 1) are kept below 1 as 0.99999; the rest as they are.
ParameterSet savedParameters(ParameterSet p);

// The parameter file operations. Every operation opens the file, does its
// work and closes it again.
class ParameterFile {
 public:
  explicit ParameterFile(Services& svc, std::string filePath = ParameterFileName);

  // Creates the file with its header when it is missing or empty and
  // returns 0; otherwise reads every record (the last one stays in p and
  // colours) and returns the number of the last record, 0 without records.
  int16_t prepareParameterFile(ParameterSet& p, ColourList& colours);
  // Appends one record with the given number.
  void appendRecord(int16_t nr, const ParameterSet& p, const ColourList& colours);

  // Reading from the start: open, skip the two header lines (kept in
  // header), then readRecord while !atEnd(), then close.
  void openForReading();
  bool atEnd();
  void readRecord(ParameterSet& p, ColourList& colours);  // sets recnr
  void close();

  std::string path;
  float recnr = 0;        // number of the record read last
  std::string recnrText;  // that number as the file holds it
  std::string header[2];  // the two lines openForReading skipped
  // A program that does not prepare the file at start-up may find it
  // missing, or holding fewer than the two lines the readers skip. When
  // set, such a file reads as one without records (the header lines it
  // lacks are empty); otherwise it ends the program (errors 53 and 62).
  bool unpreparedReadsEmpty = false;

 private:
  Services& svc_;
  bool noRecords_ = false;  // the open file is unprepared: nothing to read
};

}  // namespace mv
