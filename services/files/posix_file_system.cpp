// The file system as the operating system gives it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "services/files/file_system.h"

namespace mv {

namespace {

// Repeats a call that a signal interrupted.
template <typename Call>
auto again(Call call) {
  // Only EINTR leads to another try. For any other failure errno is still the call's own when this
  // returns, and moved and done read it at once, so nothing that could change errno may come
  // between.
  for (;;) {
    auto r = call();
    if (r >= 0 || errno != EINTR) return r;
  }
}

// A short count is not an error, and a read that gives 0 bytes with error 0 is the end of the
// file.
IoResult moved(ssize_t n) { return n < 0 ? IoResult{0, errno} : IoResult{static_cast<size_t>(n), 0}; }
int done(int r) { return r == 0 ? 0 : errno; }

void describe(const struct stat& st, FileStatus& out) {
  out.size = static_cast<int64_t>(st.st_size);
  out.regular = S_ISREG(st.st_mode);
  out.directory = S_ISDIR(st.st_mode);
  // The mask drops the file type bits: a regular file's mode 0100644 becomes 0644.
  out.permissions = static_cast<uint32_t>(st.st_mode & 07777);
}

// Holds no state of its own: a Handle is the descriptor number itself, and positions and locks
// live in the kernel.
class PosixFileSystem final : public FileSystem {
 public:
  int open(const std::string& name, const OpenMode& mode, Handle& handle) override {
    // Never blocking on a FIFO without a partner: the caller looks at what
    // it opened and refuses anything but a regular file.
    int flags = mode.blocking ? O_CLOEXEC : O_CLOEXEC | O_NONBLOCK;
    flags |= mode.read && mode.write ? O_RDWR : mode.write ? O_WRONLY : O_RDONLY;
    if (mode.create) flags |= O_CREAT;
    if (mode.exclusive) flags |= O_EXCL;
    if (mode.truncate) flags |= O_TRUNC;
    if (mode.append) flags |= O_APPEND;
    // The mode counts only when the call creates the file, and the process's umask takes bits
    // away: 0666 under umask 022 gives 0644.
    const int fd = again([&] { return ::open(name.c_str(), flags, 0666); });
    if (fd < 0) return errno;
    handle = fd;
    return 0;
  }

  int close(Handle handle) override {
    // Linux releases the descriptor even when close reports EINTR: never
    // close it twice.
    if (::close(handle) == 0 || errno == EINTR) return 0;
    return errno;
  }

  int status(Handle handle, FileStatus& out) override {
    struct stat st {};
    if (::fstat(handle, &st) != 0) return errno;
    describe(st, out);
    return 0;
  }

  int statusOf(const std::string& name, FileStatus& out) override {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return errno;
    describe(st, out);
    return 0;
  }

  std::string linkedName(const std::string& name) override {
    struct stat st {};
    // lstat looks at the name itself, where stat would follow the link and never report one. Only
    // the last part of the path is tested, so a plain file reached through a linked folder keeps
    // its name as given.
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    // Given a null buffer, realpath allocates the result, which must be freed after the copy. It
    // fails on a link whose target is missing, and the name then comes back unchanged.
    char* real = ::realpath(name.c_str(), nullptr);
    if (real == nullptr) return name;
    std::string file = real;
    std::free(real);
    return file;
  }

  int setPermissions(Handle handle, uint32_t permissions) override {
    return done(again([&] { return ::fchmod(handle, static_cast<mode_t>(permissions)); }));
  }

  IoResult read(Handle handle, char* data, size_t size) override {
    return moved(again([&] { return ::read(handle, data, size); }));
  }
  IoResult write(Handle handle, const char* data, size_t size) override {
    return moved(again([&] { return ::write(handle, data, size); }));
  }
  IoResult readAt(Handle handle, char* data, size_t size, int64_t offset) override {
    return moved(again([&] { return ::pread(handle, data, size, static_cast<off_t>(offset)); }));
  }
  IoResult writeAt(Handle handle, const char* data, size_t size, int64_t offset) override {
    // pwrite leaves the handle's position alone, but on Linux a handle opened with append writes
    // at the end whatever the offset.
    return moved(again([&] { return ::pwrite(handle, data, size, static_cast<off_t>(offset)); }));
  }

  int truncate(Handle handle, int64_t size) override {
    return done(again([&] { return ::ftruncate(handle, static_cast<off_t>(size)); }));
  }
  int sync(Handle handle) override {
    return done(again([&] { return ::fsync(handle); }));
  }

  int lock(Handle handle, LockKind kind, LockWait wait) override {
    // An flock lock belongs to the open file, not the process: two opens of one file conflict even
    // within one program, and closing the last descriptor of an open releases its lock.
    int op = kind == LockKind::Shared ? LOCK_SH : kind == LockKind::Exclusive ? LOCK_EX : LOCK_UN;
    // A lock held elsewhere then gives EWOULDBLOCK at once.
    if (wait == LockWait::DontWait) op |= LOCK_NB;
    return done(again([&] { return ::flock(handle, op); }));
  }

  int rename(const std::string& from, const std::string& to, Replace replace) override {
    if (replace == Replace::Allowed) return done(::rename(from.c_str(), to.c_str()));
#if defined(__EMSCRIPTEN__)
    // One thread and a file system in memory: nothing comes in between.
    struct stat st {};
    // lstat also finds a link whose target is missing, so such a name counts as taken.
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    return done(::rename(from.c_str(), to.c_str()));
#else
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // File systems without the flag: a hard link fails on an existing name
    // just the same, and the old name then goes.
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    // Between the two calls both names lead to the same file, and if unlink fails both remain and
    // its error is returned.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    return done(::unlink(from.c_str()));
#endif
  }

  // Handles still open on the file keep its data until they are closed.
  int remove(const std::string& name) override { return done(::unlink(name.c_str())); }

  bool isDirectory(const std::string& path) override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  bool isTerminal(Handle handle) override { return ::isatty(handle) == 1; }
};

}  // namespace

FileSystem& systemFileSystem() {
  // Built on the first call and shared by every caller after that.
  static PosixFileSystem files;
  return files;
}

}  // namespace mv
