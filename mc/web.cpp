// The Linux build's device services in the browser: the console is the
// page's terminal, read a line at a time as a terminal in line mode
// gives it; files live in the module's in-memory file system; the
// cursor, screen, pause and speaker operations do nothing; Stop ends a
// nested run with error 99.
#include <cstdio>
#include <cstdlib>

#include "device.h"
#include "linesink.h"
#include "utility.h"
#include "webcon.h"

namespace {
// Statements between two looks at the Stop button: each look is a call
// out of the module, too slow to make at every statement.
constexpr unsigned stop_interval = 1024;
unsigned statements;

void out(int b) {
  uint8_t c = static_cast<uint8_t>(b);
  con_write(&c, 1);
}

// One byte of the console's input, or -1 once the run is stopped.
int in_byte() {
  uint8_t b;
  return con_line(&b, 1) == 1 ? b : -1;
}

}  // namespace

void console_init() {}
void console_restore() {}
void device_reset() {
  statements = 0;
  con_reset();
}
void beep(int, int) {}
void pause(int) {}
void cls() {}
void set_cursor(int) {}

// Stop pressed while a nested run executes ends it with error 99: at
// once when a key read has found it, else at the next look.
const bool esc_polled = true;
void esc_test() {
  if (con_stop_seen() || (++statements % stop_interval == 0 && con_stopped())) {
    error(errcode::aborted);
  }
}

int put_direct(int b) {
  out(b);
  return b;
}

void put_char(int b) { out(b); }

void console_out(const char* s, int n) { con_write(reinterpret_cast<const uint8_t*>(s), n); }

// The page's terminal is the one stream there is, and no terminal that a
// program's output could leave a line open on.
void console_stream(bool) {}
bool console_terminal() { return false; }
bool console_joined() { return false; }
// Nobody types at the page's terminal between runs: the shell only runs
// programs there.
bool console_keyboard() { return false; }

// The page's terminal is the one stream there is.
void console_err(const char* s, int n) { console_out(s, n); }

int get_key() { return in_byte(); }

int key_status() { return 0; }

// One line of the console; once the run is stopped the buffer is left
// as it was.
bool get_line(pos p) {
  buffer_line line{p};
  if (!split_line(in_byte, line)) return false;
  line.end();
  return true;
}

int get_text(char* out, int room) {
  text_line line{out, room};
  return split_line(in_byte, line) ? line.end() : -1;
}

handle file_open(const char* name, bool write) {
  std::FILE* f = std::fopen(name, write ? "wb" : "rb");
  return f ? reinterpret_cast<handle>(f) : nofile;
}

handle file_load(const char* name) { return file_open(name, false); }
handle file_stdin() { return nofile; }

handle file_append(const char* name) {
  std::FILE* f = std::fopen(name, "ab");
  return f ? reinterpret_cast<handle>(f) : nofile;
}

int file_read(handle h, uint8_t* dst, int max) {
  auto* f = reinterpret_cast<std::FILE*>(h);
  size_t n = std::fread(dst, 1, static_cast<size_t>(max), f);
  if (n > 0) return static_cast<int>(n);
  return std::ferror(f) ? read_failed : -1;
}

int file_write(handle h, const uint8_t* src, int n) {
  return static_cast<int>(std::fwrite(src, 1, static_cast<size_t>(n), reinterpret_cast<std::FILE*>(h)));
}

int file_close(handle h) { return std::fclose(reinterpret_cast<std::FILE*>(h)) == 0 ? 0 : -1; }

void sys_exit(int status) { std::exit(status); }

// No signal reaches a module in the browser; Stop takes the part that
// Ctrl-C plays on the host (esc_test).
int sig_pending() { return 0; }
bool sig_interrupt() { return false; }
void sig_end() { sys_exit(128); }
