// The one file slot: byte-exact text files opened for appending or reading.
//
// Appending collects every written byte in memory and writes it in one go at
// closeFile. When that write fails, the file is put back exactly as it was
// found, so a failed save never leaves half a record line behind.
//
// Reading goes through a window of the file; the byte 26 ends the readable
// text, a line ends at CR (with an LF directly after it) or at a lone LF.
#include "services/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <limits>

#include "services/scan.h"
#include "services/services.h"

namespace mv {

namespace {

constexpr int kEndMarker = 26;          // Ctrl-Z ends the readable text
constexpr int64_t kEndMarkerSearch = 256;  // appending looks this far back for it
constexpr size_t kReadWindow = 64 * 1024;

// The operating system's file errors as the system's error numbers.
int fileErrorNumber(int e) {
  switch (e) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return err::DiskFull;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return err::AccessDenied;
    case EROFS:
      return err::WriteProtected;
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
      return err::PathNotFound;
    case ENAMETOOLONG:
    case EINVAL:
      return err::BadFileName;
    case EIO:
      return err::MediaError;
    case EBUSY:
    case ENXIO:
    case ENODEV:
      return err::DriveNotReady;
    case ENOMEM:
      return err::OutOfMemory;
    default:
      return err::AccessDenied;
  }
}

// A name the file system cannot take at all.
bool unusableName(const std::string& name) {
  return name.empty() || name.find('\0') != std::string::npos;
}

// A missing file in an existing directory is "file not found"; a missing
// directory on the way is "path not found".
bool parentDirectoryExists(const std::string& name) {
  std::filesystem::path parent = std::filesystem::path(name).parent_path();
  if (parent.empty()) return true;
  std::error_code ec;
  return std::filesystem::is_directory(parent, ec);
}

// Writes all of data at offset; returns 0 or the errno of the failure.
int writeAllAt(int fd, int64_t offset, const std::string& data) {
  if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) return errno;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

TextFile::TextFile(Services& services) : services_(services) {}

TextFile::~TextFile() {
  // A file left open by an error keeps nothing of what was still to be
  // written: no partial record reaches the disk.
  closeDescriptor();
}

bool TextFile::isOpen() const noexcept { return mode_ != Mode::Closed; }

void TextFile::closeDescriptor() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  mode_ = Mode::Closed;
  pending_.clear();
  pending_.shrink_to_fit();
  overwritten_.clear();
  readBuffer_.clear();
  readPos_ = 0;
  physicalEnd_ = false;
}

void TextFile::requireMode(Mode wanted, int place) {
  if (mode_ == Mode::Closed) services_.fail(err::FileNotOpen, place);
  if (mode_ != wanted) services_.fail(err::BadFileMode, place);
}

void TextFile::failFile(int number, int place, ErrorCause::Action action, int systemError) const {
  services_.fail(number, place, ErrorCause{action, name_, systemError, action == ErrorCause::Action::Read ? itemLine_ : line_});
}

void TextFile::openAppend(const std::string& name) {
  constexpr auto Open = ErrorCause::Action::OpenAppend;
  if (mode_ != Mode::Closed) services_.fail(err::FileAlreadyOpen, place::OpenAppend);
  name_ = name;
  if (unusableName(name)) failFile(err::BadFileName, place::OpenAppend, Open);

  int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    int e = errno;
    failFile(fileErrorNumber(e), place::OpenAppend, Open, e);
  }

  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    failFile(fileErrorNumber(e), place::OpenAppend, Open, e);
  }
  const int64_t size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;

  // Writing starts at the first end marker among the last 256 bytes.
  const int64_t tailStart = size > kEndMarkerSearch ? size - kEndMarkerSearch : 0;
  std::string tail(static_cast<size_t>(size - tailStart), '\0');
  size_t got = 0;
  while (got < tail.size()) {
    ssize_t n = ::pread(fd, tail.data() + got, tail.size() - got,
                        static_cast<off_t>(tailStart + static_cast<int64_t>(got)));
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      failFile(fileErrorNumber(e), place::OpenAppend, Open, e);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  tail.resize(got);

  size_t marker = tail.find(static_cast<char>(kEndMarker));
  fd_ = fd;
  mode_ = Mode::Append;
  oldSize_ = size;
  pending_.clear();
  if (marker == std::string::npos) {
    appendStart_ = size;
    overwritten_.clear();
  } else {
    appendStart_ = tailStart + static_cast<int64_t>(marker);
    overwritten_ = tail.substr(marker);
  }
}

void TextFile::openInput(const std::string& name) {
  constexpr auto Open = ErrorCause::Action::OpenInput;
  if (mode_ != Mode::Closed) services_.fail(err::FileAlreadyOpen, place::OpenInput);
  name_ = name;
  if (unusableName(name)) failFile(err::BadFileName, place::OpenInput, Open);

  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    if (e == ENOENT && parentDirectoryExists(name)) failFile(err::FileNotFound, place::OpenInput, Open, e);
    failFile(fileErrorNumber(e), place::OpenInput, Open, e);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    failFile(fileErrorNumber(e), place::OpenInput, Open, e);
  }
  fd_ = fd;
  mode_ = Mode::Input;
  readBuffer_.clear();
  readPos_ = 0;
  physicalEnd_ = false;
  line_ = 1;
  itemLine_ = 0;
}

