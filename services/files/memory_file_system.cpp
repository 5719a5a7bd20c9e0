/*
 * Keeps files as byte strings in memory and answers file calls with errno values, so that a caller
 * can be run against failures, a full disk and changes made between its calls. Names lead to
 * shared nodes, and an open handle holds its node directly, so it goes on working after a rename
 * or removal. Most calls pass through one gate first, which logs them, runs the hook and picks a
 * queued failure; the checks on names, modes and room follow. Reads and writes, at the position or
 * at an offset, meet in one pair of helpers that do the copying and the capacity check.
 */
#include "services/files/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace mv {

namespace {

// Both a bare name and a name directly under the root give an empty parent: "x" and "/x" alike.
// Callers take the empty string as the end of the walk upwards.
std::string parentOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

std::string lastPart(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool isWrite(MemoryFileSystem::Call call) {
  return call == MemoryFileSystem::Call::Write || call == MemoryFileSystem::Call::WriteAt;
}

}  // namespace

// Enters the parents too: "a/b/c" adds "a/b/c", "a/b" and "a", so the parent check finds each
// level.
void MemoryFileSystem::addDirectory(const std::string& path) {
  for (std::string p = path; !p.empty(); p = parentOf(p)) directories_.insert(p);
}

// An existing node is kept and only its bytes change, so open handles see the new contents and the
// permissions and read-only mark stay. Neither the gate nor the capacity is consulted here, so the
// total may end up above the capacity.
void MemoryFileSystem::setContents(const std::string& name, std::string bytes) {
  auto& node = files_[name];
  if (!node) node = std::make_shared<Node>();
  node->bytes = std::move(bytes);
}

bool MemoryFileSystem::exists(const std::string& name) const { return files_.count(name) != 0; }

// Gives the live bytes, not a copy: a change through the reference is seen by every handle open on
// the file.
std::string& MemoryFileSystem::contents(const std::string& name) {
  auto it = files_.find(name);
  if (it == files_.end()) throw std::out_of_range("no file " + name);
  return it->second->bytes;
}

// The mark is looked at when a file is opened for writing; a handle that is already open keeps its
// right to write.
void MemoryFileSystem::setReadOnly(const std::string& name, bool readOnly) {
  auto it = files_.find(name);
  if (it == files_.end()) throw std::out_of_range("no file " + name);
  it->second->readOnly = readOnly;
}

uint32_t MemoryFileSystem::permissions(const std::string& name) const {
  auto it = files_.find(name);
  if (it == files_.end()) throw std::out_of_range("no file " + name);
  return it->second->permissions;
}

void MemoryFileSystem::setPermissions(const std::string& name, uint32_t permissions) {
  auto it = files_.find(name);
  if (it == files_.end()) throw std::out_of_range("no file " + name);
  it->second->permissions = permissions;
}

// Queues one failure for a kind of call. With `skip` 2 the next two calls of that kind pass and
// the third fails; a `partial` above 0 lets a write move that many bytes first.
void MemoryFileSystem::failNext(Call call, int error, int skip, size_t partial) {
  failures_.push_back(Failure{call, error, skip, partial});
}

// The gate for a call: null lets it go on, otherwise the result is the failure to report. The
// pointer leads to `current_`, which the next failure taken overwrites, so it must be used before
// another call is made.
const MemoryFileSystem::Failure* MemoryFileSystem::enter(Call call, const std::string& name) {
  // Calls the hook itself makes are neither logged nor failed, and do not start the hook again.
  if (inHook_) return nullptr;
  calls_.emplace_back(call, name);
  // The hook runs before the failures are searched and before the callers look up names, so what
  // it changes or queues already counts for this call.
  if (beforeCall) {
    inHook_ = true;
    try {
      beforeCall(call, name);
    } catch (...) {
      // Without this reset a hook that throws would leave the gate switched off for later calls.
      inHook_ = false;
      throw;
    }
    inHook_ = false;
  }
  for (auto it = failures_.begin(); it != failures_.end(); ++it) {
    // The first entry for this kind of call decides alone. While it still has calls to skip, later
    // entries of the same kind wait and their own counts stand still.
    if (it->call != call) continue;
    if (it->skip > 0) {
      --it->skip;
      return nullptr;
    }
    // Copied out first, because erasing destroys the entry in the list.
    current_ = *it;
    failures_.erase(it);
    // A write that still moves some bytes fails on the write after it.
    if (current_.partial > 0 && isWrite(call)) failures_.insert(failures_.begin(), Failure{call, current_.error, 0, 0});
    return &current_;
  }
  return nullptr;
}

MemoryFileSystem::Open* MemoryFileSystem::find(Handle handle) {
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

// Tells a missing directory from a file standing in the path. For "a/b/c" with a file "a" and no
// directory "a/b", the walk tries "a/b", then finds "a" and gives ENOTDIR; with neither it gives
// ENOENT.
int MemoryFileSystem::parentError(const std::string& name) const {
  const std::string parent = parentOf(name);
  if (parent.empty() || directories_.count(parent) != 0) return 0;
  for (std::string p = parent; !p.empty(); p = parentOf(p)) {
    if (files_.count(p) != 0) return ENOTDIR;
  }
  return ENOENT;
}

// Counts the files that have a name. A removed file that is still open takes up no room here.
size_t MemoryFileSystem::totalBytes() const {
  size_t total = 0;
  for (const auto& [name, node] : files_) total += node->bytes.size();
  return total;
}

int MemoryFileSystem::open(const std::string& name, const OpenMode& mode, Handle& handle) {
  if (const Failure* f = enter(Call::Open, name)) return f->error;
  if (name.empty()) return ENOENT;
  if (lastPart(name).size() > 255) return ENAMETOOLONG;
  if (const int e = parentError(name)) return e;
  const bool writing = mode.write || mode.append;
  if (directories_.count(name) != 0) return EISDIR;
  auto it = files_.find(name);
  if (it == files_.end()) {
    if (!mode.create) return ENOENT;
    it = files_.emplace(name, std::make_shared<Node>()).first;
  } else {
    if (mode.create && mode.exclusive) return EEXIST;
    // This comes before the truncation, so a refused open leaves the bytes as they were.
    if (writing && it->second->readOnly) return EACCES;
    // Truncation needs a writing mode; a file opened just for reading keeps its contents.
    if (mode.truncate && writing) it->second->bytes.clear();
  }
  handle = next_++;
  handles_.emplace(handle, Open{it->second, name, mode, 0});
  return 0;
}

// A queued failure does not keep the handle open: its locks are released and it is forgotten
// first, and the failure is reported afterwards. An unknown handle gives EBADF even when a failure
// was taken.
int MemoryFileSystem::close(Handle handle) {
  Open* open = find(handle);
  const Failure* f = enter(Call::Close, open ? open->name : std::string());
  if (!open) return EBADF;
  open->node->sharedHolders.erase(handle);
  if (open->node->exclusiveHolder == handle) open->node->exclusiveHolder = -1;
  handles_.erase(handle);
  // The descriptor is gone whatever close reports.
  return f ? f->error : 0;
}

int MemoryFileSystem::status(Handle handle, FileStatus& out) {
  Open* open = find(handle);
  if (const Failure* f = enter(Call::Status, open ? open->name : std::string())) return f->error;
  if (!open) return EBADF;
  out.size = static_cast<int64_t>(open->node->bytes.size());
  out.regular = true;
  out.directory = false;
  out.permissions = open->node->permissions;
  return 0;
}

int MemoryFileSystem::statusOf(const std::string& name, FileStatus& out) {
  if (const Failure* f = enter(Call::StatusOf, name)) return f->error;
  std::string path = name;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (isDirectory(path)) {
    out = FileStatus{.size = 0, .regular = false, .directory = true, .permissions = 0755};
    return 0;
  }
  if (path != name) return ENOTDIR;  // "a/" of a file
  auto it = files_.find(name);
  // A file in the middle of the path gives ENOTDIR rather than ENOENT.
  if (it == files_.end()) return parentError(name) != 0 ? parentError(name) : ENOENT;
  out = FileStatus{.size = static_cast<int64_t>(it->second->bytes.size()),
                   .regular = true,
                   .directory = false,
                   .permissions = it->second->permissions};
  return 0;
}

int MemoryFileSystem::setPermissions(Handle handle, uint32_t permissions) {
  Open* open = find(handle);
  if (const Failure* f = enter(Call::SetPermissions, open ? open->name : std::string())) return f->error;
  if (!open) return EBADF;
  open->node->permissions = permissions & 07777;
  return 0;
}

// A failure stops a read outright, whatever its `partial` says. An offset at or past the end is
// the end of the file: 0 bytes and no error.
IoResult MemoryFileSystem::get(Open& open, char* data, size_t size, int64_t offset, const Failure* failure) {
  if (failure) return IoResult{0, failure->error};
  if (!open.mode.read) return IoResult{0, EBADF};
  const std::string& bytes = open.node->bytes;
  if (offset < 0) return IoResult{0, EINVAL};
  if (static_cast<size_t>(offset) >= bytes.size()) return IoResult{0, 0};
  const size_t n = std::min(size, bytes.size() - static_cast<size_t>(offset));
  bytes.copy(data, n, static_cast<size_t>(offset));
  return IoResult{n, 0};
}

// A failure with a `partial` shortens the write and reports no error; the entry the gate queued
// behind it fails the next one.
IoResult MemoryFileSystem::put(Open& open, const char* data, size_t size, int64_t offset, const Failure* failure) {
  if (failure && failure->partial == 0) return IoResult{0, failure->error};
  if (!open.mode.write && !open.mode.append) return IoResult{0, EBADF};
  if (offset < 0) return IoResult{0, EINVAL};
  std::string& bytes = open.node->bytes;
  const size_t at = static_cast<size_t>(offset);
  size_t n = failure ? std::min(size, failure->partial) : size;
  // A full disk takes what still fits and no more.
  const size_t total = totalBytes();
  // Guarded because the sizes are unsigned: a total above the capacity would otherwise wrap round
  // to an enormous room.
  const size_t room = capacity_ > total ? capacity_ - total : 0;
  // Overwriting existing bytes needs no room, only growth does. With 10 bytes in the file, room
  // for 2 and 6 bytes to write at offset 8, the end may not pass 12, so 4 are taken.
  if (at + n > bytes.size() + room) n = bytes.size() + room > at ? bytes.size() + room - at : 0;
  if (n == 0 && size > 0) return IoResult{0, ENOSPC};
  // A write that starts past the end fills the gap with zero bytes, and the gap uses up room as
  // well.
  if (bytes.size() < static_cast<size_t>(offset) + n) bytes.resize(static_cast<size_t>(offset) + n, '\0');
  bytes.replace(static_cast<size_t>(offset), n, data, n);
  return IoResult{n, 0};
}

IoResult MemoryFileSystem::read(Handle handle, char* data, size_t size) {
  Open* open = find(handle);
  const Failure* f = enter(Call::Read, open ? open->name : std::string());
  if (!open) return IoResult{0, f ? f->error : EBADF};
  IoResult r = get(*open, data, size, open->position, f);
  // The position moves by the bytes actually read, so a failed read can be repeated from the same
  // place.
  open->position += static_cast<int64_t>(r.bytes);
  return r;
}

IoResult MemoryFileSystem::write(Handle handle, const char* data, size_t size) {
  // The error report's output is collected apart and skips the gate, so it is not logged and
  // cannot be made to fail.
  if (handle == StandardError) {
    standardError.append(data, size);
    return IoResult{size, 0};
  }
  Open* open = find(handle);
  const Failure* f = enter(Call::Write, open ? open->name : std::string());
  if (!open) return IoResult{0, f ? f->error : EBADF};
  // An appending write finds the end in the same step as it writes there.
  if (open->mode.append) open->position = static_cast<int64_t>(open->node->bytes.size());
  IoResult r = put(*open, data, size, open->position, f);
  open->position += static_cast<int64_t>(r.bytes);
  return r;
}

IoResult MemoryFileSystem::readAt(Handle handle, char* data, size_t size, int64_t offset) {
  Open* open = find(handle);
  const Failure* f = enter(Call::ReadAt, open ? open->name : std::string());
  if (!open) return IoResult{0, f ? f->error : EBADF};
  return get(*open, data, size, offset, f);
}

IoResult MemoryFileSystem::writeAt(Handle handle, const char* data, size_t size, int64_t offset) {
  Open* open = find(handle);
  const Failure* f = enter(Call::WriteAt, open ? open->name : std::string());
  if (!open) return IoResult{0, f ? f->error : EBADF};
  // As on Linux, a file opened for appending takes every write at its end.
  if (open->mode.append) offset = static_cast<int64_t>(open->node->bytes.size());
  return put(*open, data, size, offset, f);
}

int MemoryFileSystem::truncate(Handle handle, int64_t size) {
  Open* open = find(handle);
  if (const Failure* f = enter(Call::Truncate, open ? open->name : std::string())) return f->error;
  if (!open) return EBADF;
  if ((!open->mode.write && !open->mode.append) || size < 0) return EINVAL;
  std::string& bytes = open->node->bytes;
  const size_t wanted = static_cast<size_t>(size);
  // Only growth is measured against the free room; shrinking works even on a full disk. Taking the
  // smaller of capacity and total keeps the subtraction from going below zero.
  if (wanted > bytes.size() && wanted - bytes.size() > capacity_ - std::min(capacity_, totalBytes())) return ENOSPC;
  bytes.resize(wanted, '\0');
  return 0;
}

int MemoryFileSystem::sync(Handle handle) {
  Open* open = find(handle);
  if (const Failure* f = enter(Call::Sync, open ? open->name : std::string())) return f->error;
  return open ? 0 : EBADF;
}

// Locks belong to handles, so two handles open on one file can conflict. A refused request changes
// nothing, and a lock already held stays.
int MemoryFileSystem::lock(Handle handle, LockKind kind, LockWait wait) {
  Open* open = find(handle);
  if (const Failure* f = enter(Call::Lock, open ? open->name : std::string())) return f->error;
  if (!open) return EBADF;
  Node& node = *open->node;
  if (kind == LockKind::Unlock) {
    node.sharedHolders.erase(handle);
    if (node.exclusiveHolder == handle) node.exclusiveHolder = -1;
    return 0;
  }
  // The handle's own share is left out of the count. A sole sharer may turn its lock exclusive (1
  // > 1 is false); with a second sharer it may not (2 > 1).
  const bool othersShare = node.sharedHolders.size() > (node.sharedHolders.count(handle) != 0 ? 1u : 0u);
  const bool otherExclusive = node.exclusiveHolder != -1 && node.exclusiveHolder != handle;
  const bool conflict = otherExclusive || (kind == LockKind::Exclusive && othersShare);
  // One thread: a wait for another handle's lock would never end.
  if (conflict) return wait == LockWait::DontWait ? EWOULDBLOCK : EDEADLK;
  if (kind == LockKind::Exclusive) {
    // Granting one kind drops the handle's other kind, so a handle never holds both on a node.
    node.sharedHolders.erase(handle);
    node.exclusiveHolder = handle;
  } else {
    if (node.exclusiveHolder == handle) node.exclusiveHolder = -1;
    node.sharedHolders.insert(handle);
  }
  return 0;
}

int MemoryFileSystem::rename(const std::string& from, const std::string& to, Replace replace) {
  if (const Failure* f = enter(Call::Rename, from)) return f->error;
  auto it = files_.find(from);
  if (it == files_.end()) return ENOENT;
  if (const int e = parentError(to)) return e;
  if (directories_.count(to) != 0) return EISDIR;
  // Renaming a file to itself succeeds even when replacing is refused, so this test must come
  // before the next one.
  if (from == to) return 0;
  if (replace == Replace::Refused && files_.count(to) != 0) return EEXIST;
  // Holds the node while its old entry is erased. A file replaced at `to` loses its name, but
  // handles open on it keep its bytes.
  std::shared_ptr<Node> node = it->second;
  files_.erase(it);
  files_[to] = std::move(node);
  return 0;
}

int MemoryFileSystem::remove(const std::string& name) {
  if (const Failure* f = enter(Call::Remove, name)) return f->error;
  if (directories_.count(name) != 0) return EISDIR;
  // Only the name goes; handles already open still read and write the node.
  if (files_.erase(name) == 0) return parentError(name) != 0 ? parentError(name) : ENOENT;
  return 0;
}

// The empty path and "." stand for the starting directory, which exists without being added. This
// query passes no gate, so it is neither logged nor failed.
bool MemoryFileSystem::isDirectory(const std::string& path) {
  return path.empty() || path == "." || directories_.count(path) != 0;
}

}  // namespace mv
