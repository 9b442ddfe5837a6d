// The Linux build's device services: the console is standard input and
// standard output, files are the host's files through a fixed table of
// open files with a buffer each, signals end the process with everything
// written out, and the cursor, screen, pause and speaker do nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device.h"
#include "edit.h"
#include "hostproc.h"
#include "linesink.h"

namespace {
// ---- signals ----
//
// SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE end the process (SIGINT
// during a nested run ends only that run, see `sig_interrupt`), but never
// in the handler: it only records the signal in `caught`. The interpreter
// notices it at the start of the next statement (`stbegin` asks
// `sig_pending`, then `sig_interrupt` or `sig_end`), and a console read
// notices it too: the handlers do not restart system calls, so a read
// that waits for the console is interrupted and returns at once as the
// end of input, and every console read while a signal is pending does
// the same. `sig_end` then writes out and closes every file, flushes the
// console and ends the process with status 128 + the signal's number.
// The flag `caught`, its handler and the guard of the standard
// descriptors are the host's (hostproc).

// ---- files ----
//
// Each open file has a record with one buffer: a regular file opened for
// writing keeps the bytes of small writes there until the buffer is full,
// the file is closed or read through another slot, or the process ends;
// a file opened for reading reads ahead into it. A write that fails marks
// the file: its later writes give 0, its close gives -1, and at process
// end it is named on standard error and the exit status is 1.
//
// Two records of one file see each other's bytes: before a read, every
// other record of the same file writes out what it holds, and whenever
// bytes reach a file, the bytes that its readers had read ahead are
// given back (a regular file is read again from there). An end of file
// is never remembered: each read asks the file again.
constexpr int max_files = 64;     // open at once, those out of every slot included
constexpr int file_buffer = 8192;
constexpr int name_room = 256;    // of a name kept for the report at exit

struct ofile {
  int fd;                         // -1: the record is free
  bool write;
  bool regular;                   // can be read again after a read-ahead
  int failure;                    // errno of the first failed write, 0 none
  dev_t dev;
  ino_t ino;
  int len;                        // bytes held: waiting (write) or read ahead
  int at;                         // read: the next byte of those read ahead
  char name[name_room];
  uint8_t buf[file_buffer];
};

ofile files[max_files];
bool files_used;                  // once true, the table has been set up

ofile* rec(handle h) {
  if (!files_used || h < 0 || h >= max_files || files[h].fd < 0) return nullptr;
  return &files[h];
}

bool same_file(const ofile& a, const ofile& b) {
  return &a != &b && b.fd >= 0 && a.dev == b.dev && a.ino == b.ino;
}

// Gives back the bytes read ahead, so that the next read sees the file as
// it is now. A pipe or a device keeps them: what it gave is gone from it.
void unread(ofile& f) {
  if (f.write || !f.regular || f.at == f.len) return;
  if (lseek(f.fd, -static_cast<off_t>(f.len - f.at), SEEK_CUR) < 0) return;
  f.len = f.at = 0;
}

void unread_others(const ofile& f) {
  for (ofile& o : files)
    if (same_file(f, o)) unread(o);
}

// Writes n bytes to the file as one piece; the number that reached it.
// An interrupted write goes on unless a signal is ending the process.
int put_all(ofile& f, const uint8_t* src, int n) {
  int done = 0;
  while (done < n) {
    ssize_t k = ::write(f.fd, src + done, static_cast<size_t>(n - done));
    if (k < 0 && errno == EINTR && caught == 0) continue;
    if (k <= 0) {
      if (f.failure == 0) f.failure = k < 0 ? errno : EIO;
      break;
    }
    done += static_cast<int>(k);
  }
  if (done > 0) unread_others(f);
  return done;
}

// Writes out the bytes a write record holds; false when they could not
// all be written (they are then lost, and the file is marked).
bool flush(ofile& f) {
  if (!f.write || f.len == 0) return f.failure == 0;
  int n = f.len;
  f.len = 0;
  return put_all(f, f.buf, n) == n && f.failure == 0;
}

void flush_others(const ofile& f) {
  for (ofile& o : files)
    if (same_file(f, o) && o.write) flush(o);
}

// Writes out and closes the file; 0, or -1 when any of its bytes was lost.
int finish(ofile& f) {
  bool ok = flush(f);
  if (::close(f.fd) != 0 && ok) {
    f.failure = errno;
    ok = false;
  }
  f.fd = -1;
  return ok ? 0 : -1;
}

// Writes out and closes every open file, those out of every slot
// included; says on standard error which ones lost data. False then.
bool finish_all() {
  bool ok = true;
  if (!files_used) return ok;
  for (ofile& f : files) {
    if (f.fd < 0) continue;
    if (finish(f) == 0) continue;
    std::fprintf(stderr, "Can't write file %s: %s\n", f.name, std::strerror(f.failure));
    ok = false;
  }
  return ok;
}

// The end of the process by main's return or service 10: runs before the
// exit handlers main registered, since the first file open registers it.
void files_end() {
  if (finish_all()) return;
  console_restore();
  _exit(1);
}

void use_files() {
  if (files_used) return;
  for (ofile& f : files) f.fd = -1;
  files_used = true;
  std::atexit(files_end);
}

// Reads into the buffer of a read record; bytes now held, 0 at the end of
// the file, -1 on a failure (or a read that an ending signal cut short).
int refill(ofile& f) {
  ssize_t k;
  while ((k = ::read(f.fd, f.buf, file_buffer)) < 0 && errno == EINTR && caught == 0) {
  }
  f.at = 0;
  f.len = k > 0 ? static_cast<int>(k) : 0;
  return k < 0 ? -1 : f.len;
}

// ---- the console ----

// Whether standard input's buffer still holds bytes read ahead (the C
// library's FILE), so that the next getchar takes one without a wait.
bool in_buffered() { return stdin->_IO_read_ptr < stdin->_IO_read_end; }

// Why the first read of standard input that failed failed (a directory
// as standard input, say); 0 while none has. The console reads take such
// a read for the end of the input, and the end of the process says it.
int in_failure;

// One byte of standard input, or -1 at its end. While a signal is
// pending, and when one interrupts the wait, the read ends at once; a
// wait for input begins only with the signals held back from the test
// of `caught` (wait_readable), so one that came just before it ends it.
int read_in() {
  if (caught) return -1;
  std::fflush(stdout);
  if (!in_buffered() && !wait_readable(0)) return -1;
  int c = std::getchar();
  if (c == EOF && std::ferror(stdin)) {
    if (in_failure == 0 && errno != EINTR && !caught) in_failure = errno;
    std::clearerr(stdin);
  }
  return c == EOF || caught ? -1 : c;
}
}  // namespace

