// What every file system offers on top of its single calls.
#include <cerrno>

#include "services/files/file_system.h"

namespace mv {

// The write is repeated for the rest whenever a call moves only part. With 10 bytes and a first
// write that takes 4, the next starts at byte 4 with 6 left. A write that moves nothing and names
// no reason would repeat forever, so it ends the loop; empty input makes no call at all.
int writeAll(FileSystem& files, FileSystem::Handle handle, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const IoResult r = files.write(handle, bytes.data() + done, bytes.size() - done);
    done += r.bytes;
    if (r.error != 0) return r.error;
    if (r.bytes == 0) return ENOSPC;
  }
  return 0;
}

int writeAllAt(FileSystem& files, FileSystem::Handle handle, std::string_view bytes, int64_t offset) {
  size_t done = 0;
  while (done < bytes.size()) {
    const IoResult r =
        files.writeAt(handle, bytes.data() + done, bytes.size() - done, offset + static_cast<int64_t>(done));
    done += r.bytes;
    if (r.error != 0) return r.error;
    if (r.bytes == 0) return ENOSPC;
  }
  return 0;
}

int readAllAt(FileSystem& files, FileSystem::Handle handle, std::string& out, size_t size, int64_t offset) {
  out.resize(size);
  size_t got = 0;
  while (got < size) {
    const IoResult r = files.readAt(handle, out.data() + got, size - got, offset + static_cast<int64_t>(got));
    got += r.bytes;
    // What arrived before the error stays in `out`, cut to that length.
    if (r.error != 0) {
      out.resize(got);
      return r.error;
    }
    // Nothing read and no error means the end of the file, which counts as success with a shorter
    // `out`.
    if (r.bytes == 0) break;
  }
  out.resize(got);
  return 0;
}

}  // namespace mv
