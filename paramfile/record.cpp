/*
 * Turns parameter sets into record lines and back, and runs the text file that holds those lines.
 * Writing goes through the number pictures, or through exactReal where a value must survive the
 * trip unchanged. Reading has one field order, in readRecordFrom, which draws its numbers from the
 * open file or from a string. ParameterFile works on the single TextFile of the Services, so one
 * operation must close it before the next opens it.
 */
#include "paramfile/record.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "services/scan.h"

namespace mv {

namespace {

// Store of a number read from the file into a 16-bit field: nearest,
// halves to even; beyond the range is the overflow error.
int16_t toField16(Services& svc, Real v, int where) {
  if (const std::optional<int16_t> field = storeInt16(v)) return *field;
  svc.fail(err::Overflow, where);
}

class FileNumbers : public NumberSource {
 public:
  FileNumbers(TextFile& file, std::string& firstItem) : file_(file), firstItem_(firstItem) {}
  Real nextNumber() override {
    const Real v = file_.readFileNumber();
    // The record number is the first number drawn, so its text is caught here; readRecord makes a
    // new source for each record, which sets first_ again.
    if (first_) firstItem_ = file_.lastItem();
    first_ = false;
    return v;
  }

 private:
  TextFile& file_;
  std::string& firstItem_;
  bool first_ = true;
};

// The numeric input rules of the text files, applied to one line of text.
class LineNumbers : public NumberSource {
 public:
  LineNumbers(Services& svc, std::string_view text) : svc_(svc), text_(text) {}

  // readFileItem pulls bytes through peek and advance of this object. peek gives -1 at the end and
  // bytes as 0..255, so a byte of 0xFF is not taken for the end.
  Real nextNumber() override {
    if (!readFileItem(*this, item_)) svc_.fail(err::ReadPastEnd, place::ParseRecordLine);
    return fileItemValue(item_, svc_.faults);
  }

