// The one file slot: byte-exact text files opened for appending or reading.
//
// Appending collects every written byte in memory and writes it in one go at
// closeFile, under an advisory lock and after a fresh look at the file's
// tail, so that another program saving into the same file at the same time
// never overwrites or cuts a line: without an end marker the bytes go to
// the end in one append-mode write, wherever another writer left it. When
// that write fails, only its own bytes are taken out again, so a failed
// save never leaves half a record line behind and never removes another's.
//
// Reading goes through a window of the file; the byte 26 ends the readable
// text, a line ends at CR (with an LF directly after it) or at a lone LF.
#include "services/textfile.h"

#include <cerrno>
#include <filesystem>
#include <limits>

#include "services/files/file_system.h"
#include "services/scan.h"
#include "services/services.h"

namespace mv {

namespace {

constexpr int kEndMarker = 26;             // Ctrl-Z ends the readable text
constexpr int64_t kEndMarkerSearch = 256;  // appending looks this far back for it
constexpr size_t kReadWindow = 64 * 1024;
constexpr size_t kLongestLineKept = 4 * 1024 * 1024;

// The operating system's file errors as the system's error numbers.
int fileErrorNumber(int e) {
  switch (e) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return err::DiskFull;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY: return err::AccessDenied;
    case EROFS: return err::WriteProtected;
    case ENOENT:
    case ENOTDIR:
    case ELOOP: return err::PathNotFound;
    case ENAMETOOLONG:
    case EINVAL: return err::BadFileName;
    case EIO: return err::MediaError;
    case EBUSY:
    case ENXIO:
    case ENODEV: return err::DriveNotReady;
    case ENOMEM: return err::OutOfMemory;
    default: return err::AccessDenied;
  }
}

// A name the file system cannot take at all.
bool unusableName(const std::string& name) { return name.empty() || name.find('\0') != std::string::npos; }

// A missing file in an existing directory is "file not found"; a missing
// directory on the way is "path not found".
bool parentDirectoryExists(FileSystem& files, const std::string& name) {
  std::filesystem::path parent = std::filesystem::path(name).parent_path();
  return parent.empty() || files.isDirectory(parent.string());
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
  if (fd_ >= 0) services_.files.close(fd_);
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
  services_.fail(number, place,
                 ErrorCause{action, name_, systemError, action == ErrorCause::Action::Read ? itemLine_ : line_});
}

void TextFile::openAppend(const std::string& name) {
  constexpr auto Open = ErrorCause::Action::OpenAppend;
  if (mode_ != Mode::Closed) services_.fail(err::FileAlreadyOpen, place::OpenAppend);
  name_ = name;
  if (unusableName(name)) failFile(err::BadFileName, place::OpenAppend, Open);

  FileSystem& files = services_.files;
  FileSystem::Handle fd = -1;
  if (const int e = files.open(name, OpenMode{.read = true, .write = true, .create = true}, fd)) {
    failFile(fileErrorNumber(e), place::OpenAppend, Open, e);
  }
  // Gives the file up again and ends the program with the reason.
  auto fail = [&](int e) {
    files.close(fd);
    failFile(fileErrorNumber(e), place::OpenAppend, Open, e);
  };

  FileStatus st;
  if (const int e = files.status(fd, st)) fail(e);
  // Only a regular file is a parameter file (a FIFO blocks, a device
  // keeps nothing).
  if (!st.regular) {
    files.close(fd);
    failFile(err::AccessDenied, place::OpenAppend, Open, NotARegularFile);
  }
  const int64_t size = st.size;

  // Writing starts at the first end marker among the last 256 bytes (the
  // tail is looked at again when the text is written).
  const int64_t tailStart = size > kEndMarkerSearch ? size - kEndMarkerSearch : 0;
  std::string tail;
  if (const int e = readAllAt(files, fd, tail, static_cast<size_t>(size - tailStart), tailStart)) fail(e);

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

  FileSystem& files = services_.files;
  FileSystem::Handle fd = -1;
  if (const int e = files.open(name, OpenMode{.read = true}, fd)) {
    if (e == ENOENT && parentDirectoryExists(files, name)) failFile(err::FileNotFound, place::OpenInput, Open, e);
    failFile(fileErrorNumber(e), place::OpenInput, Open, e);
  }
  FileStatus st;
  int e = files.status(fd, st);
  if (e == 0 && st.directory) e = EISDIR;
  if (e != 0) {
    files.close(fd);
    failFile(fileErrorNumber(e), place::OpenInput, Open, e);
  }
  // Refused before a byte is read: a FIFO would block for ever.
  if (!st.regular) {
    files.close(fd);
    failFile(err::AccessDenied, place::OpenInput, Open, NotARegularFile);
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
    FileStatus st;
    if (const int e = services_.files.status(fd_, st)) {
      failFile(fileErrorNumber(e), place::FileLength, ErrorCause::Action::Read, e);
    }
    length = st.regular ? st.size : 0;
  }
  if (length > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(length);
}

int TextFile::peek(int place) {
  if (readPos_ < readBuffer_.size()) return static_cast<unsigned char>(readBuffer_[readPos_]);
  if (physicalEnd_) return -1;
  readBuffer_.resize(kReadWindow);
  const IoResult r = services_.files.read(fd_, readBuffer_.data(), readBuffer_.size());
  if (r.error != 0) {
    readBuffer_.clear();
    readPos_ = 0;
    failFile(fileErrorNumber(r.error), place, ErrorCause::Action::Read, r.error);
  }
  readBuffer_.resize(r.bytes);
  readPos_ = 0;
  if (r.bytes == 0) {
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
    // A line longer than any record could be is a damaged file: reading
    // stops there instead of keeping it whole.
    if (line.size() >= kLongestLineKept) {
      services_.fail(err::ReadPastEnd, P, ErrorCause{ErrorCause::Action::Read, name_, LineTooLong, 0});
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

int TextFile::writePending() noexcept {
  FileSystem& files = services_.files;
  // Another program saving into the same file waits here until this save
  // is written, and this one for it. Where the file system has no locks
  // the save goes on without.
  files.lock(fd_, LockKind::Exclusive, LockWait::Wait);
  // What the file holds now, which another writer may have changed since
  // it was opened.
  FileStatus st;
  if (const int e = files.status(fd_, st)) return e;
  const int64_t size = st.size;
  const int64_t tailStart = size > kEndMarkerSearch ? size - kEndMarkerSearch : 0;
  std::string tail;
  if (const int e = readAllAt(files, fd_, tail, static_cast<size_t>(size - tailStart), tailStart)) return e;
  const size_t marker = tail.find(static_cast<char>(kEndMarker));
  // Make a late failure (quota, a network disk) show while this save's
  // bytes can still be taken out. Special files that cannot sync are fine.
  auto synced = [&](FileSystem::Handle handle) {
    const int e = files.sync(handle);
    return e == EINVAL || e == EROFS ? 0 : e;
  };

  if (marker != std::string::npos) {
    // Over the end marker; bytes after it were never part of the text, so
    // they are cut off and cannot resurface behind the new line.
    const int64_t at = tailStart + static_cast<int64_t>(marker);
    const int64_t end = at + static_cast<int64_t>(pending_.size());
    int e = writeAllAt(files, fd_, pending_, at);
    if (e == 0 && end < size) e = files.truncate(fd_, end);
    if (e == 0) e = synced(fd_);
    if (e != 0 && files.truncate(fd_, size) == 0) writeAllAt(files, fd_, std::string_view(tail).substr(marker), at);
    return e;
  }

  // At the end in append mode, wherever another writer (one that takes no
  // lock) has left it by then.
  FileSystem::Handle appending = -1;
  if (const int e = files.open(name_, OpenMode{.write = true, .append = true}, appending)) return e;
  size_t done = 0;
  int e = 0;
  while (done < pending_.size() && e == 0) {
    const IoResult r = files.write(appending, pending_.data() + done, pending_.size() - done);
    done += r.bytes;
    e = r.error != 0 ? r.error : r.bytes == 0 ? ENOSPC : 0;
  }
  if (e == 0) e = synced(appending);
  files.close(appending);
  if (e != 0 && done > 0) {
    // Only this save's bytes go, and only while nothing follows them.
    FileStatus now;
    if (files.status(fd_, now) == 0 && now.size == size + static_cast<int64_t>(done)) files.truncate(fd_, size);
  }
  return e;
}

void TextFile::closeFile() {
  if (mode_ == Mode::Closed) return;
  if (mode_ == Mode::Input) {
    closeDescriptor();
    return;
  }
  FileSystem& files = services_.files;
  int e = pending_.empty() ? 0 : writePending();
  int fd = fd_;
  fd_ = -1;
  closeDescriptor();
  // Closing gives the lock back.
  const int closed = files.close(fd);
  if (e == 0) e = closed;
  if (e != 0) failFile(fileErrorNumber(e), place::CloseFile, ErrorCause::Action::Write, e);
}

}  // namespace mv
