// The fuzzers' scratch directory: every file a fuzzed program opens lives
// there, and each run finds it empty.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzzdev.h"

namespace {
// What one run may do with files: so many open at once, so many created,
// names so long, and files no larger than this.
constexpr int max_open = 16;
constexpr int max_created = 8;
constexpr size_t max_name = 16;
constexpr off_t max_file = 1 << 20;

int scratch = -1;
char scratch_path[] = "/tmp/morvik-fuzz-XXXXXX";
int open_fds[max_open];
int n_open;
char created[max_created][max_name + 1];
int n_created;

bool plain_name(const char* s) {
  size_t n = std::strlen(s);
  if (n == 0 || n > max_name || s[0] == '.') return false;
  for (size_t i = 0; i < n; ++i) {
    char c = s[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Notes a file this run may create; false when it has made enough.
bool may_create(const char* name) {
  for (int i = 0; i < n_created; ++i)
    if (std::strcmp(created[i], name) == 0) return true;
  if (n_created == max_created) return false;
  std::strcpy(created[n_created++], name);
  return true;
}

uint64_t output_hash;

int find_open(int fd) {
  for (int i = 0; i < n_open; ++i)
    if (open_fds[i] == fd) return i;
  return -1;
}

}  // namespace

void fuzz_device_init() {
  if (!mkdtemp(scratch_path)) {
    std::perror("scratch directory");
    std::abort();
  }
  scratch = ::open(scratch_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (scratch < 0) std::abort();
  // The directory goes when the fuzzer ends normally.
  std::atexit([] {
    fuzz_device_reset();
    ::rmdir(scratch_path);
  });
}

void fuzz_device_reset() {
  for (int i = 0; i < n_open; ++i) ::close(open_fds[i]);
  n_open = 0;
  for (int i = 0; i < n_created; ++i) ::unlinkat(scratch, created[i], 0);
  n_created = 0;
  output_hash = 0xcbf29ce484222325u;
}

// FNV-1a over the tag (which channel, which file) and the bytes. With
// MORVIK_FUZZ_SHOW set in the environment the bytes go to standard error
// too, to see what a run printed when two runs differ.
void fuzz_output(uint64_t tag, const void* data, size_t n) {
  static const bool show = std::getenv("MORVIK_FUZZ_SHOW") != nullptr;
  if (show && ::write(2, data, n) < 0) std::abort();
  constexpr uint64_t prime = 0x100000001b3u;
  for (int i = 0; i < 8; ++i) output_hash = (output_hash ^ ((tag >> (8 * i)) & 0xff)) * prime;
  const auto* b = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) output_hash = (output_hash ^ b[i]) * prime;
}

uint64_t fuzz_output_hash() { return output_hash; }

int scratch_open(const char* name, int flags) {
  if (!plain_name(name) || n_open == max_open) return -1;
  if ((flags & O_CREAT) && !may_create(name)) return -1;
  int fd = ::openat(scratch, name, flags | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd >= 0) open_fds[n_open++] = fd;
  return fd;
}

bool scratch_owns(int fd) { return find_open(fd) >= 0; }

ssize_t scratch_read(int fd, void* dst, size_t n) {
  if (!scratch_owns(fd)) return -1;
  return ::read(fd, dst, n);
}

ssize_t scratch_write(int fd, const void* src, size_t n) {
  if (!scratch_owns(fd)) return -1;
  off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0) return -1;
  size_t room = at >= max_file ? 0 : static_cast<size_t>(max_file - at);
  ssize_t done = room == 0 ? 0 : ::write(fd, src, n < room ? n : room);
  if (done > 0) fuzz_output(0x100 + static_cast<uint64_t>(fd), src, static_cast<size_t>(done));
  return done;
}

int scratch_close(int fd) {
  int i = find_open(fd);
  if (i < 0) return -1;
  open_fds[i] = open_fds[--n_open];
  return ::close(fd) == 0 ? 0 : -1;
}
