#include "services/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace mv {

namespace {

// The temporaries not yet moved into place. Creating, moving and removing
// one happen under the lock, so the interrupt thread, which takes the lock
// and never gives it back, removes exactly the temporaries that exist.
struct Registry {
  std::mutex m;
  std::set<std::string> paths;
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: the interrupt thread may use it until the very end
  return *r;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

std::string baseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name the folder does not have yet: dot, the target's name, a tag.
std::string temporaryName(const std::string& target, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  const auto now = static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
  char tag[40];
  std::snprintf(tag, sizeof tag, ".%lx%x%x.tmp", now & 0xffffffUL, static_cast<unsigned>(::getpid()) & 0xffffu,
                counter.fetch_add(1) + attempt);
  return folderOf(target) + "." + baseOf(target) + tag;
}

bool moveWithoutReplacing(const std::string& from, const std::string& to, int& error) {
#if defined(__EMSCRIPTEN__)
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) {
    error = EEXIST;
    return false;
  }
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  error = errno;
  return false;
#else
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  error = errno;
  if (error != EINVAL && error != ENOSYS) return false;
  // A file system without the flag: a second name that cannot exist
  // twice, then the temporary name goes.
  if (::link(from.c_str(), to.c_str()) != 0) {
    error = errno;
    return false;
  }
  ::unlink(from.c_str());
  return true;
#endif
}

struct InterruptNote {
  std::mutex m;
  std::function<std::string(int)> note;
};

InterruptNote& interruptNote() {
  static InterruptNote* n = new InterruptNote;  // never destroyed, as the registry
  return *n;
}

#if !defined(__EMSCRIPTEN__)

[[noreturn]] void interruptThread(sigset_t signals) {
  int signal = SIGTERM;
  while (sigwait(&signals, &signal) != 0) {
  }
  {
    InterruptNote& n = interruptNote();
    std::lock_guard lock(n.m);
    const std::string text = n.note ? n.note(signal) : std::string();
    for (size_t at = 0; at < text.size();) {
      const ssize_t written = ::write(STDERR_FILENO, text.data() + at, text.size() - at);
      if (written <= 0) break;
      at += static_cast<size_t>(written);
    }
  }
  Registry& r = registry();
  r.m.lock();
  for (const std::string& path : r.paths) ::unlink(path.c_str());
  std::_Exit(128 + signal);
}
#endif

}  // namespace

StagedFile::~StagedFile() { discard(); }

bool StagedFile::fail(int error) {
  error_ = error;
  problem_ = std::strerror(error);
  return false;
}

bool StagedFile::open(const std::string& target) {
  discard();
  error_ = 0;
  problem_.clear();
  closed_ = false;
  target_ = target;
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) return fail(EISDIR);
    fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    return fd_ >= 0 || fail(errno);
  }
  // Through a link to a file the file itself is replaced, not the link.
  std::string place = target;
  struct stat link {};
  if (exists && ::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char* real = ::realpath(target.c_str(), nullptr);
    if (real != nullptr) {
      place = real;
      std::free(real);
    }
  }
  target_ = place;
  Registry& r = registry();
  std::lock_guard lock(r.m);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string name = temporaryName(place, attempt);
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno == EEXIST) continue;
    if (fd_ < 0) return fail(errno);
    temporary_ = name;
    r.paths.insert(name);
    // A replacement keeps the permissions of the file it replaces.
    if (exists) ::fchmod(fd_, st.st_mode & 07777);
    return true;
  }
  return fail(EEXIST);
}

bool StagedFile::write(const void* data, size_t size) {
  if (fd_ < 0) return fail(EBADF);
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    if (n == 0) return fail(ENOSPC);
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool StagedFile::closeDescriptor() {
  if (fd_ < 0) return true;
  int error = 0;
  // A device or FIFO written in place cannot always be synced; that is no fault.
  if (::fsync(fd_) != 0 && !(temporary_.empty() && (errno == EINVAL || errno == EROFS))) error = errno;
  if (::close(fd_) != 0 && error == 0 && errno != EINTR) error = errno;
  fd_ = -1;
  return error == 0 || fail(error);
}

bool StagedFile::commit(Placing placing, const std::string& otherTarget) {
  if (!closed_) {
    if (fd_ < 0 && temporary_.empty()) return fail(EBADF);
    const bool ok = closeDescriptor();
    closed_ = true;
    if (!ok) {
      const int error = error_;
      discard();
      return fail(error);
    }
  }
  if (temporary_.empty()) return true;  // written in place
  const std::string to = otherTarget.empty() ? target_ : otherTarget;
  Registry& r = registry();
  std::unique_lock lock(r.m);
  int error = 0;
  const bool moved = placing == Placing::NoReplace
                         ? moveWithoutReplacing(temporary_, to, error)
                         : (::rename(temporary_.c_str(), to.c_str()) == 0 || ((error = errno), false));
  if (moved) {
    r.paths.erase(temporary_);
    temporary_.clear();
    target_ = to;
    return true;
  }
  lock.unlock();
  if (!(placing == Placing::NoReplace && error == EEXIST)) discard();
  return fail(error);
}

void StagedFile::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (temporary_.empty()) return;
  Registry& r = registry();
  std::lock_guard lock(r.m);
  ::unlink(temporary_.c_str());
  r.paths.erase(temporary_);
  temporary_.clear();
}

bool writeFileWhole(const std::string& target, std::string_view bytes, Placing placing, int& error) {
  StagedFile file;
  const bool ok = file.open(target) && file.write(bytes.data(), bytes.size()) && file.commit(placing);
  error = ok ? 0 : file.error();
  return ok;
}

void setInterruptNote(std::function<std::string(int signal)> note) {
  InterruptNote& n = interruptNote();
  std::lock_guard lock(n.m);
  n.note = std::move(note);
}

void removeStagedFilesOnInterrupt() {
#if !defined(__EMSCRIPTEN__)
  // A signal the process was started to ignore (SIGINT for a job put in
  // the background by a shell) stays ignored.
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM}) {
    struct sigaction was {};
    if (sigaction(signal, nullptr, &was) == 0 && was.sa_handler != SIG_IGN) sigaddset(&signals, signal);
  }
  if (sigismember(&signals, SIGINT) == 0 && sigismember(&signals, SIGTERM) == 0) return;
  if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return;
  registry();
  std::thread(interruptThread, signals).detach();
#endif
}

}  // namespace mv
