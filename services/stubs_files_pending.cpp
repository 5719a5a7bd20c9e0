// Placeholder bodies so the library links while the text files, number
// formatting and the error report are being written. Replaced by their real sources.
#include "services/report.h"

namespace mv {
TextFile::TextFile(Services&) {}
TextFile::~TextFile() = default;
void TextFile::openAppend(const std::string&) {}
void TextFile::openInput(const std::string&) {}
int32_t TextFile::fileLength() { return 0; }
bool TextFile::atEnd() { return true; }
void TextFile::writeFileText(std::string_view) {}
void TextFile::endFileLine() {}
std::string TextFile::readFileLine() { return {}; }
Real TextFile::readFileNumber() { return 0; }
void TextFile::closeFile() {}
bool TextFile::isOpen() const noexcept { return false; }
NumberFormat::NumberFormat(Services&) {}
void NumberFormat::setPicture(std::string_view) {}
std::string NumberFormat::formatNumber(Real) { return {}; }
int runProgram(Services&, const std::function<void()>& body) { body(); return 0; }
std::string errorReportText(const ErrorReport&) { return {}; }
}  // namespace mv
