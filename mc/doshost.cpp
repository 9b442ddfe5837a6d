// The host's stand-in for the PC's DOS, BIOS and ports: the console is
// standard output, the keyboard is standard input, files are the host's
// files (through dosfile), the tick count comes from the monotonic clock,
// and the timer and the speaker gate keep their state without a sound.
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "dosapi.h"
#include "dosfile.h"
#include "edit.h"
#include "hostproc.h"

namespace {
// ---- the keyboard ----
//
// On a terminal, standard input is in raw mode for the whole run: no echo,
// no line editing, each key at once, Enter as a carriage return, Ctrl-Z
// as a key. Ctrl-C still interrupts the run, as Ctrl-Break does on the PC.
// The settings come back at every exit, by a signal included.
//
// From a pipe or a file, a key is waiting when a byte can be read without
// blocking. The PC's keyboard never ends; here, past the end of the input
// a poll finds no key, and a key read, which cannot wait for one, gets
// Ctrl-Z (26), DOS's end-of-file key, so a program reading keys never
// hangs at the end of its input.
constexpr int eof_key = 26;

termios saved, rawmode;
bool raw;
// A pipe or a file that has ended stays ended: no further system calls.
bool input_ended;

void restore_terminal() {
  if (raw) tcsetattr(0, TCSADRAIN, &saved);
}

// ---- the break flag ----
//
// SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE are the host's Ctrl-Break:
// the handler only records the signal, and the PC build asks for it
// (`break_pending`) at the start of every statement and ends the process
// with 4Ch and status 128 + n, which writes out the console and restores
// the terminal; last, the host process ends by the signal itself, so that
// the shell that started it sees the signal, as with any program. The
// handlers do not restart system calls, so a read waiting for a key is
// interrupted; while a signal is pending the console reads return at once
// as the end of input. The flag `caught`, its handler and the guard of
// the standard descriptors are the host's (hostproc).

timespec clock_origin;

// ---- the console's output ----
//
// DOS tells a program nothing when a console byte cannot be written (a
// full disk, a closed pipe whose signal is ignored), so the program runs
// on; the process then ends with status 1 and says so on standard error,
// so that lost output is not reported as a success.

// The reason of the first console byte that could not be written, 0
// while every byte went out.
int out_failed;

void out_byte(uint8_t b) {
  if (std::putchar(b) == EOF && out_failed == 0) out_failed = errno;
}

void out_flush() {
  if (std::fflush(stdout) != 0 && out_failed == 0) out_failed = errno;
}

// The status of the program's exit (4Ch).
int exit_status;

// At every exit but one by a signal, which ends the process by that
// signal once everything else is written out and restored.
void out_check() {
  out_flush();
  if (caught && exit_status == 128 + caught) end_by_signal(caught);
  if (out_failed == 0 || caught) return;
  std::fprintf(stderr, "Can't write standard output: %s\r\n", std::strerror(out_failed));
  _exit(1);
}

struct host_setup {
  host_setup() {
    guard_std();
    // Registered first, so it runs last, after the files are written out
    // and the terminal is restored.
    std::atexit(out_check);
    clock_gettime(CLOCK_MONOTONIC, &clock_origin);
    catch_signals();
    // Console bytes reach a terminal at once, as on the PC's screen.
    if (isatty(1)) std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (tcgetattr(0, &saved) != 0) return;
    rawmode = saved;
    rawmode.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT | PARMRK | INPCK);
    rawmode.c_oflag &= ~OPOST;
    rawmode.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
    rawmode.c_cc[VMIN] = 1;
    rawmode.c_cc[VTIME] = 0;
    rawmode.c_cc[VSUSP] = _POSIX_VDISABLE;
    rawmode.c_cc[VQUIT] = _POSIX_VDISABLE;
    std::atexit(restore_terminal);
    raw = tcsetattr(0, TCSADRAIN, &rawmode) == 0;
  }
} setup;

// Reads standard input as read(2) does, with the end of a pipe or a file
// remembered; 0 at the end, -1 on an error, 0 at once while a break is
// pending.
ssize_t read0(void* dst, size_t n) {
  if (input_ended || caught) return 0;
  out_flush();
  ssize_t got = 0;
  while (wait_readable(0) && (got = ::read(0, dst, n)) < 0 && errno == EINTR && !caught) {
  }
  if (caught) return 0;
  if (got == 0 && !raw) input_ended = true;
  return got;
}

