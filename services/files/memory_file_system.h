#pragma once
// A file system in memory for tests: files and directories set up in one
// line each, failures of any call on demand (with the bytes a write still
// moves first), a disk that fills up, read-only files, and a hook before
// every call in which a test plays another writer. Standard error is kept
// as text. One thread: a lock another handle holds is never waited for.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "services/files/file_system.h"

namespace mv {

class MemoryFileSystem final : public FileSystem {
 public:
  enum class Call {
    Open,
    Close,
    Status,
    StatusOf,
    Read,
    Write,
    ReadAt,
    WriteAt,
    Truncate,
    Sync,
    Lock,
    SetPermissions,
    Rename,
    Remove
  };

  // Set-up and inspection. A file's name is its path as the program gives
  // it; a path with a '/' needs its folder added first.
  void addDirectory(const std::string& path);
  void setContents(const std::string& name, std::string bytes);
  bool exists(const std::string& name) const;
  // The bytes of a file (it must exist); a writer in the hook changes them.
  std::string& contents(const std::string& name);
  // Opening the file for writing is refused (EACCES), as a read-only mode.
  void setReadOnly(const std::string& name, bool readOnly = true);
  // A file's permission bits (0644 when made), which setPermissions sets.
  uint32_t permissions(const std::string& name) const;
  void setPermissions(const std::string& name, uint32_t permissions);
  // All files together hold at most this many bytes: a write stops at the
  // limit, and the next one is ENOSPC.
  void setCapacity(size_t bytes) { capacity_ = bytes; }

  // The next call of this kind, after `skip` that go through, fails with
  // `error`. A write given `partial` first moves that many bytes, and the
  // write after it fails.
  void failNext(Call call, int error, int skip = 0, size_t partial = 0);

  // Called before each call with the file it concerns (not again for calls
  // made from inside it).
  std::function<void(Call call, const std::string& name)> beforeCall;
  // Every call in order with its file's name.
  const std::vector<std::pair<Call, std::string>>& calls() const { return calls_; }
  size_t openHandles() const { return handles_.size(); }

  // What was written to standard error, and whether it is a terminal.
  std::string standardError;
  bool terminal = false;

  int open(const std::string& name, const OpenMode& mode, Handle& handle) override;
  int close(Handle handle) override;
  int status(Handle handle, FileStatus& status) override;
  int statusOf(const std::string& name, FileStatus& status) override;
  std::string linkedName(const std::string& name) override { return name; }  // no links here
  int setPermissions(Handle handle, uint32_t permissions) override;
  IoResult read(Handle handle, char* data, size_t size) override;
  IoResult write(Handle handle, const char* data, size_t size) override;
  IoResult readAt(Handle handle, char* data, size_t size, int64_t offset) override;
  IoResult writeAt(Handle handle, const char* data, size_t size, int64_t offset) override;
  int truncate(Handle handle, int64_t size) override;
  int sync(Handle handle) override;
  int lock(Handle handle, LockKind kind, LockWait wait) override;
  int rename(const std::string& from, const std::string& to, Replace replace) override;
  int remove(const std::string& name) override;
  bool isDirectory(const std::string& path) override;
  bool isTerminal(Handle handle) override { return handle == StandardError && terminal; }

 private:
  struct Node {
    std::string bytes;
    bool readOnly = false;
    uint32_t permissions = 0644;
    Handle exclusiveHolder = -1;
    std::set<Handle> sharedHolders;
  };
  struct Open {
    std::shared_ptr<Node> node;
    std::string name;
    OpenMode mode;
    int64_t position = 0;
  };
  struct Failure {
    Call call;
    int error;
    int skip;
    size_t partial;
  };

  // Logs the call, runs the hook, and gives the failure due now, if any.
  const Failure* enter(Call call, const std::string& name);
  Open* find(Handle handle);
  int parentError(const std::string& name) const;
  size_t totalBytes() const;
  IoResult put(Open& open, const char* data, size_t size, int64_t offset, const Failure* failure);
  IoResult get(Open& open, char* data, size_t size, int64_t offset, const Failure* failure);

  std::map<std::string, std::shared_ptr<Node>> files_;
  std::set<std::string> directories_;
  std::map<Handle, Open> handles_;
  std::vector<Failure> failures_;
  Failure current_{};
  std::vector<std::pair<Call, std::string>> calls_;
  size_t capacity_ = static_cast<size_t>(-1);
  Handle next_ = 100;
  bool inHook_ = false;
};

}  // namespace mv
