// The Linux build's device layer for fuzzing: the console writes nowhere
// and its input is empty, files are scratch files opened as "wb" and "rb"
// would open them, and service 10 ends the run.
#include <fcntl.h>

#include "device.h"
#include "fuzzdev.h"

void console_init() {}
void console_restore() {}
void device_reset() {}
void beep(int, int) {}
void pause(int) {}
void cls() {}
void set_cursor(int) {}
void esc_test() {}
int sig_pending() { return 0; }
void sig_end() { throw end_of_process{}; }
bool sig_interrupt() { return false; }

int put_direct(int b) { return b; }
void put_char(int) {}
void console_out(const char*, int) {}
int get_key() { return -1; }
int key_status() { return 0; }

// At the end of input the buffer is left as it was.
void get_line(pos) {}
int get_text(char*, int) { return -1; }

handle file_open(const char* name, bool write) {
  int fd = scratch_open(name, write ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY);
  return fd < 0 ? nofile : fd;
}

handle file_load(const char* name) { return file_open(name, false); }

int file_read(handle h, uint8_t* dst, int max) {
  ssize_t n = scratch_read(static_cast<int>(h), dst, static_cast<size_t>(max));
  return n > 0 ? static_cast<int>(n) : -1;
}

int file_write(handle h, const uint8_t* src, int n) {
  ssize_t done = scratch_write(static_cast<int>(h), src, static_cast<size_t>(n));
  return done > 0 ? static_cast<int>(done) : 0;
}

int file_close(handle h) { return scratch_close(static_cast<int>(h)); }

void sys_exit(int) { throw end_of_process{}; }
