// The Linux build's device services: the console is standard input and
// standard output, files are buffered streams, and the cursor, screen,
// pause and speaker operations do nothing.
#include <cstdio>
#include <cstdlib>

#include "device.h"
#include "edit.h"

void console_init() {}
void console_restore() {}
void device_reset() {}
void beep(int, int) {}
void pause(int) {}
void cls() {}
void set_cursor(int) {}
void esc_test() {}

int put_direct(int b) {
  edit_track(b);
  return std::putchar(b) == EOF ? -1 : b;
}

void put_char(int b) {
  edit_track(b);
  std::putchar(b);
}

void console_out(const char* s, int n) { std::fwrite(s, 1, static_cast<size_t>(n), stdout); }

int get_key() {
  std::fflush(stdout);
  int c = std::getchar();
  return c == EOF ? -1 : c;
}

int key_status() { return 0; }

namespace {
// Reads one line of standard input, handing each byte before the line
// feed to `put`; false when the input had already ended. At a terminal
// the line is edited first (edit_line).
template <class F>
bool read_line(F put) {
  std::fflush(stdout);
  if (edit_wanted()) {
    const char* line = edit_line();
    if (!line) return false;
    for (; *line; ++line) put(static_cast<unsigned char>(*line));
    return true;
  }
  int c = std::getchar();
  if (c == EOF) return false;
  for (; c != EOF && c != '\n'; c = std::getchar()) put(c);
  return true;
}
}  // namespace

void get_line(pos p) {
  if (!read_line([&p](int c) {
        if (inbuf(p + 1)) poke(p++, c);
      }))
    return;
  poke(p, 0);
}

int get_text(char* out, int room) {
  int n = 0;
  if (!read_line([&](int c) {
        if (n < room - 1) out[n++] = static_cast<char>(c);
      }))
    return -1;
  if (n > 0 && out[n - 1] == '\r') --n;
  out[n] = 0;
  return n;
}

handle file_open(const char* name, bool write) {
  std::FILE* f = std::fopen(name, write ? "wb" : "rb");
  return f ? reinterpret_cast<handle>(f) : nofile;
}

// A directory opens for reading but is not a file.
handle file_load(const char* name) { return readable(name) ? file_open(name, false) : nofile; }

int file_read(handle h, uint8_t* dst, int max) {
  size_t n = std::fread(dst, 1, static_cast<size_t>(max), reinterpret_cast<std::FILE*>(h));
  return n > 0 ? static_cast<int>(n) : -1;
}

int file_write(handle h, const uint8_t* src, int n) {
  return static_cast<int>(std::fwrite(src, 1, static_cast<size_t>(n), reinterpret_cast<std::FILE*>(h)));
}

int file_close(handle h) { return std::fclose(reinterpret_cast<std::FILE*>(h)) == 0 ? 0 : -1; }

void sys_exit(int status) { std::exit(status); }