void console_init() {
  guard_std();
  catch_signals();
}

// Flushes the console. At a normal end of the process, console output
// that could not be written, and then a read of standard input that
// failed, is said on standard error, exit status 1.
void console_restore() {
  const bool written = std::fflush(stdout) == 0;
  const int failure = errno;
  if (caught) return;
  if (!written) {
    std::fprintf(stderr, "Can't write standard output: %s\n", std::strerror(failure));
    _exit(1);
  }
  if (in_failure == 0) return;
  std::fprintf(stderr, "Can't read standard input: %s\n", std::strerror(in_failure));
  _exit(1);
}

int sig_pending() { return caught; }

// At a terminal, which echoed the Ctrl-C, the line is ended, so that what
// follows the stop starts a line of its own.
bool sig_interrupt() {
  if (caught != SIGINT) return false;
  caught = 0;
  if (isatty(0) && isatty(1)) put_char('\n');
  return true;
}

void sig_end() {
  const int sig = caught;
  finish_all();
  console_restore();
  end_by_signal(sig);
}

void device_reset() {}
void beep(int, int) {}
void pause(int) {}
void cls() {}
void set_cursor(int) {}
void esc_test() {}
const bool esc_polled = false;

namespace {
// Where services 1, 13 and 14 write: standard output, or standard error
// for a run's error display.
std::FILE* console = stdout;
}  // namespace

void console_stream(bool err) {
  std::fflush(stdout);
  console = err ? stderr : stdout;
}

bool console_terminal() { return isatty(1) != 0; }