int32_t TextFile::fileLength() {
  if (mode_ == Mode::Closed) services_.fail(err::FileNotOpen, place::FileLength);
  int64_t length = 0;
  if (mode_ == Mode::Append) {
    // Text written over an end marker replaces the marker and everything
    // after it, so the file then ends with the new text; until something
    // is written the file keeps its length.
    int64_t written = appendStart_ + static_cast<int64_t>(pending_.size());
    const bool cut = !overwritten_.empty() && !pending_.empty();
    length = written > oldSize_ || cut ? written : oldSize_;
  } else {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
      int e = errno;
      failFile(fileErrorNumber(e), place::FileLength, ErrorCause::Action::Read, e);
    }
    length = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
  }
  if (length > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(length);
}

int TextFile::peek(int place) {
  if (readPos_ < readBuffer_.size()) return static_cast<unsigned char>(readBuffer_[readPos_]);
  if (physicalEnd_) return -1;
  readBuffer_.resize(kReadWindow);
  ssize_t n;
  do {
    n = ::read(fd_, readBuffer_.data(), readBuffer_.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    int e = errno;
    readBuffer_.clear();
    readPos_ = 0;
    failFile(fileErrorNumber(e), place, ErrorCause::Action::Read, e);
  }
  readBuffer_.resize(static_cast<size_t>(n));
  readPos_ = 0;
  if (n == 0) {
    physicalEnd_ = true;
    return -1;
  }
  return static_cast<unsigned char>(readBuffer_[0]);
}

bool TextFile::atEnd() {
  requireMode(Mode::Input, place::AtEnd);
  int c = peek(place::AtEnd);
  return c < 0 || c == kEndMarker;
}

void TextFile::writeFileText(std::string_view s) {
  requireMode(Mode::Append, place::WriteFileText);
  pending_.append(s.data(), s.size());
}

void TextFile::endFileLine() {
  requireMode(Mode::Append, place::EndFileLine);
  pending_.append("\r\n");
}

std::string TextFile::readFileLine() {
  requireMode(Mode::Input, place::ReadFileLine);
  constexpr int P = place::ReadFileLine;
  int c = peek(P);
  if (c < 0 || c == kEndMarker) failFile(err::ReadPastEnd, P, ErrorCause::Action::None);
  std::string line;
  for (;;) {
    c = peek(P);
    if (c < 0 || c == kEndMarker) break;
    advance();
    if (c == '\r') {
      if (peek(P) == '\n') advance();
      ++line_;
      break;
    }
    if (c == '\n') {  // a line end written by a Unix editor
      ++line_;
      break;
    }
    line.push_back(static_cast<char>(c));
  }
  return line;
}

Real TextFile::readFileNumber() {
  requireMode(Mode::Input, place::ReadFileNumber);
  // The bytes as the scanner takes them, counting the lines passed and
  // noting the line where the item begins.
  struct FileBytes {
    TextFile& file;
    int itemLine = 0;
    bool afterCr = false;
    int peek() { return file.peek(place::ReadFileNumber); }
    void advance() {
      const int c = peek();
      if (c == '\r' || (c == '\n' && !afterCr)) ++file.line_;
      if (itemLine == 0 && c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != ',') itemLine = file.line_;
      afterCr = c == '\r';
      file.advance();
    }
  } bytes{*this};
  const bool found = readFileItem(bytes, item_);
  if (bytes.itemLine != 0) itemLine_ = bytes.itemLine;
  if (!found) {
    if (itemLine_ == 0) itemLine_ = line_;
    failFile(err::ReadPastEnd, place::ReadFileNumber, ErrorCause::Action::Read);
  }
  return fileItemValue(item_, services_.faults);
}

void TextFile::restoreAppendedFile() noexcept {
  // Best effort: the file is being given up anyway, and the original error
  // is the one reported.
  if (::ftruncate(fd_, static_cast<off_t>(oldSize_)) == 0 && !overwritten_.empty()) {
    writeAllAt(fd_, appendStart_, overwritten_);
  }
}

void TextFile::closeFile() {
  if (mode_ == Mode::Closed) return;
  if (mode_ == Mode::Input) {
    closeDescriptor();
    return;
  }
  int e = 0;
  if (!pending_.empty()) {
    e = writeAllAt(fd_, appendStart_, pending_);
    // Make a late failure (quota, a network disk) show while the file can
    // still be put back. Special files that cannot sync are fine as they are.
    // Bytes after an end marker were never part of the text; cut them off so
    // that they cannot resurface behind the new line.
    if (e == 0 && !overwritten_.empty()) {
      const int64_t end = appendStart_ + static_cast<int64_t>(pending_.size());
      if (end < oldSize_ && ::ftruncate(fd_, static_cast<off_t>(end)) != 0) e = errno;
    }
    if (e == 0 && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) e = errno;
    if (e != 0) restoreAppendedFile();
  }
  int fd = fd_;
  fd_ = -1;
  closeDescriptor();
  if (::close(fd) != 0 && e == 0 && errno != EINTR) e = errno;
  if (e != 0) failFile(fileErrorNumber(e), place::CloseFile, ErrorCause::Action::Write, e);
}

}  // namespace mv
