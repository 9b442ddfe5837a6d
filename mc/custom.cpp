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
#include "inspect.h"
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

// True when the file at `path` exists, is no directory and may be read.
// Asked of the file's entry, not by opening it: a FIFO opened here would
// lose its writer's text before the real read. A directory may be read
// too, but it has no text.
bool readable(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && !S_ISDIR(st.st_mode) && access(path, R_OK) == 0;
}

// Joins a, b and c into path; true when the whole path fits and names a
// file that can be read.
bool found(char* path, const char* a, const char* b, const char* c) {
  int n = std::snprintf(path, path_room, "%s%s%s", a, b, c);
  return n > 0 && static_cast<size_t>(n) < path_room && readable(path);
}
}  // namespace

const char* default_ipl(bool run) {
  const char* name = run ? prof.run_ipl : prof.default_ipl;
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

// What a load found: the bytes it kept and the bytes it read.
struct loaded {
  int64_t kept;
  int64_t size;
  bool whole;  // the file ended before more than the limit was read
  bool failed;  // a read failed: what was kept is not the whole file
};

// Reads the file h into the bytes from p on as a text is loaded, zero
// bytes and carriage returns dropped: at most room bytes are stored, the
// rest only counted, and the reading stops at the file's end or once
// more than `limit` bytes were read, or at a read that failed. An ending
// signal ends the process at once.
loaded load_text(handle h, pos p, int64_t room, int64_t limit) {
  loaded r{0, 0, true, false};
  uint8_t block[512];
  for (;;) {
    if (r.size > limit) {
      r.whole = false;
      break;
    }
    const int n = file_read(h, block, sizeof block);
    end_if_signalled();
    r.failed = n == read_failed;
    if (n <= 0) break;
    r.size += n;
    for (int i = 0; i < n; ++i) {
      if (block[i] == 0 || block[i] == '\r') continue;
      if (r.kept < room) poke(p + static_cast<pos>(r.kept), block[i]);
      ++r.kept;
    }
  }
  return r;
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
  const int64_t room = int64_t{prof.storage_limit} + 1 - vm.cursor;
  const loaded r = load_text(h, vm.cursor, room, 2 * room);
  if (r.failed) {
    say("Can't read IPL file ", path, "");
    std::exit(1);
  }
  if (!r.whole || r.kept > room) too_big(path);
  file_close(h);
  vm.cursor += static_cast<pos>(r.kept) - 1;
  vm.progend = vm.cursor;
}

void set_words(const char* const* w, int n) {
  words = w;
  nwords = n;
}

int word_count() { return nwords; }

namespace {
// The program of run mode: a file or standard input, read once, or the
// text of -e; `name` says which in an error's place, `path` is the FILE
// of the command line (`-` for standard input).
struct {
  const char* name = nullptr;  // nullptr outside run mode
  handle in = nofile;
  bool from_stdin = false;
  const char* text = nullptr;
  const char* path = nullptr;
} program;

// Whether services 1, 13 and 14 write to standard error (1015).
bool to_err;
}  // namespace

const char* run_program() { return program.name; }

bool open_program(const char* path) {
  const bool in = std::strcmp(path, "-") == 0;
  const handle h = in ? file_stdin() : file_load(path);
  // An open that a signal cut short (a FIFO with no writer yet) is the
  // signal's ending, not a file that cannot be read.
  end_if_signalled();
  if (h == nofile) return false;
  program = {in ? "<stdin>" : path, h, in, nullptr, path};
  return true;
}

void program_text(const char* text) { program = {"<command line>", nofile, false, text, nullptr}; }

// MC(on, 1015): services 1, 13 and 14 write to standard error while on
// is not 0, else to standard output; gives the setting before. At a
// terminal, or when standard error goes into the same file as standard
// output (2>&1), a line the program left open is ended first, so that
// the display begins a line of its own, where an editor reads it.
word error_stream(word on) {
  const bool was = to_err;
  if (on && !to_err && (console_terminal() || console_joined())) fresh_line();
  to_err = on != 0;
  console_stream(to_err);
  return was ? 1 : 0;
}

// MC(1018): the address value of the name of the innermost call that
// the last error unwound in the text that was running, 0 when none.
word error_call() { return vm.errcall == nopos ? 0 : addr_of(vm.errcall); }

bool target_ok(word at, word max) { return max >= 0 && inbuf(pos_of(at), int64_t{max} + 1); }

word copy_out(const char* w, word at, word max) {
  if (!target_ok(at, max)) return error(errcode::bad_mc);
  const pos p = pos_of(at);
  const size_t len = std::strlen(w);
  const size_t n = len < static_cast<size_t>(max) ? len : static_cast<size_t>(max);
  for (size_t j = 0; j < n; ++j) poke(p + static_cast<pos>(j), static_cast<uint8_t>(w[j]));
  poke(p + static_cast<pos>(n), 0);
  return wrap(static_cast<int64_t>(len));
}

namespace {
// Copies command word a[0] into the bytes from address a[1] on: at most
// a[2] characters, then a zero byte. Gives the word's whole length, or -1
// when there is no such word; a target outside the buffer is error 24.
word command_word(const word* a) {
  if (!target_ok(a[1], a[2])) return error(errcode::bad_mc);
  if (a[0] < 0 || a[0] >= nwords) return -1;
  return copy_out(words[a[0]], a[1], a[2]);
}

// MC(s, max, 1017): the name of the program of run mode, as its errors
// name their place, copied as a command word is; -1 outside run mode.
word program_name(const word* a) {
  if (!target_ok(a[0], a[1])) return error(errcode::bad_mc);
  return program.name ? copy_out(program.name, a[0], a[1]) : -1;
}

// Bytes of a file that the run-mode loader reads at most: a file longer
// than that (a device that never ends, say) does not fit, whatever its
// bytes.
constexpr int64_t read_limit = int64_t{1} << 24;

// Ends the process when the program of run mode does not fit: its size
// and the room there is, on standard error, status 1.
[[noreturn]] void program_too_big(const loaded& r, word room) {
  char size[48];
  if (r.whole)
    std::snprintf(size, sizeof size, "%lld bytes", static_cast<long long>(r.size));
  else
    std::snprintf(size, sizeof size, "more than %lld bytes", static_cast<long long>(read_limit));
  char rest[96];
  const int n = std::snprintf(rest, sizeof rest, " is too big: %s, the room is %d bytes%s", size,
                              static_cast<int>(room), prof.line_end);
  console_err(prof.program, static_cast<int>(std::strlen(prof.program)));
  console_err(": ", 2);
  console_err(program.name, static_cast<int>(std::strlen(program.name)));
  console_err(rest, n);
  std::exit(1);
}

// Ends the process when the program of run mode could not be read (a
// directory as standard input, say), as the command line does when it
// cannot open the file: `PROGRAM: cannot read FILE`, status 1.
[[noreturn]] void program_unread() {
  console_err(prof.program, static_cast<int>(std::strlen(prof.program)));
  constexpr char what[] = ": cannot read ";
  console_err(what, static_cast<int>(sizeof what - 1));
  console_err(program.path, static_cast<int>(std::strlen(program.path)));
  console_err(prof.line_end, static_cast<int>(std::strlen(prof.line_end)));
  std::exit(1);
}

// MC(s, max, 1016): the program of run mode into the bytes from address
// s on, at most max of them, as a text is loaded: zero bytes and carriage
// returns dropped. Gives the bytes stored, -1 outside run mode and once the file
// was read; a program that cannot be read or does not fit ends the
// process (program_unread, program_too_big).
word load_program(const word* a) {
  const pos p = pos_of(a[0]);
  const word max = a[1];
  if (max < 0 || !inbuf(p, max)) return error(errcode::bad_mc);
  loaded r{0, 0, true, false};
  if (program.text) {
    for (const char* t = program.text; *t; ++t, ++r.size) {
      if (*t == '\r') continue;
      if (r.kept < max) poke(p + static_cast<pos>(r.kept), static_cast<uint8_t>(*t));
      ++r.kept;
    }
  } else if (program.in != nofile) {
    r = load_text(program.in, p, max, read_limit);
    if (!program.from_stdin) file_close(program.in);
    program.in = nofile;
  } else {
    return -1;
  }
  if (r.failed) program_unread();
  if (!r.whole || r.kept > max) program_too_big(r, max);
  return wrap(r.kept);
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
    case user_action::shell_line: return shell_line(a[0], a[1]);
    case user_action::terminal: return console_keyboard() && console_terminal() ? 1 : 0;
    case user_action::error_stream: return error_stream(a[0]);
    case user_action::program_load: return load_program(a);
    case user_action::program_name: return program_name(a);
    case user_action::error_call: return error_call();
    case user_action::error_display: return show_error(a);
  }
  return call.result;
}

const user_call* find_call(std::span<const user_call> calls, int u) {
  for (const user_call& call : calls)
    if (call.u == u) return &call;
  return nullptr;
}
}  // namespace