bool console_joined() {
  struct stat out, err;
  return fstat(1, &out) == 0 && fstat(2, &err) == 0 && out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

bool console_keyboard() { return isatty(0) != 0; }

// Written through at once, so that the result tells whether the byte
// reached standard output.
int put_direct(int b) {
  edit_track(b);
  if (std::putc(b, console) == EOF) return -1;
  return std::fflush(console) == 0 ? b : -1;
}

void put_char(int b) {
  edit_track(b);
  std::putc(b, console);
}

void console_out(const char* s, int n) { std::fwrite(s, 1, static_cast<size_t>(n), stdout); }

// Standard output is written out first, so that at a terminal the
// message follows what the program wrote before it.
void console_err(const char* s, int n) {
  std::fflush(stdout);
  std::fwrite(s, 1, static_cast<size_t>(n), stderr);
}

int get_key() { return read_in(); }

int key_status() { return 0; }

namespace {
// Reads one line of standard input, handing each byte before the line
// feed to `put`; false when the input had already ended. At a terminal
// the line is edited first (edit_line).
template <class F>
bool read_line(F& put) {
  if (edit_wanted() && !caught) {
    std::fflush(stdout);
    const char* line = edit_line();
    if (!line) return false;
    for (; *line; ++line) put(static_cast<unsigned char>(*line));
    return true;
  }
  return split_line(read_in, put);
}
}  // namespace

// At the end of the input the buffer is left as it was.
bool get_line(pos p) {
  buffer_line line{p};
  if (!read_line(line)) return false;
  line.end();
  return true;
}

int get_text(char* out, int room) {
  text_line line{out, room};
  return read_line(line) ? line.end() : -1;
}

namespace {
// The first free record of the table, or max_files when it is full.
handle free_record() {
  use_files();
  handle h = 0;
  while (h < max_files && files[h].fd >= 0) ++h;
  return h;
}

// Takes the open descriptor fd into record h; a directory is not a file,
// and is closed and refused.
handle attach(handle h, int fd, bool write, const char* name) {
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return nofile;
  }
  ofile& f = files[h];
  f.fd = fd;
  f.write = write;
  f.regular = S_ISREG(st.st_mode);
  f.failure = 0;
  f.dev = st.st_dev;
  f.ino = st.st_ino;
  f.len = f.at = 0;
  std::snprintf(f.name, sizeof f.name, "%s", name);
  return h;
}

// Opens with `flags` for writing or for reading; a directory is refused,
// and so is a file when the table is full.
handle open_as(const char* name, bool write, int flags) {
  // A full table refuses before the file is touched: nothing is created
  // or emptied by an open that fails.
  const handle h = free_record();
  if (h == max_files) return nofile;
  int fd = ::open(name, flags | O_CLOEXEC, 0666);
  if (fd < 0) return nofile;
  return attach(h, fd, write, name);
}
}  // namespace

// Opens as "wb" (created or emptied) or "rb" would.
handle file_open(const char* name, bool write) {
  const handle h = open_as(name, write, write ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY);
  if (h != nofile && write) unread_others(files[h]);  // the file was emptied
  return h;
}

// Opens as "ab" would: every write goes to the file's end.
handle file_append(const char* name) { return open_as(name, true, O_WRONLY | O_CREAT | O_APPEND); }

// Up to `max` bytes: what the read-ahead holds and, while that is not
// enough, more from the file; on a pipe or a device no more than it has
// ready once something was read.
handle file_load(const char* name) { return file_open(name, false); }

// A record of its own on a copy of descriptor 0, so that the console's
// reads and the file's read-ahead do not meet.
handle file_stdin() {
  const handle h = free_record();
  if (h == max_files) return nofile;
  const int fd = fcntl(0, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return nofile;
  return attach(h, fd, false, "standard input");
}

int file_read(handle h, uint8_t* dst, int max) {
  ofile* f = rec(h);
  if (!f || f->write) return -1;
  flush_others(*f);
  int got = 0;
  while (got < max) {
    if (f->at == f->len) {
      if (got > 0 && !f->regular) break;
      const int k = refill(*f);
      if (k < 0 && got == 0) return read_failed;
      if (k <= 0) break;
    }
    int k = f->len - f->at < max - got ? f->len - f->at : max - got;
    std::memcpy(dst + got, f->buf + f->at, static_cast<size_t>(k));
    f->at += k;
    got += k;
  }
  return got > 0 ? got : -1;
}

// The number of bytes taken: all n when they fit in the buffer or reached
// the file, fewer when the file took fewer, 0 once a write has failed. A
// pipe or a device takes every write at once, so its result is always
// the bytes that reached it; a regular file's small writes wait in the
// buffer, and a failure to write them out shows at the next write, at
// the close and at process end.
int file_write(handle h, const uint8_t* src, int n) {
  ofile* f = rec(h);
  if (!f || !f->write || f->failure) return 0;
  if (f->len + n > file_buffer && !flush(*f)) return 0;
  if (!f->regular || n >= file_buffer) return put_all(*f, src, n);
  std::memcpy(f->buf + f->len, src, static_cast<size_t>(n));
  f->len += n;
  return n;
}

int file_close(handle h) {
  ofile* f = rec(h);
  return f ? finish(*f) : -1;
}

void sys_exit(int status) { std::exit(status); }
