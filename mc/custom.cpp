// The build's additions around the engine: finding and loading the IPL
// file, the user machine calls and the engine's hooks.
#include "custom.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug.h"
#include "device.h"
#include "libcalls.h"
#include "stack.h"
#include "state.h"
#include "utility.h"

// The installed data directory, absolute and as seen from the installed
// programs' directory; the build sets both from the install prefix.
#ifndef MORVIK_DATADIR
#define MORVIK_DATADIR "/usr/local/share/morvik"
#endif
#ifndef MORVIK_DATADIR_REL
#define MORVIK_DATADIR_REL "../share/morvik"
#endif

namespace {
// The words that `main` hands the IPL program, and how many.
const char* const* words;
int nwords;

// Room for a path built from a directory and the IPL file's name.
constexpr size_t path_room = 4096;

// The directory of the running program, with its final "/", into dir;
// false when the system does not tell.
bool self_dir(char* dir, size_t room) {
  ssize_t n = readlink("/proc/self/exe", dir, room - 1);
  if (n <= 0) return false;
  dir[n] = 0;
  char* slash = std::strrchr(dir, '/');
  if (!slash) return false;
  slash[1] = 0;
  return true;
}
}  // namespace

// Asked of the file's entry, not by opening it: a FIFO opened here would
// lose its writer's text before the real read. A directory may be read
// too, but it has no text.
bool readable(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && !S_ISDIR(st.st_mode) && access(path, R_OK) == 0;
}

namespace {
// Joins a, b and c into path; true when the whole path fits and names a
// file that can be read.
bool found(char* path, const char* a, const char* b, const char* c) {
  int n = std::snprintf(path, path_room, "%s%s%s", a, b, c);
  return n > 0 && static_cast<size_t>(n) < path_room && readable(path);
}
}  // namespace

const char* default_ipl() {
  const char* name = prof.default_ipl;
  if (readable(name)) return name;
  static char path[path_room];
  char dir[path_room];
  if (self_dir(dir, sizeof dir)) {
    if (found(path, dir, "", name) || found(path, dir, MORVIK_DATADIR_REL "/", name)) return path;
  }
  if (found(path, MORVIK_DATADIR, "/", name)) return path;
  return name;
}

namespace {
// Writes the loader's message on standard error: `text`, the path as it
// was passed, `rest` and the profile's line end.
void say(const char* text, const char* path, const char* rest) {
  console_err(text, static_cast<int>(std::strlen(text)));
  console_err(path, static_cast<int>(std::strlen(path)));
  console_err(rest, static_cast<int>(std::strlen(rest)));
  console_err(prof.line_end, static_cast<int>(std::strlen(prof.line_end)));
}

// Says that the text does not fit and ends the process with status 1.
[[noreturn]] void too_big(const char* path) {
  char rest[64];
  std::snprintf(rest, sizeof rest, " does not fit: the limit is %d bytes of text", prof.storage_limit + 1);
  say("IPL file ", path, rest);
  std::exit(1);
}

// An ending signal that came while the open or a read waited (a FIFO
// whose writer is slow, say) ends the process at once: nothing of the
// text is linked or run.
void end_if_signalled() {
  if (sig_pending()) sig_end();
}
}  // namespace

// The load reads at most twice the room of the text: every line of a
// text that fits may end in a carriage return and a line feed, and a
// file that never ends, or holds nothing but dropped bytes (/dev/zero),
// still ends the load.
void ipl(const char* path) {
  const handle h = file_load(path);
  end_if_signalled();
  if (h == nofile) {
    say("Can't open IPL file ", path, "");
    std::exit(1);
  }
  const int64_t most = 2 * (int64_t{prof.storage_limit} + 1);
  int64_t taken = 0;
  uint8_t block[512];
  for (int n; (n = file_read(h, block, sizeof block)) > 0;) {
    end_if_signalled();
    taken += n;
    for (int i = 0; i < n; ++i) {
      const int c = block[i];
      if (c == 0 || c == '\r') continue;
      if (vm.cursor > prof.storage_limit) too_big(path);
      poke(vm.cursor++, c);
    }
    if (taken > most) too_big(path);
  }
  end_if_signalled();
  file_close(h);
  --vm.cursor;
  vm.progend = vm.cursor;
}

void set_words(const char* const* w, int n) {
  words = w;
  nwords = n;
}

int word_count() { return nwords; }

namespace {
// Copies command word a[0] into the bytes from address a[1] on: at most
// a[2] characters, then a zero byte. Gives the word's whole length, or -1
// when there is no such word; a target outside the buffer is error 24.
word command_word(const word* a) {
  const word i = a[0], max = a[2];
  const pos p = pos_of(a[1]);
  if (max < 0 || !inbuf(p, int64_t{max} + 1)) return error(errcode::bad_mc);
  if (i < 0 || i >= nwords) return -1;
  const char* w = words[i];
  const size_t len = std::strlen(w);
  const size_t n = len < static_cast<size_t>(max) ? len : static_cast<size_t>(max);
  for (size_t j = 0; j < n; ++j) poke(p + static_cast<pos>(j), static_cast<uint8_t>(w[j]));
  poke(p + static_cast<pos>(n), 0);
  return wrap(static_cast<int64_t>(len));
}

// What a user machine call does, through the device layer, and the value
// it gives; a holds its arguments in the order they were written.
word perform(const user_call& call, const word* a) {
  switch (call.action) {
    case user_action::none: break;
    case user_action::cursor_underline: set_cursor(0); break;
    case user_action::cursor_hidden: set_cursor(1); break;
    case user_action::cursor_block: set_cursor(2); break;
    case user_action::clear_screen: cls(); break;
    case user_action::pause: pause(a[0]); break;
    case user_action::command_word: return command_word(a);
    case user_action::report: return report_nested(a[0] != 0) ? 1 : 0;
    case user_action::end: sys_exit(a[0] & 0xff);
    case user_action::fresh_line: return fresh_line();
    case user_action::input_ended: return input_ended();
  }
  return call.result;
}
}  // namespace

// The build's own calls, then the debugger's and the library's, which
// both builds share.
void usermc(int k, int u) {
  for (const user_call& call : prof.user_calls) {
    if (call.u != u) continue;
    if (k != call.k) break;
    word a[3] = {};
    for (int i = k - 1; i >= 0; --i) a[i] = toptoi();
    pushint(perform(call, a));
    return;
  }
  if (!debug_mc(k, u) && !lib_mc(k, u)) mcerror(k);
}

// While no debugged run executes, the debugger costs each statement one
// test of its flag.
void stbegin() {
  // Ctrl-C in a nested run ends that run with error 99, as ESC does in the
  // PC build; any other signal, and Ctrl-C at the top level, ends the
  // process.
  if (sig_pending()) {
    if (vm.applvl != 0 && sig_interrupt()) {
      error(errcode::aborted);
      return;
    }
    sig_end();
  }
  if (vm.applvl != 0) esc_test();
  if (debugging) debug_statement();
}

void prbegin() { debug_begin(); }

void prdone() { debug_end(); }

void returned() { debug_returned(); }
