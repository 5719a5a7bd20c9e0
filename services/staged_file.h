#pragma once
// Files that appear whole or not at all. A StagedFile is written under a
// temporary name in the folder of its target and moved onto the target's
// name only when every byte is on the disk, so a full disk, an error or an
// interrupt leaves the old file byte for byte (or no file) and never a
// truncated one. A target that exists and is not a regular file (a device
// such as /dev/null, a FIFO) is written in place, since such a name cannot
// be replaced. It works through the file-system seam (services/files/), the
// operating system's unless it is given another.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "services/files/file_system.h"

namespace mv {

enum class Placing {
  Replace,    // an existing target is replaced by the new file
  NoReplace,  // an existing target is never touched: the move fails instead
};

class StagedFile {
 public:
  explicit StagedFile(FileSystem& files = systemFileSystem()) : files_(files) {}
  ~StagedFile();  // removes the temporary unless it was moved into place
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Creates an empty temporary beside `target` (or opens a target that is
  // not a regular file). False with error() and problem() when it cannot.
  bool open(const std::string& target);

  // The open temporary's handle, -1 when closed: for writers that take a
  // descriptor, which the operating system's handle is.
  FileSystem::Handle descriptor() const { return handle_; }
  // The temporary's name, for writers that open files by name (empty when
  // the target is written in place).
  const std::string& temporaryPath() const { return temporary_; }
  const std::string& target() const { return target_; }

  // Writes all of `size` bytes at the temporary's end.
  bool write(const void* data, size_t size);

  // Flushes the temporary to the disk, closes it and moves it onto the
  // target (or onto `otherTarget` in the same folder). On failure the
  // target is unchanged and error() tells why; with NoReplace an existing
  // target gives EEXIST and the temporary stays, so another name can be
  // tried with a second call; after any other failure it is removed.
  bool commit(Placing placing = Placing::Replace, const std::string& otherTarget = {});

  // Removes the temporary; the target stays as it was.
  void discard();

  int error() const { return error_; }                     // errno of the last failure
  const std::string& problem() const { return problem_; }  // its text, for messages

 private:
  bool fail(int error);
  bool closeDescriptor();

  FileSystem& files_;
  std::string target_;
  std::string temporary_;  // empty: written in place
  FileSystem::Handle handle_ = -1;
  bool closed_ = false;  // synced and closed, waiting to be moved
  int error_ = 0;
  std::string problem_;
};

// The whole of `bytes` as the file `target`, through a StagedFile. False
// with `error` (errno) set when the file cannot be written; the target is
// then as it was.
bool writeFileWhole(const std::string& target, std::string_view bytes, Placing placing, int& error,
                    FileSystem& files = systemFileSystem());

// From this call on, SIGINT and SIGTERM remove the temporaries of every
// StagedFile not yet moved into place and end the process with status 130
// or 143. Call it once, before any other thread is started (the signals are
// taken by a thread of its own, so every thread must block them).
void removeStagedFilesOnInterrupt();

// What to say on standard error when SIGINT or SIGTERM ends the process
// (how far the work got): asked on the signal's own thread, with the
// signal, before the temporaries are removed. An empty function says
// nothing; setting one waits while a note is being written.
void setInterruptNote(std::function<std::string(int signal)> note);

}  // namespace mv
