// The machine-call dispatcher: the service table of MC, the open-file
// slots, and the nested run of a second program text (service 11).
#include "host.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "custom.h"
#include "device.h"
#include "enter.h"
#include "libcalls.h"
#include "stack.h"
#include "state.h"
#include "utility.h"

namespace {
// The open-file slots, numbered 0 to 9. A file that service 3 replaces in
// its slot stays open, out of reach; the device layer's streams are all
// written out and closed as the process exits, those files included.
std::array<handle, prof.file_slots> file = [] {
  std::array<handle, prof.file_slots> slots;
  slots.fill(nofile);
  return slots;
}();

// True for a slot whose last read (service 4, 1037) stopped because its
// file could not be read, not at the file's end: both give -1, and 1057
// tells them apart.
std::array<bool, prof.file_slots> unreadable{};

// True while the last byte a program wrote to the console was no line end
// and no line has been read since.
bool line_open;

// True when the last line read found the input at its end.
bool input_over;

// Bytes one file read moves at most.
constexpr int block = 512;

bool slot_ok(word s) { return s >= 0 && s < prof.file_slots; }

// A malformed call found after its arguments were taken: error 24, 0.
void refuse() {
  error(errcode::bad_mc);
  pushint(0);
}

// The positions of the byte range first..last (address values), when it
// is empty or lies inside the program buffer. An empty range is one whose
// last byte lies right before its first; `wider` also lets a range end
// further before its first (it is then empty too).
bool range(word first, word last, pos& p, int64_t& n, bool wider) {
  p = pos_of(first);
  n = int64_t{last} - first + 1;
  if (n < 0 && !wider) return false;
  if (n <= 0) {
    n = 0;
    return true;
  }
  return inbuf(p, n);
}

// The zero-terminated string at address value a, copied out of the
// buffer; false when it does not end inside the buffer.
bool text_at(word a, char* out, int room) {
  pos p = pos_of(a);
  for (int i = 0; i < room; ++i, ++p) {
    if (!inbuf(p)) return false;
    out[i] = static_cast<char>(vm.pr[p]);
    if (out[i] == 0) return true;
  }
  return false;
}

void svc_putc() {
  word c = toptoi();
  line_open = (c & 0xff) != '\n';
  pushint(put_direct(c == 0 ? '"' : (c & 0xff)));
}

void svc_getc() { push(0, 'A', 1, get_key()); }

void svc_open() {
  word slot = toptoi();
  toptoi();
  word name = toptoi();
  word mode = toptoi();
  static char path[prof.buffer_size];
  if (!text_at(name, path, prof.buffer_size)) return refuse();
  if (!slot_ok(slot)) {
    pushint(-1);
    return;
  }
  file[slot] = file_open(path, mode == 2);
  unreadable[slot] = false;
  pushint(file[slot] == nofile ? -1 : 0);
}

void svc_read() {
  word slot = toptoi();
  pos p = pos_of(toptoi());
  if (!inbuf(p)) return refuse();
  if (!slot_ok(slot) || file[slot] == nofile) {
    pushint(-1);
    return;
  }
  int room = prof.buffer_size - p < block ? prof.buffer_size - p : block;
  static uint8_t got[block];
  int n = file_read(file[slot], got, room);
  unreadable[slot] = n == read_failed;
  if (n > 0) write_bytes(p, got, n);
  pushint(n > 0 ? n : -1);
}

void svc_write() {
  word slot = toptoi();
  word last = toptoi();
  word first = toptoi();
  pos p;
  int64_t n;
  if (!range(first, last, p, n, false)) return refuse();
  if (!slot_ok(slot)) {
    pushint(-1);
    return;
  }
  if (file[slot] == nofile || n == 0) {
    pushint(0);
    return;
  }
  pushint(wrap(file_write(file[slot], bytes(p, n), static_cast<int>(n))));
}

void svc_close() {
  word slot = toptoi();
  if (!slot_ok(slot) || file[slot] == nofile) {
    pushint(-1);
    return;
  }
  int r = file_close(file[slot]);
  file[slot] = nofile;
  unreadable[slot] = false;
  pushint(r);
}

void svc_move() {
  word shift = toptoi();
  word last = toptoi();
  word first = toptoi();
  pos p;
  int64_t n;
  if (!range(first, last, p, n, false)) return refuse();
  int64_t to = int64_t{p} + shift;
  if (n > 0 && !inbuf(static_cast<pos>(to), n)) return refuse();
  if (n > 0) move_bytes(static_cast<pos>(to), p, n);
  pushint(0);
}

void svc_count() {
  word c = toptoi();
  word last = toptoi();
  word first = toptoi();
  pos p;
  int64_t n;
  if (!range(first, last, p, n, true)) return refuse();
  word count = 0;
  for (int64_t i = 0; i < n; ++i)
    if (chr(peek(p + static_cast<pos>(i))) == c) ++count;
  pushint(count);
}

void svc_find() {
  pos counter = pos_of(toptoi());
  word c = toptoi();
  word last = toptoi();
  word first = toptoi();
  pos p;
  int64_t n;
  if (!range(first, last, p, n, true) || !inbuf(counter, prof.int_width)) return refuse();
  word result = -1;
  for (int64_t i = 0; i < n && peekint(counter) > 0; ++i) {
    if (chr(peek(p + static_cast<pos>(i))) == c) pokeint(counter, wrap(int64_t{peekint(counter)} - 1), prof.int_width);
    ++result;
  }
  pushint(result);
}

void svc_exit() { sys_exit(0); }

void svc_status() { pushint(key_status()); }

void svc_text() {
  word last = toptoi();
  word first = toptoi();
  pos p;
  int64_t n;
  if (!range(first, last, p, n, true)) return refuse();
  for (int64_t i = 0; i < n; ++i) {
    int b = peek(p + static_cast<pos>(i));
    put_char(b == 0 ? '"' : b);
  }
  if (n > 0) line_open = peek(p + static_cast<pos>(n - 1)) != '\n';
  pushint(0);
}

void svc_number() {
  char digits[16];
  int n = std::snprintf(digits, sizeof digits, "%d", static_cast<int>(toptoi()));
  for (int i = 0; i < n; ++i) put_char(digits[i]);
  line_open = true;
  pushint(n);
}

void svc_line() {
  pos p = pos_of(toptoi());
  if (!inbuf(p)) return refuse();
  input_over = !get_line(p);
  // The line typed ended with Enter, on a terminal echoed as a line end.
  line_open = false;
  word n = 0;
  while (inbuf(p + n) && vm.pr[p + n] != 0) ++n;
  pushint(n);
}

void svc_fill() {
  word value = toptoi();
  word count = toptoi();
  pos p = pos_of(toptoi());
  if (count < 0 || (count > 0 && !inbuf(p, count))) return refuse();
  for (word i = 0; i < count; ++i) poke(p + i, value & 0xff);
  pushint(0);
}

void svc_tone() {
  word duration = toptoi();
  word frequency = toptoi();
  beep(frequency, duration);
  pushint(0);
}

// True when the four arguments of service 11, still on the stack, name
// a result area, an entry and a text inside the program buffer.
bool run_args_ok() {
  pos first = pos_of(datum(vm.stackb[vm.top]));
  pos last = pos_of(datum(vm.stackb[vm.top - 1]));
  pos entry = pos_of(datum(vm.stackb[vm.top - 2]));
  pos result = pos_of(datum(vm.stackb[vm.top - 3]));
  return inbuf(first) && last >= first - 1 && last < prof.buffer_size && inbuf(entry) &&
         inbuf(result, 2 * prof.int_width);
}

// Service 11: takes all four arguments, then runs the text first..last
// from entry as a nested run, which gives the caller's state back whole,
// and writes the run's error code and stop offset at result.
void svc_run() {
  if (!run_args_ok()) {
    for (int i = 0; i < 4; ++i) pop();
    return refuse();
  }
  const pos first = pos_of(toptoi());
  const pos last = pos_of(toptoi());
  const pos entry = pos_of(toptoi());
  const pos result = pos_of(toptoi());
  word offset;
  const word code = run_nested(first, last, entry, offset);
  if (inbuf(result, 2 * prof.int_width)) {
    pokeint(result, code, prof.int_width);
    pokeint(result + prof.int_width, offset, prof.int_width);
  }
  pushint(0);
}

// The services 1 to 17: arguments before the service number, handler.
struct service {
  int k;
  void (*run)();
};
constexpr std::array<service, 18> services{{
    {0, nullptr},
    {1, svc_putc},    // 1  MC(c, 1)
    {0, svc_getc},    // 2  MC(2)
    {4, svc_open},    // 3  MC(mode, name, x, slot, 3)
    {2, svc_read},    // 4  MC(buffer, slot, 4)
    {3, svc_write},   // 5  MC(first, last, slot, 5)
    {1, svc_close},   // 6  MC(slot, 6)
    {3, svc_move},    // 7  MC(first, last, shift, 7)
    {3, svc_count},   // 8  MC(first, last, c, 8)
    {4, svc_find},    // 9  MC(first, last, c, counter, 9)
    {-1, svc_exit},   // 10 MC(10), any arguments
    {4, svc_run},     // 11 MC(result, entry, last, first, 11)
    {0, svc_status},  // 12 MC(12)
    {2, svc_text},    // 13 MC(first, last, 13)
    {1, svc_number},  // 14 MC(v, 14)
    {1, svc_line},    // 15 MC(buffer, 15)
    {3, svc_fill},    // 16 MC(first, count, value, 16)
    {2, svc_tone},    // 17 MC(frequency, duration, 17)
}};
}  // namespace

