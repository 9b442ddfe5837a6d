// The Linux build's device layer for fuzzing: the console writes nowhere
// (its bytes only go into the run's output hash)
// and its input is empty but for a fixed round of debugger commands, files
// are scratch files opened as "wb" and "rb" would open them, and service 10
// ends the run.
#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <iterator>

#include "device.h"
#include "fuzzdev.h"

void console_init() {}
void console_restore() {}
namespace {
// What the debugger reads at its stops, in turn: every command, names that
// the seeds and mutated programs use, and a bound on the commands of one
// run, after which the input ends (and with it the debugged run).
constexpr const char* commands[] = {"p x", "bt", "p a", "n", "p s", "s", "p i", "break 2", "c", "unbreak",
                                    "p n", "h", "", "break", "x", "p x = x + 1", "l", "watch i", "p f(1)",
                                    "break f", "finish", "l 3", "watch x", "p a(1) = 2", "unwatch", "q"};
constexpr int max_commands = 64;
int commands_read;
}  // namespace

void device_reset() { commands_read = 0; }
void fuzz_machine_reset() {}
void beep(int, int) {}
void pause(int) {}
void cls() {}
void set_cursor(int) {}
void esc_test() {}
const bool esc_polled = false;
int sig_pending() { return 0; }
void sig_end() { throw end_of_process{}; }
bool sig_interrupt() { return false; }

// What the console would show is hashed, channel by channel.
int put_direct(int b) {
  const unsigned char c = static_cast<unsigned char>(b);
  fuzz_output(1, &c, 1);
  return b;
}
void put_char(int b) {
  const unsigned char c = static_cast<unsigned char>(b);
  fuzz_output(2, &c, 1);
}
void console_out(const char* s, int n) { fuzz_output(3, s, static_cast<size_t>(n)); }
void console_err(const char* s, int n) { fuzz_output(4, s, static_cast<size_t>(n)); }
void console_stream(bool) {}
bool console_terminal() { return false; }
bool console_joined() { return false; }
bool console_keyboard() { return false; }
int get_key() { return -1; }
int key_status() { return 0; }

// At the end of input the buffer is left as it was.
bool get_line(pos) { return false; }
int get_text(char* out, int room) {
  if (commands_read >= max_commands) return -1;
  std::snprintf(out, static_cast<size_t>(room), "%s", commands[commands_read++ % std::size(commands)]);
  return static_cast<int>(std::strlen(out));
}

handle file_open(const char* name, bool write) {
  int fd = scratch_open(name, write ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY);
  return fd < 0 ? nofile : fd;
}

handle file_load(const char* name) { return file_open(name, false); }
handle file_stdin() { return nofile; }

int file_read(handle h, uint8_t* dst, int max) {
  ssize_t n = scratch_read(static_cast<int>(h), dst, static_cast<size_t>(max));
  if (n < 0) return read_failed;
  return n > 0 ? static_cast<int>(n) : -1;
}

int file_write(handle h, const uint8_t* src, int n) {
  ssize_t done = scratch_write(static_cast<int>(h), src, static_cast<size_t>(n));
  return done > 0 ? static_cast<int>(done) : 0;
}

int file_close(handle h) { return scratch_close(static_cast<int>(h)); }

handle file_append(const char* name) {
  int fd = scratch_open(name, O_WRONLY | O_CREAT | O_APPEND);
  return fd < 0 ? nofile : fd;
}

// No file is deleted or renamed, no variable is set, and the clock
// stands still: a run depends on its input alone.
int file_remove(const char*) { return -1; }
int file_rename(const char*, const char*) { return -1; }
int env_value(const char*, char*, int) { return -1; }
int64_t clock_ms() { return 0; }
uint64_t clock_seed() { return 1; }

void sys_exit(int) { throw end_of_process{}; }
