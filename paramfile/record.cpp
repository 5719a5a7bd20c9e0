#include "paramfile/record.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <locale.h>

namespace mv {

namespace {

// Entry k of the list, or 0 for a position the 16-entry list does not have.
int16_t colourAt(const ColourList& colours, int k) {
  return k >= 0 && k < static_cast<int>(colours.entry.size()) ? colours.entry[k] : int16_t{0};
}

// Store of a number read from the file into a 16-bit field: nearest,
// halves to even; beyond the range is the overflow error.
int16_t toField16(Services& svc, Real v, int where) {
  if (!(v > -32768.5L && v < 32767.5L)) {
    if (v == -32768.5L) return INT16_MIN;
    svc.fail(err::Overflow, where);
  }
  return static_cast<int16_t>(std::nearbyint(v));
}

class FileNumbers : public NumberSource {
 public:
  explicit FileNumbers(TextFile& file) : file_(file) {}
  Real nextNumber() override { return file_.readFileNumber(); }

 private:
  TextFile& file_;
};

// The numeric input rules of the text files, applied to one line of text.
class LineNumbers : public NumberSource {
 public:
  LineNumbers(Services& svc, std::string_view text) : svc_(svc), text_(text) {}

  Real nextNumber() override {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    if (pos_ >= text_.size() || text_[pos_] == '\x1a') svc_.fail(err::ReadPastEnd, place::ParseRecordLine);

    std::string item;
    while (pos_ < text_.size()) {
      char ch = text_[pos_];
      if (ch == ',' || ch == ' ' || ch == '\r' || ch == '\n' || ch == '\x1a') break;
      ++pos_;
      if (ch == '\t') continue;
      if (item.size() < 255) item += ch;
    }
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n')) ++pos_;
    if (pos_ < text_.size()) {
      if (text_[pos_] == ',') {
        ++pos_;
      } else if (text_[pos_] == '\r') {
        ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
      }
    }
    return itemValue(item);
  }

 private:
  // The longest beginning that forms a decimal number, after an optional
  // overflow marker; 0 without digits. A number beyond the extended range
  // is the overflow fault.
  Real itemValue(const std::string& item) {
    size_t k = 0;
    if (k < item.size() && item[k] == '%') ++k;
    std::string number;
    if (k < item.size() && (item[k] == '+' || item[k] == '-')) number += item[k++];
    bool digits = false;
    while (k < item.size() && std::isdigit(static_cast<unsigned char>(item[k]))) {
      number += item[k++];
      digits = true;
    }
    if (k < item.size() && item[k] == '.') {
      number += item[k++];
      while (k < item.size() && std::isdigit(static_cast<unsigned char>(item[k]))) {
        number += item[k++];
        digits = true;
      }
    }
    if (!digits) return 0;
    if (k < item.size() && (item[k] == 'E' || item[k] == 'e' || item[k] == 'D' || item[k] == 'd')) {
      size_t e = k + 1;
      std::string exponent = "E";
      if (e < item.size() && (item[e] == '+' || item[e] == '-')) exponent += item[e++];
      bool expDigits = false;
      while (e < item.size() && std::isdigit(static_cast<unsigned char>(item[e]))) {
        exponent += item[e++];
        expDigits = true;
      }
      if (expDigits) number += exponent;
    }
    // Read in the "C" locale, whatever locale a tool has set.
    static locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    Real v = cLocale != static_cast<locale_t>(0) ? ::strtold_l(number.c_str(), nullptr, cLocale)
                                                 : std::strtold(number.c_str(), nullptr);
    if (std::isinf(v)) svc_.faults.raise(err::Overflow);
    return v;
  }

  Services& svc_;
  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

std::string formatRecord(NumberFormat& format, int16_t nr, const ParameterSet& p,
                         const ColourList& colours) {
  std::string line;
  format.setPicture(pictures::RecordIntegers);
  for (int16_t v : {nr, p.fig, p.fig2, p.fr, p.imdl}) line += format.formatNumber(v);
  format.setPicture(pictures::RecordReals);
  for (float v : {p.b, p.c, p.ro, p.bet, p.modl}) line += format.formatNumber(v);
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
  p.kl = int16Field();
  for (int k = 0; k <= p.kl; ++k) {
    int16_t v = int16Field();
    if (k < static_cast<int>(colours.entry.size())) colours.entry[k] = v;
  }
  return recnr;
}

float parseRecordLine(Services& svc, std::string_view line, ParameterSet& p, ColourList& colours) {
  LineNumbers source(svc, line);
  return readRecordFrom(source, svc, p, colours);
}

ParameterFile::ParameterFile(Services& svc, std::string path) : path(std::move(path)), svc_(svc) {}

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

bool ParameterFile::atEnd() { return noRecords_ || svc_.file.atEnd(); }

void ParameterFile::readRecord(ParameterSet& p, ColourList& colours) {
  FileNumbers source(svc_.file);
  recnr = readRecordFrom(source, svc_, p, colours);
}

void ParameterFile::close() {
  noRecords_ = false;
  svc_.file.closeFile();
}

}  // namespace mv