// The build's own calls and the calls both builds share, then the
// debugger's and the library's.
void usermc(int k, int u) {
  const user_call* call = find_call(prof.user_calls, u);
  if (!call) call = find_call(shared_user_calls, u);
  if (call && k == call->k) {
    word a[4] = {};
    for (int i = k - 1; i >= 0; --i) a[i] = toptoi();
    pushint(perform(*call, a));
    return;
  }
  if (!debug_mc(k, u) && !lib_mc(k, u)) mcerror(k);
}

// While no debugged run executes, the debugger costs each statement one
// test of its flag.
namespace {
bool refusing;
}  // namespace

void refuse_runs(bool on) {
  refusing = on;
  hook_update();
}

bool runs_refused() { return refusing; }

void stbegin() {
  if (refusing) {
    error(errcode::aborted);
    return;
  }
  // Ctrl-C in a nested run ends that run with error 99, as ESC does in the
  // PC build; any other signal, Ctrl-C at the top level and Ctrl-C in run
  // mode, where the nested run is the program of the command line, ends
  // the process; but an expression typed at a debugger stop is ended alone.
  if (sig_pending()) {
    if (vm.applvl != 0 && (!program.name || evaluating) && sig_interrupt()) {
      error(errcode::aborted);
      return;
    }
    sig_end();
  }
  if (vm.applvl != 0) esc_test();
  if (debugging) debug_statement();
  hook_update();
}

bool hook_always;

void hook_update() {
  // Cleared first: a signal caught from here on sets it again.
  hook_wanted = 0;
  if (hook_always || refusing || debugging || (vm.applvl != 0 && esc_polled) || sig_pending()) hook_wanted = 1;
}

void prbegin() {
  debug_begin();
  hook_update();
}

void prdone() {
  debug_end();
  hook_update();
}

void call_returned() { debug_returned(); }