// One byte of standard input, or -1 at its end.
int read_in() {
  unsigned char b;
  return read0(&b, 1) == 1 ? b : -1;
}

// When the terminal was last asked for a key and had none.
timespec idle_since;
bool idle;

// True when the terminal was asked less than a clock tick ago and had no
// key then. A key's moment is the typist's: finding it at the next tick
// instead of a few statements earlier changes nothing a program can tell,
// and a nested run that polls before every statement then makes no
// system call for most of them (the coarse clock is read without one).
bool asked_just_now() {
  if (!raw || !idle) return false;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return now.tv_sec == idle_since.tv_sec && now.tv_nsec == idle_since.tv_nsec;
}

// True when reading standard input would not block: a byte is there, or
// the input has just ended.
bool key_waiting() {
  if (input_ended || asked_just_now()) return false;
  pollfd p{0, POLLIN, 0};
  int n;
  while ((n = ::poll(&p, 1, 0)) < 0 && errno == EINTR) {
  }
  idle = raw && n == 0;
  if (idle) clock_gettime(CLOCK_MONOTONIC_COARSE, &idle_since);
  return n > 0;
}

// Function 06h with DL = FFh: ZF clear and the key in AL when one is
// waiting; the key is taken.
void poll_key(regs& r) {
  int c = key_waiting() ? read_in() : -1;
  r.zf = c < 0;
  r.set_al(r.zf ? 0 : static_cast<uint8_t>(c));
}

int read_key() {
  int c = read_in();
  return c < 0 ? eof_key : c;
}

// Reads from the standard input handle. On a terminal it reads a whole
// line the way the PC's console does, echoed and editable: the terminal's
// own settings serve for that one line (edited, with its history, when
// the output is a terminal too), and what the caller does not take of it
// is kept for the next read, its line feed included.
char line[8192];
int line_len, line_at;

// One line at the terminal into `line`; the bytes read, 0 at the end.
ssize_t read_terminal() {
  if (!edit_wanted()) return read0(line, sizeof line);
  const char* got = edit_line();
  if (!got) return 0;
  size_t n = std::strlen(got);
  if (n > sizeof line - 1) n = sizeof line - 1;
  std::memcpy(line, got, n);
  line[n] = '\n';
  return static_cast<ssize_t>(n + 1);
}

}  // namespace

int std_read(uint8_t* dst, int n) {
  if (!raw) return static_cast<int>(read0(dst, static_cast<size_t>(n)));
  if (line_at == line_len) {
    out_flush();
    tcsetattr(0, TCSADRAIN, &saved);
    ssize_t got = read_terminal();
    const int failure = errno;
    tcsetattr(0, TCSADRAIN, &rawmode);
    if (got < 0) errno = failure;
    if (got <= 0) return static_cast<int>(got);
    line_len = static_cast<int>(got);
    line_at = 0;
  }
  int k = line_len - line_at < n ? line_len - line_at : n;
  std::memcpy(dst, line + line_at, static_cast<size_t>(k));
  line_at += k;
  return k;
}

namespace {
// ---- the timer and the speaker ----

// Timer channel 2: the control byte last written for it, its count and
// which byte of the count the next transfer takes.
uint8_t timer_control;
uint16_t timer_count;
bool high_next;
uint8_t gate;
uint16_t cursor_lines = 0x0607;

// Which bytes of the count the control byte asks for: 1 low only, 2 high
// only, 3 low then high.
int access_mode() { return (timer_control >> 4) & 3; }

// Function 2Ch: the host's local time of day.
void time_of_day(regs& r) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tm local;
  localtime_r(&now.tv_sec, &local);
  r.cx = hilo(static_cast<uint8_t>(local.tm_hour), static_cast<uint8_t>(local.tm_min));
  r.dx = hilo(static_cast<uint8_t>(local.tm_sec), static_cast<uint8_t>(now.tv_nsec / 10000000));
}
}  // namespace

int break_pending() { return caught; }

void break_clear() { caught = 0; }

