// The PC build's device services: console, keyboard, files, cursor and
// speaker, each through the DOS, BIOS or port service it uses on the PC.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device.h"
#include "dosapi.h"
#include "linesink.h"
#include "utility.h"

namespace {
// The console's own state, as long as the process lives.
struct console {
  // The key the last keyboard poll found, 0 when none; the key read takes
  // it before it asks DOS for one. Nothing else reads it.
  int pending = 0;
  // Whether standard input is the console's keyboard: 1 yes, 0 no (a
  // file or a pipe), -1 not asked yet.
  int keyboard = -1;
  // Services 1, 13 and 14 write to standard error (user machine call 1015).
  bool to_err = false;
};
console con;

// Bytes one line read of service 15 takes at most from standard input.
constexpr int line_max = 511;

int dos(uint8_t fn, uint8_t dl = 0) {
  regs r;
  r.set_ah(fn);
  r.dx = dl;
  dos_int21(r);
  return r.al();
}

// The keyboard poll: function 06h with DL = FFh. Its outcome, 0 when no
// key is waiting, becomes the pending key.
int poll_key() {
  regs r;
  r.set_ah(dosfn::direct);
  r.dx = poll_request;
  dos_int21(r);
  con.pending = r.zf ? 0 : r.al();
  return con.pending;
}

// The key read: the pending key, else function 07h, which waits for one.
int read_key() {
  int c = con.pending;
  con.pending = 0;
  return c != 0 ? c : dos(dosfn::getkey);
}

// True when standard input is the keyboard, as DOS's device information
// of the handle (function 44h) tells; a DOS that does not tell has a
// keyboard there.
bool keyboard() {
  if (con.keyboard < 0) {
    regs r;
    r.ax = hilo(dosfn::ioctl, 0);
    r.bx = stdin_handle;
    dos_int21(r);
    constexpr uint16_t console_in = devinfo::device | devinfo::console_in;
    con.keyboard = r.cf || (r.dx & console_in) == console_in;
  }
  return con.keyboard != 0;
}

// The low 16 bits of the BIOS tick count.
uint16_t ticks() {
  regs r;
  r.set_ah(biosfn::ticks);
  bios_int1a(r);
  return r.dx;
}

// Waits `duration` clock ticks, or until a break asks the process to end.
// The ticks are counted as they pass, so a start near the end of the
// 16-bit count waits as long as any other, and a duration of 0 or below
// does not wait.
void tick_wait(int duration) {
  const uint16_t t0 = ticks();
  while (static_cast<uint16_t>(ticks() - t0) < duration && !break_pending()) {
  }
}

// Calls a file function with a handle, a count and a buffer; AX, or -1
// when DOS reports a failure.
int file_call(uint8_t fn, handle h, void* buf, int n) {
  regs r;
  r.set_ah(fn);
  r.bx = static_cast<uint16_t>(h);
  r.cx = static_cast<uint16_t>(n);
  r.buf = buf;
  dos_int21(r);
  return r.cf ? -1 : r.ax;
}

// Reads standard input byte by byte, handing each byte of the line to
// `put`: a carriage return is dropped, a line feed, Ctrl-Z or the end of
// input ends the line, and the read stops after 511 bytes, leaving the
// rest for the next read. False when the input ended before any byte.
template <class F>
bool read_line(F& put) {
  for (int n = 0; n < line_max; ++n) {
    uint8_t c;
    if (file_call(dosfn::read, stdin_handle, &c, 1) != 1) return n > 0;
    if (c == '\n' || c == 26) return true;
    if (c == '\r') continue;
    put(c);
  }
  return true;
}
}  // namespace

// The PC build sets up no console at start and restores none at exit.
void console_init() {}
void console_restore() {}

void device_reset() { con = console{}; }

// No user machine call of the PC build clears the screen or pauses.
void cls() {}
void pause(int) {}

