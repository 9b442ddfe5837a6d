// The debugger of the program texts the shell runs. The shell arms it for
// its next nested run; while that run executes, the statement hook hands
// every statement to it, and it traces the statement or stops before it
// and reads commands from the console: step, next, continue, print a
// variable, show the calls, quit.
#include "debug.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device.h"
#include "host.h"
#include "scan.h"
#include "stack.h"
#include "symbol.h"
#include "utility.h"

word debugging;

namespace {
// Breakpoints kept at once, and array elements `p` shows.
constexpr int max_breaks = 32;
constexpr int shown_elements = 20;
// Characters of a char array `p` shows as text, and of a command line.
constexpr int shown_text = 60;
constexpr int command_room = 128;

// What the shell has set; kept from one run to the next.
struct {
  pos armed = nopos;         // first byte of the text of the next run to debug
  bool stop_first = false;   // that run stops before its first statement
  bool from_start = false;   // run mode -d: so does the next run armed
  bool trace = false;        // show each statement's line before it runs
  std::array<int, max_breaks> breaks{};  // breakpoint lines, ascending
  int nbreaks = 0;
} settings;

// How the debugged run goes on after a stop.
enum class going { to_break, step, next };

// One open frame of the debugged run, as the statements have shown it.
struct level {
  int fn;     // the function running there (index in `funs`), or one of:
  pos at;     // the last statement begun there
  int line;   // its line, 0 when it lay outside the text
};
constexpr int start_level = -1;   // the frame of the run's first statement
constexpr int other_level = -2;   // a frame that no call of the text opened

// A function of the program buffer: where its body begins and where its
// name ends.
struct function {
  pos body;
  pos name_end;
};

// The debugged run.
struct {
  word applvl;   // its depth of nested runs
  pos first;     // its text, first and last byte
  pos last;
  int lines;     // lines of the text
  int base;      // frame of its first statement
  int prev;      // frame of the statement before this one
  going how;
  int next_frame;  // `n`: the deepest frame at which to stop again
  int nfuns;
} run;

// Where each line of the text begins; a line takes at least one byte.
std::array<pos, prof.buffer_size + 1> line_start;
// Every function linked when the run began, by body position.
std::array<function, prof.var_records> funs;
std::array<level, prof.frame_records> levels;

// ---- console output ----

void say(const char* s) {
  while (*s) put_char(static_cast<uint8_t>(*s++));
}

void saynum(long n) {
  char b[24];
  std::snprintf(b, sizeof b, "%ld", n);
  say(b);
}

// Writes the bytes of the text from p up to the end of its line; the zero
// byte a string literal's closing quote became is shown as the quote.
void sayline(pos p) {
  for (; p <= run.last && peek(p) != '\n'; ++p) put_char(peek(p) == 0 ? '"' : peek(p));
}

// Writes the name that ends right before position end.
void sayname(pos end) {
  pos p = end;
  while (p > 0 && in_class(peek(p - 1), cc_name)) --p;
  for (; p < end; ++p) put_char(peek(p));
}

// ---- the text's lines and functions ----

// The line of position p of the text, counted from 1.
int line_of(pos p) {
  const auto end = line_start.begin() + run.lines;
  return static_cast<int>(std::upper_bound(line_start.begin(), end, p) - line_start.begin());
}

void index_lines() {
  run.lines = 0;
  line_start[run.lines++] = run.first;
  for (pos p = run.first; p < run.last; ++p)
    if (peek(p) == '\n') line_start[run.lines++] = p + 1;
}

// Every linked function, its body found as the link pass finds it: the
// first "[" after its name.
void index_functions() {
  run.nfuns = 0;
  for (int i = 0; i < vm.nxtvar; ++i) {
    if (vm.varb[i].cls != fun_class) continue;
    const pos name_end = pos_of(vm.varb[i].value);
    pos body = name_end;
    while (inbuf(body) && peek(body) != '[') ++body;
    if (inbuf(body)) funs[run.nfuns++] = {body, name_end};
  }
  std::sort(funs.begin(), funs.begin() + run.nfuns,
            [](const function& a, const function& b) { return a.body < b.body; });
}

// The function whose body begins at p, or -1.
int function_at(pos p) {
  const auto end = funs.begin() + run.nfuns;
  const auto f = std::lower_bound(funs.begin(), end, p, [](const function& a, pos b) { return a.body < b; });
  return f != end && f->body == p ? static_cast<int>(f - funs.begin()) : -1;
}

bool in_text(pos p) { return p >= run.first && p <= run.last; }

bool is_break(int line) {
  const auto end = settings.breaks.begin() + settings.nbreaks;
  return std::binary_search(settings.breaks.begin(), end, line);
}

// ---- what a stop shows ----

// "  12  x = x + 1": the line with its number, as the shell lists it.
void show_line(int line) {
  fresh_line();
  char b[16];
  std::snprintf(b, sizeof b, "%4d  ", line);
  say(b);
  sayline(line_start[line - 1]);
  put_char('\n');
}

// A caret under position p of its line, tabs kept so that it lines up.
void show_caret(int line, pos p) {
  say("      ");
  for (pos q = line_start[line - 1]; q < p; ++q) put_char(peek(q) == '\t' ? '\t' : ' ');
  say("^\n");
}

// Element i of `size` bytes of the array at position at; 0 outside the
// program buffer.
word element(pos at, int size, int i) {
  const int64_t q = int64_t{at} + int64_t{i} * size;
  if (q < 0 || q + size > prof.buffer_size) return 0;
  const pos p = static_cast<pos>(q);
  return size == 1 ? chr(peek(p)) : peekint(p);
}

void show_char(word c) {
  if (c < 32 || c > 126) return;
  say(" '");
  put_char(c);
  put_char('\'');
}

void show_array(const var& v) {
  const pos at = pos_of(v.value);
  say("(0..");
  saynum(v.len - 1);
  say(") =");
  for (int i = 0; i < v.len && i < shown_elements; ++i) {
    put_char(' ');
    saynum(element(at, v.size, i));
  }
  if (v.len > shown_elements) say(" ...");
  put_char('\n');
  if (v.size != 1) return;
  say("  as text: \"");
  for (int i = 0; i < shown_text; ++i) {
    const word c = element(at, 1, i);
    if (c == 0) break;
    put_char(c >= 32 && c <= 126 ? c : '.');
  }
  say("\"\n");
}

// p NAME: the value of the variable NAME as the running statement sees it.
void show_variable(const char* s) {
  int n = 0;
  while (in_class(static_cast<uint8_t>(s[n]), cc_name)) ++n;
  if (n == 0 || !in_class(static_cast<uint8_t>(s[0]), cc_name_start)) {
    say("p needs the name of a variable\n");
    return;
  }
  const int r = lookup(s, n);
  say("  ");
  for (int i = 0; i < n; ++i) put_char(static_cast<uint8_t>(s[i]));
  if (r < 0) {
    say(": no such name here\n");
    return;
  }
  const var& v = vm.varb[r];
  if (v.cls == fun_class) {
    say(" is a function\n");
    return;
  }
  if (v.cls != 0) return show_array(v);
  const word value = element(pos_of(v.value), v.size, 0);
  say(" = ");
  saynum(value);
  if (v.size == 1) show_char(value);
  put_char('\n');
}

// bt: the open calls, innermost first, each with the line it has reached.
void show_calls() {
  for (int f = vm.curfun; f >= run.base; --f) {
    const level& l = levels[static_cast<size_t>(f)];
    if (l.fn == other_level) continue;
    say("  ");
    if (l.fn == start_level)
      say("(start)");
    else
      sayname(funs[static_cast<size_t>(l.fn)].name_end);
    if (in_text(l.at)) {
      say(" at line ");
      saynum(line_of(l.at));
    } else {
      say(" in the library");
    }
    put_char('\n');
  }
}

void show_help() {
  say("Enter or s  run one statement\n");
  say("n           run to the next statement of this call or its caller\n");
  say("c           run to the next breakpoint\n");
  say("p NAME      show the variable NAME\n");
  say("bt          show the calls that lead here\n");
  say("break N     stop before line N too; break alone lists the breakpoints\n");
  say("unbreak N   remove the breakpoint of line N; unbreak alone all of them\n");
  say("q           end the run\n");
}

// MC(n, 1023): a breakpoint on line n; -1 when n is below 1 or the table
// is full.
word add_break(word n) {
  auto end = settings.breaks.begin() + settings.nbreaks;
  auto at = std::lower_bound(settings.breaks.begin(), end, n);
  if (at != end && *at == n) return 0;
  if (n < 1 || settings.nbreaks == max_breaks) return -1;
  std::copy_backward(at, end, end + 1);
  *at = n;
  ++settings.nbreaks;
  return 0;
}

// MC(n, 1024): removes the breakpoint on line n; -1 when there is none.
word remove_break(word n) {
  auto end = settings.breaks.begin() + settings.nbreaks;
  auto at = std::lower_bound(settings.breaks.begin(), end, n);
  if (at == end || *at != n) return -1;
  std::copy(at + 1, end, at);
  --settings.nbreaks;
  return 0;
}

// True when the command word at s is w; sets `rest` to what follows it.
bool is(const char* s, const char* w, const char*& rest) {
  const size_t n = std::strlen(w);
  if (std::strncmp(s, w, n) != 0 || (s[n] != 0 && s[n] != ' ' && s[n] != '\t')) return false;
  rest = s + n;
  while (*rest == ' ' || *rest == '\t') ++rest;
  return true;
}

void show_breaks() {
  if (settings.nbreaks == 0) return say("no breakpoints\n");
  say("breakpoints on lines");
  for (int i = 0; i < settings.nbreaks; ++i) {
    put_char(' ');
    saynum(settings.breaks[static_cast<size_t>(i)]);
  }
  put_char('\n');
}

// break N and unbreak N at a stop, as the shell has them.
void set_break(const char* s, bool on) {
  if (*s == 0 && on) return show_breaks();
  if (*s == 0) {
    settings.nbreaks = 0;
    return;
  }
  const long n = std::strtol(s, nullptr, 10);
  if (n < 1 || n > run.lines)
    say("no such line\n");
  else if (on && add_break(static_cast<word>(n)) < 0)
    say("too many breakpoints\n");
  else if (!on && remove_break(static_cast<word>(n)) < 0)
    say("no breakpoint on that line\n");
}

// The stop before the statement at `cursor` on this line: shows it and
// reads commands until one lets the run go on.
void stop(int line) {
  show_line(line);
  show_caret(line, vm.cursor);
  for (;;) {
    say("dbg> ");
    char cmd[command_room];
    if (get_text(cmd, sizeof cmd) < 0) {
      // The end of the input, or Ctrl-C at the prompt, ends the run as q
      // does; the interrupt is taken away, so that it ends nothing more.
      // Any other signal stays pending and ends the process.
      if (sig_pending()) sig_interrupt();
      put_char('\n');
      error(errcode::aborted);
      return;
    }
    const char* s = cmd;
    while (*s == ' ' || *s == '\t') ++s;
    const char* rest = s;
    if (*s == 0 || is(s, "s", rest)) {
      run.how = going::step;
      return;
    }
    if (is(s, "n", rest)) {
      run.how = going::next;
      run.next_frame = vm.curfun;
      return;
    }
    if (is(s, "c", rest)) {
      run.how = going::to_break;
      return;
    }
    if (is(s, "q", rest)) {
      error(errcode::aborted);
      return;
    }
    if (is(s, "p", rest))
      show_variable(rest);
    else if (is(s, "break", rest))
      set_break(rest, true);
    else if (is(s, "unbreak", rest))
      set_break(rest, false);
    else if (is(s, "bt", rest))
      show_calls();
    else if (is(s, "h", rest) || is(s, "help", rest))
      show_help();
    else
      say("unknown command, h for help\n");
  }
}

// ---- the machine calls ----

// MC(first, 1020) and MC(first, 1021): the next nested run is debugged,
// its text taken to begin at address value first; 1021 stops it before
// its first statement.
word arm(word first, bool stop_first) {
  settings.armed = pos_of(first);
  settings.stop_first = stop_first || settings.from_start;
  settings.from_start = false;
  return 0;
}

// MC(on, 1022): trace on (nonzero) or off; gives the setting before.
word trace(word on) {
  const word was = settings.trace;
  settings.trace = on != 0;
  return was;
}

// MC(i, 1025): the line of breakpoint i, counted from 0 in ascending
// order of lines; 0 past the last.
word nth_break(word i) { return i >= 0 && i < settings.nbreaks ? settings.breaks[static_cast<size_t>(i)] : 0; }

// The debugger's calls: service number 1000 + u, k arguments before it
// (one or none), and what the call does with its argument.
struct debug_call {
  int u;
  int k;
  word (*run)(word arg);
};
constexpr debug_call calls[] = {
    {20, 1, [](word first) { return arm(first, false); }},
    {21, 1, [](word first) { return arm(first, true); }},
    {22, 1, trace},
    {23, 1, add_break},
    {24, 1, remove_break},
    {25, 1, nth_break},
};
}  // namespace