namespace {
// Function 44h, AL = 00h: what a handle is. A terminal is the console,
// its keyboard and screen; any other character device is a device like
// DOS's NUL; a file or a pipe is a file, as a redirected handle is on the
// PC.
void device_info(regs& r) {
  if (r.al() != 0) return dos_fail(r, doserr::function);
  struct stat st;
  if (fstat(r.bx, &st) != 0) return dos_fail(r, doserr::bad_handle);
  r.dx = 0;
  if (isatty(r.bx)) {
    r.dx = devinfo::device | devinfo::console_in | devinfo::console_out;
  } else if (S_ISCHR(st.st_mode)) {
    r.dx = devinfo::device | devinfo::null;
  }
}
}  // namespace

// Standard output and standard error go through the same streams as the
// console bytes, and standard output is written out before standard
// error is written, so their order is kept where both reach one file.
int std_write(uint16_t h, const uint8_t* src, int n) {
  if (h != 1) out_flush();
  const size_t put = std::fwrite(src, 1, static_cast<size_t>(n), h == 1 ? stdout : stderr);
  if (h == 1 && put < static_cast<size_t>(n) && out_failed == 0) out_failed = errno;
  return static_cast<int>(put);
}

void dos_int21(regs& r) {
  r.cf = false;
  if (dos_file(r)) return;
  switch (r.ah()) {
    case dosfn::putc:
      edit_track(r.dl());
      out_byte(r.dl());
      r.set_al(r.dl());
      return;
    case dosfn::direct:
      if (r.dl() != poll_request) {
        edit_track(r.dl());
        out_byte(r.dl());
        r.set_al(r.dl());
        return;
      }
      return poll_key(r);
    case dosfn::getkey:
      r.set_al(static_cast<uint8_t>(read_key()));
      return;
    case dosfn::ioctl: return device_info(r);
    case dosfn::time: return time_of_day(r);
    case dosfn::exit:
      out_flush();
      exit_status = r.al();
      std::exit(exit_status);
    default: dos_fail(r, doserr::function);
  }
}

// The host's environment as DOS lays it out, built once at the first ask;
// variables that do not fit in the block are left out.
const char* dos_environment() {
  static char block[8192];
  static bool built;
  if (built) return block;
  built = true;
  size_t at = 0;
  for (char** e = environ; *e; ++e) {
    const size_t n = std::strlen(*e) + 1;
    if (at + n + 1 > sizeof block) continue;
    std::memcpy(block + at, *e, n);
    at += n;
  }
  block[at] = 0;
  return block;
}

void bios_int10(regs& r) {
  if (r.ah() == biosfn::cursor_shape) cursor_lines = r.cx;
}

// The tick count since the run began, at the PC's 1193182 / 65536 ticks
// a second. It never resets at midnight, so it never jumps.
void bios_int1a(regs& r) {
  if (r.ah() != biosfn::ticks) return;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  int64_t sec = now.tv_sec - clock_origin.tv_sec;
  int64_t ns = now.tv_nsec - clock_origin.tv_nsec;
  int64_t pit = sec * 1193182 + ns * 1193182 / 1000000000;
  auto t = static_cast<uint32_t>(pit / 65536);
  r.cx = static_cast<uint16_t>(t >> 16);
  r.dx = static_cast<uint16_t>(t);
  r.set_al(0);
}

uint8_t port_in(uint16_t p) {
  switch (p) {
    case port::speaker: return gate;
    case port::timer2: {
      bool high = access_mode() == 2 || (access_mode() == 3 && high_next);
      if (access_mode() == 3) high_next = !high_next;
      return static_cast<uint8_t>(high ? timer_count >> 8 : timer_count);
    }
    default: return 0xff;
  }
}

void port_out(uint16_t p, uint8_t value) {
  switch (p) {
    case port::speaker:
      gate = value;
      return;
    case port::timer_control:
      // Only the commands for channel 2 (bits 7-6 = 10) with a byte
      // access (bits 5-4 not 00, which latches) concern this timer.
      if ((value >> 6) == 2 && ((value >> 4) & 3) != 0) {
        timer_control = value;
        high_next = false;
      }
      return;
    case port::timer2:
      if (access_mode() == 1 || (access_mode() == 3 && !high_next)) {
        timer_count = static_cast<uint16_t>((timer_count & 0xff00) | value);
      } else {
        timer_count = static_cast<uint16_t>((timer_count & 0x00ff) | (value << 8));
      }
      if (access_mode() == 3) high_next = !high_next;
      return;
    default: return;
  }
}
