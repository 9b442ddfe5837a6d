// The console's line read at a terminal, through libedit's readline
// interface: editing, and a history kept in a file of the user's home
// directory.
#include "edit.h"

#include "hostproc.h"

#include <editline/readline.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Lines the history keeps, in memory and in its file.
constexpr int history_max = 500;

// The text on the console's output line since its last line end, when it
// is short and printable; `shown` is -1 once it is not.
char shown_text[160];
int shown;

// The history file's path, empty when there is no home directory or the
// history is off.
char history_path[4096];
bool started;
char* last;

// Says on standard error, on a line of its own, that the history is off
// and why (`why` follows the path); the file is not touched again.
void history_off(const char* why) {
  if (shown > 0) std::fputc('\n', stdout);
  std::fflush(stdout);
  std::fprintf(stderr, "history is off: %s%s\n", history_path, why);
  history_path[0] = 0;
}

// True when the history file is a regular file or none is there yet (the
// first line kept makes it). Anything else, a FIFO or a device, would make
// its read or write wait for ever or never end, so the history goes off.
bool history_usable() {
  struct stat st;
  if (stat(history_path, &st) == 0 ? S_ISREG(st.st_mode) : errno == ENOENT) return true;
  history_off(" is not a regular file");
  return false;
}

// Binds the escape sequence `keys` (in the editor's ^[ notation) to the
// editor's function `fn`.
void bind(const char* keys, const char* fn) {
  char line[64];
  std::snprintf(line, sizeof line, "bind %s %s", keys, fn);
  rl_parse_and_bind(line);
}

// Keys the editor knows no sequence of would end its match part way and
// leave the rest in the line: the "~" of Page Down or F5, the "C" of
// Shift-Right. Those keys do nothing here, and an arrow, Home or End
// with Shift, Alt or Meta moves as the plain key does (with Ctrl alone,
// modifier 5, the editor's own word moves stay).
void bind_terminal_keys() {
  // The keys of ESC [ N ~: Insert, Delete, Page Up and Down, F5 to F12,
  // and F13 to F20 (Shift-F3 to Shift-F10 at the Linux console). The
  // Insert key would quote the next key, so that Enter after it went into
  // the line and the line was not ended.
  static const int tilde_keys[] = {2,  3,  5,  6,  15, 17, 18, 19, 20, 21,
                                   23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
  struct move {
    char key;
    const char* fn;
  };
  // The keys of ESC [ 1 ; M X, with modifier M: the arrows, Home, End,
  // and F1 to F4.
  static const move moves[] = {{'A', "ed-prev-history"}, {'B', "ed-next-history"},
                               {'C', "ed-next-char"},    {'D', "ed-prev-char"},
                               {'H', "ed-move-to-beg"},  {'F', "ed-move-to-end"},
                               {'P', "ed-ignore"},       {'Q', "ed-ignore"},
                               {'R', "ed-ignore"},       {'S', "ed-ignore"}};
  char keys[24];
  for (int k : tilde_keys) {
    // Delete and Page Up have bindings of their own when plain.
    if (k != 3 && k != 5) {
      std::snprintf(keys, sizeof keys, "^[[%d~", k);
      bind(keys, "ed-ignore");
    }
    for (int m = 2; m <= 8; ++m) {
      std::snprintf(keys, sizeof keys, "^[[%d;%d~", k, m);
      bind(keys, "ed-ignore");
    }
  }
  // F1 to F5 at the Linux console.
  for (char f = 'A'; f <= 'E'; ++f) {
    std::snprintf(keys, sizeof keys, "^[[[%c", f);
    bind(keys, "ed-ignore");
  }
  for (const move& mv : moves) {
    for (int m = 2; m <= 8; ++m) {
      if (m == 5 && std::strcmp(mv.fn, "ed-ignore") != 0) continue;
      std::snprintf(keys, sizeof keys, "^[[1;%d%c", m, mv.key);
      bind(keys, mv.fn);
    }
  }
}

// The editor's key read: a byte of the terminal, or the end of input once
// an ending signal is caught, also one that came while the editor was
// between two reads (echoing the last key), which its own read would
// have slept through until the next key.
int key_byte(FILE* in) {
  const int fd = fileno(in);
  if (!wait_readable(fd)) return EOF;
  unsigned char b;
  ssize_t n;
  while ((n = ::read(fd, &b, 1)) < 0 && errno == EINTR && !caught) {
  }
  return n == 1 ? b : EOF;
}

// Reads the history file, when it is usable. One that is not in the
// history's format is someone's other file: it is left as it is.
void start() {
  started = true;
  rl_getc_function = key_byte;
  using_history();
  stifle_history(history_max);
  bind_terminal_keys();
  const char* home = std::getenv("HOME");
  if (!home || !*home) return;
  int n = std::snprintf(history_path, sizeof history_path, "%s/.morvik_history", home);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof history_path) {
    history_path[0] = 0;
    return;
  }
  struct stat st;
  if (!history_usable() || stat(history_path, &st) != 0 || st.st_size == 0) return;
  const int failed = read_history(history_path);
  if (failed == EINVAL) {
    history_off(" is not a history file; it is left as it is");
  } else if (failed != 0) {
    char why[160];
    std::snprintf(why, sizeof why, ": %s", std::strerror(failed));
    history_off(why);
  }
}

// A line holds no line end, even one quoted in while editing (Ctrl-V
// Enter): the line ends and carriage returns are taken out.
void drop_line_ends(char* line) {
  char* to = line;
  for (const char* from = line; *from; ++from)
    if (*from != '\n' && *from != '\r') *to++ = *from;
  *to = 0;
}

// Keeps a line that is not empty and not the one kept last.
void remember(const char* line) {
  if (!*line) return;
  HIST_ENTRY* prev = history_length > 0 ? history_get(history_base + history_length - 1) : nullptr;
  if (prev && prev->line && std::strcmp(prev->line, line) == 0) return;
  add_history(line);
  if (history_path[0] && history_usable()) write_history(history_path);
}
}  // namespace

bool edit_wanted() { return isatty(0) && isatty(1); }

void edit_track(int b) {
  if (b == '\n' || b == '\r') {
    shown = 0;
  } else if (shown >= 0 && b >= ' ' && b < 127 && shown < static_cast<int>(sizeof shown_text) - 1) {
    shown_text[shown++] = static_cast<char>(b);
  } else {
    shown = -1;
  }
}

const char* edit_line() {
  if (!started) start();
  std::free(last);
  last = nullptr;
  // The prompt is already on the screen; readline writes it again from
  // the line's start, so that it knows where the editing begins.
  char prompt[sizeof shown_text] = "";
  if (shown > 0) {
    std::memcpy(prompt, shown_text, static_cast<size_t>(shown));
    prompt[shown] = 0;
    std::fputc('\r', stdout);
  }
  std::fflush(stdout);
  last = readline(prompt);
  shown = 0;
  if (!last) return nullptr;
  drop_line_ends(last);
  remember(last);
  return last;
}