  // The bytes of the line for readFileItem.
  int peek() const noexcept { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
  void advance() noexcept { ++pos_; }

 private:
  Services& svc_;
  std::string_view text_;
  size_t pos_ = 0;
  std::string item_;
};

}  // namespace

std::string formatRecord(NumberFormat& format, int16_t nr, const ParameterSet& p, const ColourList& colours) {
  std::string line;
  format.setPicture(pictures::RecordIntegers);
  for (int16_t v : {nr, p.fig, p.fig2, p.fr, p.imdl}) line += format.formatNumber(v);
  format.setPicture(pictures::RecordReals);
  for (float v : {p.b, p.c, p.ro, p.bet, p.modl}) line += format.formatNumber(v);
  // No new picture here: RecordReals has eight fields, the reals used the first five, and these
  // three continue in the rest.
  for (int16_t v : {p.irev, p.isw, p.kl}) line += format.formatNumber(v);
  format.setPicture(pictures::RecordColour);
  for (int k = 0; k <= p.kl; ++k) line += format.formatNumber(colourAt(colours, k));
  return line;
}

std::string exactReal(float v) {
  char text[64];
  // Infinity and not-a-number leave early, since their text has no 'e' for the exponent search
  // below to find.
  if (!std::isfinite(v)) {
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    return text;
  }
  // A decimal is read into the extended real and then stored as a single,
  // so each candidate is checked through that same road. Nine significant
  // digits always come back.
  int digits = 1;
  for (; digits < 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*e", digits - 1, static_cast<double>(v));
    const float back = static_cast<float>(scanNumber(text).value);
    // Bytes are compared because == would take -0 for 0.
    if (std::memcmp(&back, &v, sizeof v) == 0) break;
  }
  // Printed again because a loop that runs out at nine digits leaves the eight-digit text behind.
  std::snprintf(text, sizeof text, "%.*e", digits - 1, static_cast<double>(v));
  // Written out without an exponent where that stays short (60, not 6e+01;
  // 0.00001, not 1e-05); the same digits either way.
  const int exponent = std::atoi(std::strchr(text, 'e') + 1);
  if (exponent >= -5 && exponent < 9) {
    // For 0.00125 the search stops at 1.25e-03: three digits, exponent -3, so 2 + 3 = 5 decimals.
    // For 60 the sum is 0 - 1, raised to 0 decimals.
    std::snprintf(text, sizeof text, "%.*f", std::max(0, digits - 1 - exponent), static_cast<double>(v));
  }
  return text;
}

std::string formatExactRecord(NumberFormat& format, int16_t nr, const ParameterSet& p, const ColourList& colours) {
  std::string line;
  format.setPicture(pictures::RecordIntegers);
  for (int16_t v : {nr, p.fig, p.fig2, p.fr, p.imdl}) line += format.formatNumber(v);
  for (float v : {p.b, p.c, p.ro, p.bet, p.modl}) line += exactReal(v) + ' ';
  format.setPicture(pictures::ExactFlags);
  for (int16_t v : {p.irev, p.isw, p.kl}) line += format.formatNumber(v);
  format.setPicture(pictures::RecordColour);
  for (int k = 0; k <= p.kl; ++k) line += format.formatNumber(colourAt(colours, k));
  return line;
}

float readRecordFrom(NumberSource& source, Services& svc, ParameterSet& p, ColourList& colours) {
  auto int16Field = [&] { return toField16(svc, source.nextNumber(), place::ReadRecord); };
  auto singleField = [&] { return svc.num.toSingle(source.nextNumber()); };
  float recnr = singleField();
  p.fig = int16Field();
  p.fig2 = int16Field();
  p.fr = int16Field();
  p.imdl = int16Field();
  p.b = singleField();
  p.c = singleField();
  p.ro = singleField();
  p.bet = singleField();
  p.modl = singleField();
  p.irev = int16Field();
  p.isw = int16Field();
  // kl comes last of the fixed fields because it says how many colours follow: kl + 1 numbers,
  // none when it is negative.
  p.kl = int16Field();
  for (int k = 0; k <= p.kl; ++k) {
    int16_t v = int16Field();
    // With kl = 16 the seventeenth number is still drawn, or the next record would start on it.
    if (k < static_cast<int>(colours.entry.size())) colours.entry[static_cast<size_t>(k)] = v;
  }
  return recnr;
}

float parseRecordLine(Services& svc, std::string_view line, ParameterSet& p, ColourList& colours) {
  LineNumbers source(svc, line);
  return readRecordFrom(source, svc, p, colours);
}

// Works on a copy, so the caller's set keeps its values. The picture of b and c has no digit
// before the point, so 1 has no place in it.
ParameterSet savedParameters(ParameterSet p) {
  constexpr float BelowOne = 0.99999f;
  if (p.b >= 1) p.b = BelowOne;
  if (p.c >= 1) p.c = BelowOne;
  return p;
}

ParameterFile::ParameterFile(Services& svc, std::string filePath) : path(std::move(filePath)), svc_(svc) {}

int16_t ParameterFile::prepareParameterFile(ParameterSet& p, ColourList& colours) {
  TextFile& file = svc_.file;
  file.openAppend(path);
  if (file.fileLength() == 0) {
    file.writeFileText(pictures::FileHeader);
    file.endFileLine();
    file.endFileLine();
    file.closeFile();
    return 0;
  }
  file.closeFile();
  openForReading();
  while (!atEnd()) readRecord(p, colours);
  close();
  return toField16(svc_, recnr, place::PrepareParameterFile);
}

void ParameterFile::appendRecord(int16_t nr, const ParameterSet& p, const ColourList& colours) {
  TextFile& file = svc_.file;
  file.openAppend(path);
  file.writeFileText(formatRecord(svc_.format, nr, p, colours));
  file.endFileLine();
  file.closeFile();
}

void ParameterFile::openForReading() {
  header[0].clear();
  header[1].clear();
  noRecords_ = false;
  if (unpreparedReadsEmpty) {
    std::error_code ec;
    // Only a clear answer that the file is missing counts; when the query itself fails, the normal
    // open is tried.
    if (!std::filesystem::exists(path, ec) && !ec) {
      noRecords_ = true;
      return;
    }
  }
  svc_.file.openInput(path);
  for (std::string& line : header) {
    if (unpreparedReadsEmpty && svc_.file.atEnd()) {
      noRecords_ = true;
      return;
    }
    line = svc_.file.readFileLine();
  }
}

// noRecords_ is tested first because openForReading may have returned without opening a file.
bool ParameterFile::atEnd() { return noRecords_ || svc_.file.atEnd(); }

void ParameterFile::readRecord(ParameterSet& p, ColourList& colours) {
  FileNumbers source(svc_.file, recnrText);
  recnr = readRecordFrom(source, svc_, p, colours);
}

void ParameterFile::close() {
  noRecords_ = false;
  svc_.file.closeFile();
}

}  // namespace mv
