#pragma once
// Parameter files that fight back, for the tests that run a whole program
// over them (headless and in a window): the records they are built from,
// the report the Dutch program gives, a file it cannot write whoever runs
// the test, and a file system of the test's own that can be filled up.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "paramfile/record.h"
#include "services/errors.h"
#include "services/textfile.h"

namespace mv::testing {

// The header and the empty line of a new file.
inline const std::string FreshFile = std::string(pictures::FileHeader) + "\r\n\r\n";
inline const std::string Record12 =
    " 12   2  57   8  41 .31234 .06789 47.2500 0.26180     7     1   0   5     3 14  7  0  9 11 ";

// The record line with another number in its first three columns.
inline std::string numbered(int nr) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%3d", nr);
  return std::string(digits) + Record12.substr(3);
}

// The report line, then the line in words.
inline std::string reportWithWords(int number, int place, const std::string& words) {
  return "Error " + std::to_string(number) + " at pgm-ctr: " + std::to_string(place) + "\n" + words + "\n";
}

inline const std::string OpenForAppending = " (het parameterbestand kan niet worden geopend om toe te voegen)";
inline const std::string NoSpace =
    "MORVANEL.txt: geen ruimte meer op het apparaat (het parameterbestand kan niet worden geschreven)";

// A file of exactly two 4096-byte pages holding one record (blanks between
// its numbers pad it), so that any line appended needs a new page.
inline std::string twoPageFile() {
  std::string record = Record12;
  record.insert(3, std::string(8192 - FreshFile.size() - record.size() - 2, ' '));
  return FreshFile + record + "\r\n";
}

// A file system of its own, mounted on a directory for one test.
class Mount {
 public:
  Mount(const std::string& target, const char* type, unsigned long flags, const std::string& options,
        const std::string& source = "none") {
    ok_ = ::mount(source.c_str(), target.c_str(), type, flags, options.empty() ? nullptr : options.c_str()) == 0;
    if (ok_) target_ = target;
    error_ = ok_ ? "" : std::strerror(errno);
  }
  ~Mount() {
    if (ok_) ::umount2(target_.c_str(), MNT_DETACH);
  }
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

 private:
  bool ok_ = false;
  std::string target_;
  std::string error_;
};

// A 64 KiB tmpfs on `dir`.
class SmallFileSystem : public Mount {
 public:
  explicit SmallFileSystem(const std::string& dir) : Mount(dir, "tmpfs", 0, "size=64k,mode=0755"), dir_(dir) {}

  // Fills it to its last block; false when the filler cannot be written.
  bool fillUp() const {
    int fd = ::open((dir_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
    return true;
  }

 private:
  std::string dir_;
};

// The immutable flag on a file (root ignores read-only modes), removed again.
class Immutable {
 public:
  explicit Immutable(const std::string& path) : path_(path) { ok_ = set(true); }
  ~Immutable() {
    if (ok_) set(false);
  }
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  bool ok() const { return ok_; }

 private:
  bool set(bool on) {
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }
  std::string path_;
  bool ok_ = false;
};

// `dir`/MORVANEL.txt made unwritable for as long as this lives, and what the
// program's report says then. An ordinary user gets a read-only mode; root,
// who writes through modes, the immutable flag, or else a read-only bind
// mount of the directory.
class UnwritableFile {
 public:
  explicit UnwritableFile(const std::string& dir) {
    const std::string path = dir + "/MORVANEL.txt";
    if (::geteuid() != 0) {
      ::chmod(path.c_str(), 0444);
      set(err::AccessDenied, "geen toestemming");
      return;
    }
    immutable_.emplace(path);
    if (immutable_->ok()) {
      set(err::AccessDenied, "bewerking niet toegestaan");
      return;
    }
    bind_.emplace(dir, nullptr, MS_BIND, "", dir);
    if (!bind_->ok()) {
      failure_ = "neither chattr +i nor a bind mount is permitted here (" + bind_->error() + ")";
      return;
    }
    readOnly_.emplace(dir, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, "", dir);
    if (!readOnly_->ok()) {
      failure_ = "a read-only remount is not permitted here (" + readOnly_->error() + ")";
      return;
    }
    set(err::WriteProtected, "alleen-lezen bestandssysteem");
  }

  // Why the file could not be made unwritable; empty when it is.
  const std::string& failure() const { return failure_; }
  // The report at start-up: the line and the words.
  const std::string& report() const { return report_; }

 private:
  void set(int number, const std::string& reason) {
    report_ = reportWithWords(number, place::OpenAppend, "MORVANEL.txt: " + reason + OpenForAppending);
  }

  std::optional<Immutable> immutable_;
  std::optional<Mount> bind_;
  std::optional<Mount> readOnly_;
  std::string failure_;
  std::string report_;
};

}  // namespace mv::testing
