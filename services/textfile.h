#pragma once
// One file slot for byte-exact text files: append or read, then close.
#include <cstdint>
#include <string>
#include <string_view>

#include "services/errors.h"
#include "services/numeric.h"

namespace mv {

class Services;

namespace place {
inline constexpr int OpenAppend = 201;
inline constexpr int OpenInput = 202;
inline constexpr int FileLength = 203;
inline constexpr int AtEnd = 204;
inline constexpr int WriteFileText = 205;
inline constexpr int EndFileLine = 206;
inline constexpr int ReadFileLine = 207;
inline constexpr int ReadFileNumber = 208;
inline constexpr int CloseFile = 209;
}  // namespace place

class TextFile {
 public:
  explicit TextFile(Services& services);
  ~TextFile();

  void openAppend(const std::string& name);
  void openInput(const std::string& name);
  int32_t fileLength();
  bool atEnd();
  void writeFileText(std::string_view s);
  void endFileLine();
  std::string readFileLine();
  Real readFileNumber();
  // The item the last readFileNumber took, as the file holds it.
  const std::string& lastItem() const noexcept { return item_; }
  void closeFile();
  bool isOpen() const noexcept;

  // (the implementation adds its private members below)
 private:
  enum class Mode { Closed, Append, Input };

  void requireMode(Mode wanted, int place);
  // Ends the program with a file error that names the file, what was being
  // done and the system's reason (an errno value, 0 for none).
  [[noreturn]] void failFile(int number, int place, ErrorCause::Action action, int systemError = 0) const;
  // Reading: the next byte (-1 at the physical end) and stepping over it.
  int peek(int place);
  void advance() noexcept { ++readPos_; }
  void closeDescriptor() noexcept;
  // The one write of a save at closeFile: under the file's lock, over an
  // end marker the file holds then or else at its end; a failure takes out
  // this save's bytes again. Returns 0 or the errno of the failure.
  int writePending() noexcept;

  Services& services_;
  Mode mode_ = Mode::Closed;
  int fd_ = -1;
  std::string name_;  // of the file open (or last opened)

  // Append mode: everything written is kept here and goes to the file in
  // one write at closeFile. The file as openAppend found it (where writing
  // would start, its size, the bytes from an end marker on) answers
  // fileLength; closeFile looks at the file again before it writes.
  int64_t appendStart_ = 0;
  int64_t oldSize_ = 0;
  std::string overwritten_;
  std::string pending_;

  // Input mode: a window of the file, refilled as reading goes on.
  std::string readBuffer_;
  size_t readPos_ = 0;
  bool physicalEnd_ = false;
  // Line numbers from 1: where reading is, and where the last number began.
  int line_ = 1;
  int itemLine_ = 0;
  std::string item_;  // the numeric item being read, kept to reuse its room
};

}  // namespace mv
