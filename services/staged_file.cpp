#include "services/staged_file.h"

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
#include <utility>

namespace mv {

namespace {

// The temporaries not yet moved into place, with their file systems.
// Creating, moving and removing one happen under the lock, so the interrupt
// thread, which takes the lock and never gives it back, removes exactly the
// temporaries that exist.
struct Registry {
  std::mutex m;
  std::set<std::pair<FileSystem*, std::string>> paths;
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
    writeAll(systemFileSystem(), FileSystem::StandardError, text);
  }
  Registry& r = registry();
  r.m.lock();
  for (const auto& [files, path] : r.paths) files->remove(path);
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
  FileStatus st;
  const bool exists = files_.statusOf(target, st) == 0;
  if (exists && !st.regular) {
    if (st.directory) return fail(EISDIR);
    FileSystem::Handle handle = -1;
    if (const int error = files_.open(target, OpenMode{.write = true, .blocking = true}, handle)) return fail(error);
    handle_ = handle;
    return true;
  }
  // Through a link to a file the file itself is replaced, not the link.
  const std::string place = exists ? files_.linkedName(target) : target;
  target_ = place;
  Registry& r = registry();
  std::lock_guard lock(r.m);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string name = temporaryName(place, attempt);
    FileSystem::Handle handle = -1;
    const int error = files_.open(name, OpenMode{.write = true, .create = true, .exclusive = true}, handle);
    if (error == EEXIST) continue;
    if (error != 0) return fail(error);
    handle_ = handle;
    temporary_ = name;
    r.paths.emplace(&files_, name);
    // A replacement keeps the permissions of the file it replaces.
    if (exists) files_.setPermissions(handle_, st.permissions);
    return true;
  }
  return fail(EEXIST);
}

bool StagedFile::write(const void* data, size_t size) {
  if (handle_ < 0) return fail(EBADF);
  const int error = writeAll(files_, handle_, {static_cast<const char*>(data), size});
  return error == 0 || fail(error);
}

bool StagedFile::closeDescriptor() {
  if (handle_ < 0) return true;
  int error = files_.sync(handle_);
  // A device or FIFO written in place cannot always be synced; that is no fault.
  if (temporary_.empty() && (error == EINVAL || error == EROFS)) error = 0;
  const int closed = files_.close(handle_);
  if (error == 0) error = closed;
  handle_ = -1;
  return error == 0 || fail(error);
}

bool StagedFile::commit(Placing placing, const std::string& otherTarget) {
  if (!closed_) {
    if (handle_ < 0 && temporary_.empty()) return fail(EBADF);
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
  const int error = files_.rename(temporary_, to, placing == Placing::NoReplace ? Replace::Refused : Replace::Allowed);
  if (error == 0) {
    r.paths.erase({&files_, temporary_});
    temporary_.clear();
    target_ = to;
    return true;
  }
  lock.unlock();
  if (!(placing == Placing::NoReplace && error == EEXIST)) discard();
  return fail(error);
}

void StagedFile::discard() {
  if (handle_ >= 0) {
    files_.close(handle_);
    handle_ = -1;
  }
  if (temporary_.empty()) return;
  Registry& r = registry();
  std::lock_guard lock(r.m);
  files_.remove(temporary_);
  r.paths.erase({&files_, temporary_});
  temporary_.clear();
}

bool writeFileWhole(const std::string& target, std::string_view bytes, Placing placing, int& error, FileSystem& files) {
  StagedFile file(files);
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