// The divisor 1190000 / frequency (0 for no frequency) goes to timer
// channel 2 in mode 3, then the gate and the speaker are switched on for
// `duration` ticks and port 61h gets back what it held.
void beep(int frequency, int duration) {
  const uint32_t divisor = frequency >= 1 ? 1190000u / static_cast<uint32_t>(frequency) : 0;
  port_out(port::timer_control, 0xb6);
  port_out(port::timer2, static_cast<uint8_t>(divisor));
  port_out(port::timer2, static_cast<uint8_t>(divisor >> 8));
  const uint8_t b = port_in(port::speaker);
  port_out(port::speaker, static_cast<uint8_t>((b | 0x03) & 0x9f));
  tick_wait(duration);
  port_out(port::speaker, b);
}

// Shapes 0, 1 and 2: scan lines 13 to 14, hidden, and 0 to 14.
void set_cursor(int shape) {
  static constexpr uint16_t shapes[] = {0x0d0e, 0x2000, 0x000e};
  if (shape < 0 || shape > 2) return;
  regs r;
  r.set_ah(biosfn::cursor_shape);
  r.cx = shapes[shape];
  bios_int10(r);
}

// ESC typed while a nested run executes ends it with error 99; the ESC is
// taken away. Any other key stays pending. Nobody types ESC into a file
// or a pipe: there the test takes nothing, and every byte is left for
// the program's own reads.
const bool esc_polled = true;
void esc_test() {
  if (!keyboard() || poll_key() != 27) return;
  error(errcode::aborted);
  read_key();
}

// Services 1, 13 and 14 write to the standard error handle (40h) while
// a run's error display asks for it, else to the console.
void console_stream(bool err) { con.to_err = err; }

// Standard output is the console's screen, as DOS's device information
// of the handle (function 44h) tells.
bool console_terminal() {
  regs r;
  r.ax = hilo(dosfn::ioctl, 0);
  r.bx = stdout_handle;
  dos_int21(r);
  constexpr uint16_t console_out = devinfo::device | devinfo::console_out;
  return !r.cf && (r.dx & console_out) == console_out;
}

// DOS tells a handle's device, not which file it reaches: two handles
// on one file look like two.
bool console_joined() { return false; }

bool console_keyboard() { return keyboard(); }

namespace {
void put_err(int b) {
  uint8_t c = static_cast<uint8_t>(b);
  file_call(dosfn::write, stderr_handle, &c, 1);
}
}  // namespace

// Direct console output writes the byte alone: a line feed without a
// carriage return, and the byte 255 not at all (DOS takes it as a poll,
// which takes a waiting key away).
int put_direct(int b) {
  if (con.to_err) {
    put_err(b);
    return b;
  }
  dos(dosfn::direct, static_cast<uint8_t>(b));
  return b;
}

void put_char(int b) {
  if (con.to_err) {
    if (b == '\n') put_err('\r');
    return put_err(b);
  }
  if (b == '\n') dos(dosfn::putc, '\r');
  dos(dosfn::putc, static_cast<uint8_t>(b));
}

// Bytes as they are, through the standard output handle (40h), which
// takes every byte value.
void console_out(const char* s, int n) { file_call(dosfn::write, stdout_handle, const_cast<char*>(s), n); }

void console_err(const char* s, int n) { file_call(dosfn::write, stderr_handle, const_cast<char*>(s), n); }

// The key read, echoed by direct console output.
int get_key() {
  int c = read_key();
  dos(dosfn::direct, static_cast<uint8_t>(c));
  return c;
}

int key_status() { return poll_key(); }

// Service 15: one line of standard input into the buffer (see read_line),
// ended by a zero byte even when the input had ended.
bool get_line(pos p) {
  buffer_line line{p};
  const bool got = read_line(line);
  line.end();
  return got;
}

int get_text(char* out, int room) {
  text_line line{out, room};
  return read_line(line) ? line.end() : -1;
}

