#pragma once
// The one small interface between the services and the file system, in the
// manner of the platform interface: the real one calls the operating system,
// a test's own (memory_file_system.h) keeps files in memory and can fail,
// fill up or let another writer in between any two calls.
//
// Every call gives the system's reason as an errno value (0: done) and
// never throws; what a reason means to the program is its caller's affair.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

// What a file is opened for; the fields combine as open(2)'s flags do.
struct OpenMode {
  bool read = false;
  bool write = false;
  bool create = false;     // a missing file is made empty
  bool exclusive = false;  // with create: an existing name is EEXIST
  bool truncate = false;
  bool append = false;  // every write goes to the end, in one step
  // Opening a FIFO waits for its reader, and a write waits for room, as a
  // writer of a pipe expects; otherwise neither ever blocks.
  bool blocking = false;
};

struct FileStatus {
  int64_t size = 0;
  bool regular = false;
  bool directory = false;
  uint32_t permissions = 0;  // the mode's permission bits, 07777 at most
};

// The outcome of one read or write: the bytes moved, and the reason it
// stopped short (0 when it did not).
struct IoResult {
  size_t bytes = 0;
  int error = 0;
};

// Advisory whole-file locks, as flock(2) takes them.
enum class LockKind { Shared, Exclusive, Unlock };
enum class LockWait { Wait, DontWait };
// Whether a rename may take the place of an existing file.
enum class Replace { Allowed, Refused };

class FileSystem {
 public:
  using Handle = int;
  // Where the error report goes.
  static constexpr Handle StandardError = 2;

  virtual ~FileSystem() = default;

  virtual int open(const std::string& name, const OpenMode& mode, Handle& handle) = 0;
  virtual int close(Handle handle) = 0;
  virtual int status(Handle handle, FileStatus& status) = 0;
  // The same of a name, through symbolic links; ENOENT when there is none.
  virtual int statusOf(const std::string& name, FileStatus& status) = 0;
  // The name of the file itself where `name` is a symbolic link to it, else
  // `name` as it is.
  virtual std::string linkedName(const std::string& name) = 0;
  virtual int setPermissions(Handle handle, uint32_t permissions) = 0;
  // One read or write at the handle's position (writes in append mode at
  // the end); a signal does not cut them short.
  virtual IoResult read(Handle handle, char* data, size_t size) = 0;
  virtual IoResult write(Handle handle, const char* data, size_t size) = 0;
  // The same at a given offset, leaving the position alone.
  virtual IoResult readAt(Handle handle, char* data, size_t size, int64_t offset) = 0;
  virtual IoResult writeAt(Handle handle, const char* data, size_t size, int64_t offset) = 0;
  virtual int truncate(Handle handle, int64_t size) = 0;
  virtual int sync(Handle handle) = 0;
  virtual int lock(Handle handle, LockKind kind, LockWait wait) = 0;

  virtual int rename(const std::string& from, const std::string& to, Replace replace) = 0;
  virtual int remove(const std::string& name) = 0;
  virtual bool isDirectory(const std::string& path) = 0;
  virtual bool isTerminal(Handle handle) = 0;
};

// The operating system's file system, shared by everything in the process.
FileSystem& systemFileSystem();

// Writes all of `bytes`, at the position or at `offset`; 0 or the reason it
// stopped (a write that moves nothing is ENOSPC).
int writeAll(FileSystem& files, FileSystem::Handle handle, std::string_view bytes);
int writeAllAt(FileSystem& files, FileSystem::Handle handle, std::string_view bytes, int64_t offset);
// Reads up to `size` bytes from `offset`, as many as there are; the bytes
// got go into `out`.
int readAllAt(FileSystem& files, FileSystem::Handle handle, std::string& out, size_t size, int64_t offset);

}  // namespace mv
