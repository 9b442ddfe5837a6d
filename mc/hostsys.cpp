// The Linux build's services of the host system beyond the console and
// the open files: deleting and renaming files, the environment and the
// clock. Shared by the host's device layer (lnx) and the browser's (web).
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device.h"

// A directory is not a file: it is never deleted.
int file_remove(const char* name) {
  struct stat st;
  if (lstat(name, &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return ::unlink(name) == 0 ? 0 : -1;
}

int file_rename(const char* from, const char* to) { return std::rename(from, to) == 0 ? 0 : -1; }

int env_value(const char* name, char* out, int room) {
  const char* v = std::getenv(name);
  if (!v) return -1;
  std::snprintf(out, static_cast<size_t>(room), "%s", v);
  return static_cast<int>(std::strlen(v));
}

int64_t clock_ms() {
  using clock = std::chrono::steady_clock;
  static const clock::time_point origin = clock::now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - origin).count();
}

// The wall clock's nanoseconds and the process number.
uint64_t clock_seed() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) ^
         (static_cast<uint64_t>(getpid()) << 32);
}