// Mode write: create or empty (3Ch). Otherwise open an existing file for
// reading only (3Dh, access 0): a file that may only be read opens, and
// a pipe opened for reading sees its end when its writer closes it.
handle file_open(const char* name, bool write) {
  regs r;
  r.set_ah(write ? dosfn::create : dosfn::open);
  r.buf = const_cast<char*>(name);
  dos_int21(r);
  return r.cf ? nofile : r.ax;
}

handle file_load(const char* name) { return file_open(name, false); }

// Open for writing (3Dh, access 1), created first (3Ch) when it cannot
// be opened, then the position set to the end (42h, origin 2).
handle file_append(const char* name) {
  regs r;
  r.set_ah(dosfn::open);
  r.set_al(1);
  r.buf = const_cast<char*>(name);
  dos_int21(r);
  if (r.cf) return file_open(name, true);
  const handle h = r.ax;
  regs s;
  s.ax = hilo(dosfn::seek, 2);
  s.bx = static_cast<uint16_t>(h);
  dos_int21(s);
  if (!s.cf) return h;
  file_close(h);
  return nofile;
}

int file_remove(const char* name) {
  regs r;
  r.set_ah(dosfn::unlink);
  r.buf = const_cast<char*>(name);
  dos_int21(r);
  return r.cf ? -1 : 0;
}

int file_rename(const char* from, const char* to) {
  regs r;
  r.set_ah(dosfn::rename);
  r.buf = const_cast<char*>(from);
  r.buf2 = to;
  dos_int21(r);
  return r.cf ? -1 : 0;
}

// Looked up in the environment block DOS hands the program.
int env_value(const char* name, char* out, int room) {
  const size_t len = std::strlen(name);
  for (const char* e = dos_environment(); *e; e += std::strlen(e) + 1) {
    if (std::strncmp(e, name, len) != 0 || e[len] != '=') continue;
    const char* v = e + len + 1;
    std::snprintf(out, static_cast<size_t>(room), "%s", v);
    return static_cast<int>(std::strlen(v));
  }
  return -1;
}

namespace {
// The whole BIOS tick count, about 18.2 ticks a second.
uint32_t tick_count() {
  regs r;
  r.set_ah(biosfn::ticks);
  bios_int1a(r);
  return (uint32_t{r.cx} << 16) | r.dx;
}
}  // namespace

// The BIOS count at 1193182 / 65536 ticks a second, from the first reading.
int64_t clock_ms() {
  static const uint32_t origin = tick_count();
  return int64_t{tick_count() - origin} * 65536 * 1000 / 1193182;
}

// The tick count and DOS's time of day (2Ch), in hundredths.
uint64_t clock_seed() {
  regs r;
  r.set_ah(dosfn::time);
  dos_int21(r);
  const uint64_t day = r.cf ? 0 : (uint64_t{r.cx} << 16) | r.dx;
  return (day << 32) ^ tick_count();
}

// The standard input handle itself.
handle file_stdin() { return stdin_handle; }

// DOS gives 0 bytes at the end of the file and the carry flag when the
// read failed.
int file_read(handle h, uint8_t* dst, int max) {
  int n = file_call(dosfn::read, h, dst, max);
  if (n < 0) return read_failed;
  return n > 0 ? n : -1;
}

// The whole block, or 0 when DOS wrote less or failed.
int file_write(handle h, const uint8_t* src, int n) {
  return file_call(dosfn::write, h, const_cast<uint8_t*>(src), n) == n ? n : 0;
}

int file_close(handle h) { return file_call(dosfn::close, h, nullptr, 0) < 0 ? -1 : 0; }

void sys_exit(int status) {
  regs r;
  r.ax = hilo(dosfn::exit, static_cast<uint8_t>(status));
  dos_int21(r);
  std::abort();  // 4Ch does not return
}

int sig_pending() { return break_pending(); }

// At a terminal the line is ended, so that what follows the stop starts a
// line of its own.
bool sig_interrupt() {
  if (break_pending() != SIGINT) return false;
  break_clear();
  if (keyboard() && console_terminal()) put_char('\n');
  return true;
}

void sig_end() { sys_exit(128 + break_pending()); }
