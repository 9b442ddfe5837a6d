// A stand-in for a disk with a bad block, preloaded into the interpreter
// by run.sh: with FAILREAD_NAME set to a file's name (its last part) and
// FAILREAD_AFTER to N, a read of that file gives its bytes up to offset
// N and then fails with EIO, as a read of a damaged file does part-way.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
using read_fn = ssize_t (*)(int, void*, size_t);

// True when descriptor fd is open on a file whose name ends in /name.
bool names(int fd, const char* name) {
  char link[32], path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = 0;
  const char* last = std::strrchr(path, '/');
  return last && std::strcmp(last + 1, name) == 0;
}
}  // namespace

extern "C" ssize_t read(int fd, void* buf, size_t n) {
  static const read_fn real = reinterpret_cast<read_fn>(dlsym(RTLD_NEXT, "read"));
  const char* name = std::getenv("FAILREAD_NAME");
  const char* after = std::getenv("FAILREAD_AFTER");
  if (name && after && names(fd, name)) {
    const off_t at = lseek(fd, 0, SEEK_CUR);
    const off_t end = std::atoll(after);
    if (at >= end) {
      errno = EIO;
      return -1;
    }
    if (static_cast<off_t>(n) > end - at) n = static_cast<size_t>(end - at);
  }
  return real(fd, buf, n);
}
