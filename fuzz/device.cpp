// The fuzzing harness's device layer, the part both builds share: the
// console is a sink, nothing is ever typed, service 10 ends only the run,
// and files live in one scratch directory that each run starts empty.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device.h"
#include "fuzzdev.h"
#include "fuzzdev_build.h"

namespace {
// What one run may do with files: so many open at once, so many created,
// names so long, and files no larger than this.
constexpr int max_open = 16;
constexpr int max_created = 8;
constexpr int max_name = 16;
constexpr off_t max_file = 1 << 20;

int scratch = -1;             // the scratch directory
int open_fds[max_open];
int n_open;
char created[max_created][max_name + 1];
int n_created;

// A file name the scratch directory accepts: 1 to 16 letters, digits,
// ".", "_" or "-", not beginning with "."; nothing that names a path.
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

// Notes a file this run may create; false when the run has made enough.
bool may_create(const char* name) {
  for (int i = 0; i < n_created; ++i)
    if (std::strcmp(created[i], name) == 0) return true;
  if (n_created == max_created) return false;
  std::strcpy(created[n_created++], name);
  return true;
}

int find_open(int fd) {
  for (int i = 0; i < n_open; ++i)
    if (open_fds[i] == fd) return i;
  return -1;
}
}  // namespace

void fuzz_device_init() {
  char dir[] = "/tmp/morvik-fuzz-XXXXXX";
  if (!mkdtemp(dir)) {
    std::perror("scratch directory");
    std::abort();
  }
  scratch = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (scratch < 0) std::abort();
}

void fuzz_device_reset() {
  for (int i = 0; i < n_open; ++i) ::close(open_fds[i]);
  n_open = 0;
  for (int i = 0; i < n_created; ++i) ::unlinkat(scratch, created[i], 0);
  n_created = 0;
}

void console_init() {}
void console_restore() {}
void beep(int, int) {}
void pause(int) {}
void cls() {}
void set_cursor(int) {}

// No key is ever waiting, so the abort key is never seen.
void esc_test() {}

int put_direct(int b) { return b; }
void put_char(int) {}
int key_status() { return 0; }

handle file_open(const char* name, bool write) {
  if (!plain_name(name) || n_open == max_open) return nofile;
  if (write && !may_create(name)) return nofile;
  int fd = ::openat(scratch, name, open_flags(write) | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return nofile;
  open_fds[n_open++] = fd;
  return fd;
}

int file_read(handle h, uint8_t* dst, int max) {
  if (find_open(static_cast<int>(h)) < 0) return -1;
  ssize_t n = ::read(static_cast<int>(h), dst, static_cast<size_t>(max));
  return n > 0 ? static_cast<int>(n) : -1;
}

int file_write(handle h, const uint8_t* src, int n) {
  int fd = static_cast<int>(h);
  if (find_open(fd) < 0) return write_result(n, 0);
  off_t at = ::lseek(fd, 0, SEEK_CUR);
  int room = at < 0 || at >= max_file ? 0 : static_cast<int>(max_file - at < n ? max_file - at : n);
  ssize_t done = room > 0 ? ::write(fd, src, static_cast<size_t>(room)) : 0;
  return write_result(n, done > 0 ? static_cast<int>(done) : 0);
}

int file_close(handle h) {
  int i = find_open(static_cast<int>(h));
  if (i < 0) return -1;
  open_fds[i] = open_fds[--n_open];
  return ::close(static_cast<int>(h)) == 0 ? 0 : -1;
}

void sys_exit() { throw end_of_process{}; }