bool debug_mc(int k, int u) {
  for (const debug_call& call : calls) {
    if (call.u != u) continue;
    if (k != call.k) {
      mcerror(k);
      return true;
    }
    const word arg = call.k > 0 ? toptoi() : 0;
    pushint(call.run(arg));
    return true;
  }
  return false;
}

void debug_statement() {
  if (vm.err) return;
  const int f = vm.curfun;
  if (f < run.base || f >= prof.frame_records) return;
  level& l = levels[static_cast<size_t>(f)];
  // A function body begins a call in this frame; a frame that opens
  // otherwise belongs to a nested run of the program's own.
  if (const int fn = function_at(vm.cursor); fn >= 0)
    l = {fn, vm.cursor, 0};
  else
    for (int i = run.prev + 1; i <= f; ++i) levels[static_cast<size_t>(i)] = {other_level, vm.cursor, 0};
  run.prev = f;
  const pos before = l.at;
  l.at = vm.cursor;
  if (!in_text(vm.cursor)) return;
  const int line = line_of(vm.cursor);
  // A breakpoint stops the run as a call reaches its line, and again as a
  // loop comes back to it (the text is read from an earlier place), but
  // not for each further statement of that line.
  const bool fresh = l.line != line || vm.cursor <= before;
  l.line = line;
  if (run.how == going::step || (run.how == going::next && f <= run.next_frame) || (fresh && is_break(line)))
    return stop(line);
  if (settings.trace && fresh) show_line(line);
}

void debug_begin() {
  if (debugging || settings.armed == nopos) return;
  const pos first = settings.armed;
  settings.armed = nopos;
  if (!settings.trace && settings.nbreaks == 0 && !settings.stop_first) return;
  if (!inbuf(first) || !inbuf(vm.progend) || vm.progend < first || vm.curfun < 0 || vm.curfun >= prof.frame_records) return;
  run.applvl = vm.applvl;
  run.first = first;
  run.last = vm.progend;
  run.base = run.prev = vm.curfun;
  run.how = settings.stop_first ? going::step : going::to_break;
  index_lines();
  index_functions();
  levels[static_cast<size_t>(vm.curfun)] = {start_level, vm.cursor, 0};
  debugging = 1;
}

void debug_from_start() { settings.from_start = true; }

void debug_reset() {
  settings = {};
  run = {};
  debugging = 0;
}

void debug_end() {
  if (debugging && vm.applvl == run.applvl) debugging = 0;
}
