// The PC build's device services: console, keyboard, files, cursor and
// speaker. (Provisional: straight on the host's standard streams.)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "device.h"
#include "utility.h"

namespace {
int pending;

int read_byte() {
  std::fflush(stdout);
  unsigned char b;
  return ::read(0, &b, 1) == 1 ? b : -1;
}
}  // namespace

void console_init() {}
void console_restore() {}
void beep(int, int) {}
void pause(int) {}
void cls() {}
void set_cursor(int) {}

void esc_test() {
  if (key_status() == 27) {
    error(99);
    get_key();
  }
}

int put_direct(int b) {
  if (b != 255) std::putchar(b);
  return b;
}

void put_char(int b) {
  if (b == '\n') std::putchar('\r');
  std::putchar(b);
}

int get_key() {
  int c = pending;
  pending = 0;
  if (c == 0) c = read_byte();
  if (c < 0) c = 26;
  put_direct(c);
  return c;
}

int key_status() { return pending = 0; }

void get_line(pos p) {
  for (int n = 0; n < 511; ++n) {
    int c = read_byte();
    if (c < 0 || c == 26 || c == '\n') break;
    if (c == '\r') continue;
    if (inbuf(p + 1)) poke(p++, c);
  }
  poke(p, 0);
}

handle file_open(const char* name, bool write) {
  int fd = write ? ::open(name, O_RDWR | O_CREAT | O_TRUNC, 0644) : ::open(name, O_RDWR);
  return fd < 0 ? nofile : fd;
}

int file_read(handle h, uint8_t* dst, int max) {
  ssize_t n = ::read(static_cast<int>(h), dst, static_cast<size_t>(max));
  return n > 0 ? static_cast<int>(n) : -1;
}

int file_write(handle h, const uint8_t* src, int n) {
  return ::write(static_cast<int>(h), src, static_cast<size_t>(n)) == n ? n : 0;
}

int file_close(handle h) { return ::close(static_cast<int>(h)) == 0 ? 0 : -1; }

void sys_exit() { std::exit(0); }

namespace {
// The PC build's user machine calls, 1000 to 1003.
constexpr usercall calls[] = {
    {0, 0, [](word) -> word { set_cursor(0); return 0; }},
    {1, 0, [](word) -> word { set_cursor(1); return 0; }},
    {2, 0, [](word) -> word { set_cursor(2); return 0; }},
    {3, 0, [](word) -> word { return 7; }},
};
}  // namespace

const std::span<const usercall> user_calls{calls};