handle slot_file(word s) { return slot_ok(s) ? file[static_cast<size_t>(s)] : nofile; }

bool slot_put(word s, handle h) {
  if (!slot_ok(s)) return false;
  file[static_cast<size_t>(s)] = h;
  unreadable[static_cast<size_t>(s)] = false;
  return true;
}

void slot_read_failed(word s, bool failed) {
  if (slot_ok(s)) unreadable[static_cast<size_t>(s)] = failed;
}

bool slot_unreadable(word s) { return slot_ok(s) && unreadable[static_cast<size_t>(s)]; }

void console_text(const uint8_t* s, int n) {
  for (int i = 0; i < n; ++i) put_char(s[i] == 0 ? '"' : s[i]);
  if (n > 0) line_open = s[n - 1] != '\n';
}

int fresh_line() {
  if (!line_open) return 0;
  put_char('\n');
  line_open = false;
  return 1;
}

int input_ended() { return input_over ? 1 : 0; }

word shell_line(word at, word max) {
  constexpr word room = 512;
  const pos p = pos_of(at);
  if (!target_ok(at, max)) return error(errcode::bad_mc);
  char text[room];
  const int n = get_text(text, max < room ? static_cast<int>(max) + 1 : room);
  line_open = false;
  input_over = n < 0;
  if (sig_pending() == SIGINT && console_keyboard() && sig_interrupt()) {
    poke(p, 0);
    return -2;
  }
  if (n < 0) {
    poke(p, 0);
    return -1;
  }
  for (int i = 0; i <= n; ++i) poke(p + i, static_cast<uint8_t>(text[i]));
  return n;
}

void close_files() {
  for (handle& h : file) {
    if (h != nofile) file_close(h);
    h = nofile;
  }
  unreadable.fill(false);
}

void machine_call(int n) {
  if (runs_refused()) {
    for (int i = 0; i < n; ++i) pop();
    error(errcode::aborted);
    pushint(0);
    return;
  }
  if (n == 0) {
    mcerror(0);
    return;
  }
  int k = n - 1;
  word s = pop();
  if (s >= 1000) {
    usermc(k, s - 1000);
    return;
  }
  if (s < 1 || s > 17) {
    mcerror(k);
    return;
  }
  const service& svc = services[static_cast<size_t>(s)];
  if (svc.k >= 0 && k != svc.k) {
    mcerror(k);
    return;
  }
  svc.run();
}
