// The debugger of the program texts the shell runs. The shell arms it for
// its next nested run; while that run executes, the statement hook hands
// every statement to it, and it traces the statement or stops before it
// and reads commands from the console: step, next, continue, finish,
// print an expression, list the text, watch a variable, show the calls,
// set and remove breakpoints on lines and on functions, quit.
#include "debug.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "analyze.h"
#include "custom.h"
#include "decoded/decoded.h"
#include "device.h"
#include "host.h"
#include "inspect.h"
#include "scan.h"
#include "stack.h"
#include "symbol.h"
#include "utility.h"

word debugging;

namespace {
// Breakpoints kept at once, on lines and on functions; watches of one run.
constexpr int max_breaks = 32;
constexpr int max_entry_breaks = 8;
constexpr int max_watches = 4;
// Characters of a function name a breakpoint keeps.
constexpr int name_room = 32;
// Array elements `p` shows, and characters of a char array it shows as
// text; characters of a char array parameter `bt` shows.
constexpr int shown_elements = 20;
constexpr int shown_text = 60;
constexpr int shown_param_text = 20;
// Characters of a command line; lines `l` shows before and after.
constexpr int command_room = 192;
constexpr int listed_around = 5;
// Deepest nesting of statements whose lines are marked.
constexpr int max_marked_depth = 200;

// A breakpoint on entry to the function of this name.
struct entry_break {
  char name[name_room];
};

// What the shell has set; kept from one run to the next.
struct {
  pos armed = nopos;         // first byte of the text of the next run to debug
  bool stop_first = false;   // that run stops before its first statement
  bool from_start = false;   // run mode -d: so does the next run armed
  bool trace = false;        // show each statement's line before it runs
  std::array<int, max_breaks> breaks{};  // breakpoint lines, ascending
  int nbreaks = 0;
  std::array<entry_break, max_entry_breaks> entries{};  // in the order set
  int nentries = 0;
} settings;

// How the debugged run goes on after a stop.
enum class going { to_break, step, next, finish };

// One open frame of the debugged run, as the statements have shown it.
struct level {
  int fn;      // the function running there (index in `funs`), or one of:
  pos at;      // the last statement begun there
  int line;    // its line, 0 when it lay outside the text
  int params;  // its parameters: the frame's first records
};
constexpr int start_level = -1;   // the frame of the run's first statement
constexpr int other_level = -2;   // a frame that no call of the text opened

// A function of the program buffer: where its body begins and where its
// name ends, its canonical name, and whether it has a breakpoint on entry.
struct function {
  pos body;
  pos name_end;
  uint64_t key;
  bool stop;
};

// A watched variable: its storage and the frame that holds its record,
// and the value the last statement of the text began with.
struct watch {
  char name[name_room];
  pos at;
  int size;
  int frame;
  word value;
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
  int next_frame;    // `n`: the deepest frame at which to stop again
  int finish_frame;  // `finish`: the frame of the call to run to its end
  int nfuns;
  int list_from;     // `l` alone at the same stop: the next line to show
  std::array<watch, max_watches> watches;
  int nwatches;
} run;

// Where each line of the text begins; a line takes at least one byte.
std::array<pos, prof.buffer_size + 1> line_start;
// Lines (from 0) on which a statement of the text begins.
std::array<uint8_t, prof.buffer_size + 1> has_statement;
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

void saybytes(const char* s, int n) {
  for (int i = 0; i < n; ++i) put_char(static_cast<uint8_t>(s[i]));
}

// Writes the bytes of the text from p up to the end of its line; the zero
// byte a string literal's closing quote became is shown as the quote.
void sayline(pos p) {
  for (; p <= run.last && peek(p) != '\n'; ++p) put_char(peek(p) == 0 ? '"' : peek(p));
}

// The first byte of the name that ends right before position end.
pos name_start(pos end) {
  pos p = end;
  while (p > 0 && in_class(peek(p - 1), cc_name)) --p;
  return p;
}

void sayname(pos end) {
  for (pos p = name_start(end); p < end; ++p) put_char(peek(p));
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

bool in_text(pos p) { return p >= run.first && p <= run.last; }

// Every linked function, its body found as the link pass finds it: the
// first "[" after its name.
void index_functions() {
  run.nfuns = 0;
  for (int i = 0; i < vm.nxtvar; ++i) {
    if (vm.varb[i].cls != fun_class) continue;
    const pos name_end = pos_of(vm.varb[i].value);
    pos body = name_end;
    while (inbuf(body) && peek(body) != '[') ++body;
    if (!inbuf(body)) continue;
    const pos first = name_start(name_end);
    funs[run.nfuns++] = {body, name_end, name_key(first, name_end - 1), false};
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

// Marks the line of the statement at `cursor` and of every statement in
// it, passing over them as the executor passes over a statement it skips.
void mark_statements(int depth) {
  rem();
  if (vm.err || depth > max_marked_depth || !in_text(vm.cursor) || vm.cursor >= vm.progend) return;
  has_statement[static_cast<size_t>(line_of(vm.cursor) - 1)] = 1;
  if (lit("[")) {
    for (;;) {
      rem();
      if (vm.err || vm.cursor >= vm.progend || lit("]")) return;
      const pos before = vm.cursor;
      mark_statements(depth + 1);
      if (vm.cursor <= before) return;
    }
  }
  if (lit("if")) {
    if (lit("(")) skip('(', ')');
    mark_statements(depth + 1);
    rem();
    if (lit("else")) mark_statements(depth + 1);
    return;
  }
  if (lit("while") || lit("for")) {
    if (lit("(")) skip('(', ')');
    mark_statements(depth + 1);
    return;
  }
  skipst();
}

// Marks the lines on which statements of the text begin: the run's first
// statement at `entry` and the bodies of the text's functions. Scans as
// the executor's skips do, and leaves the state as it was.
void index_statements(pos entry) {
  std::fill(has_statement.begin(), has_statement.begin() + run.lines, 0);
  const pos cursor = vm.cursor, fname = vm.fname, lname = vm.lname, errat = vm.errat;
  const word err = vm.err;
  const bool report = vm.nested_report, reference = reference_run;
  vm.nested_report = false;
  reference_run = true;
  vm.cursor = entry;
  vm.err = 0;
  mark_statements(0);
  for (int i = 0; i < run.nfuns; ++i) {
    if (!in_text(funs[static_cast<size_t>(i)].body)) continue;
    vm.cursor = funs[static_cast<size_t>(i)].body;
    vm.err = 0;
    mark_statements(0);
  }
  vm.cursor = cursor;
  vm.fname = fname;
  vm.lname = lname;
  vm.err = err;
  vm.errat = errat;
  vm.nested_report = report;
  reference_run = reference;
}

// The first line from n on that holds a statement, or 0.
int statement_line(int n) {
  for (int line = n; line <= run.lines; ++line)
    if (has_statement[static_cast<size_t>(line - 1)]) return line;
  return 0;
}

bool is_break(int line) {
  const auto end = settings.breaks.begin() + settings.nbreaks;
  return std::binary_search(settings.breaks.begin(), end, line);
}

// True when a function with a breakpoint on entry has its body's "[" on
// this line, where the run stops as it enters the function.
bool is_entry_line(int line) {
  for (int i = 0; i < run.nfuns; ++i) {
    const function& f = funs[static_cast<size_t>(i)];
    if (f.stop && in_text(f.body) && line_of(f.body) == line) return true;
  }
  return false;
}

// The line number written as the n characters at s, decimal digits and
// nothing else; 0 when they are not, or name no line of the text.
int typed_line(const char* s, int n) {
  if (n <= 0 || n > 9) return 0;
  long line = 0;
  for (int i = 0; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    line = line * 10 + (s[i] - '0');
  }
  return line <= run.lines ? static_cast<int>(line) : 0;
}

// ---- breakpoints ----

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

// The number of name characters at the start of s, 0 when s does not
// begin with a name.
int name_length(const char* s) {
  if (!in_class(static_cast<uint8_t>(s[0]), cc_name_start)) return 0;
  int n = 0;
  while (in_class(static_cast<uint8_t>(s[n]), cc_name)) ++n;
  return n;
}

uint64_t entry_key(const entry_break& b) { return typed_key(b.name, static_cast<int>(std::strlen(b.name))); }

// Marks the functions of the text that have a breakpoint on entry.
void mark_entries() {
  for (int i = 0; i < run.nfuns; ++i) {
    function& f = funs[static_cast<size_t>(i)];
    f.stop = false;
    if (!in_text(f.body)) continue;
    for (int j = 0; j < settings.nentries; ++j)
      if (entry_key(settings.entries[static_cast<size_t>(j)]) == f.key) f.stop = true;
  }
}

// The entry breakpoint on the function of the name of n characters at s,
// or -1.
int entry_of(const char* s, int n) {
  for (int i = 0; i < settings.nentries; ++i) {
    const char* name = settings.entries[static_cast<size_t>(i)].name;
    if (std::strncmp(name, s, static_cast<size_t>(n)) == 0 && name[n] == 0) return i;
  }
  return -1;
}

// A breakpoint on entry to the function of the name of n characters at
// s; -1 when it is no name (or longer than 31 characters), -2 when the
// table is full.
word add_entry(const char* s, int n) {
  if (n <= 0 || n != name_length(s) || n >= name_room) return -1;
  if (entry_of(s, n) >= 0) return 0;
  if (settings.nentries == max_entry_breaks) return -2;
  entry_break& b = settings.entries[static_cast<size_t>(settings.nentries++)];
  std::memcpy(b.name, s, static_cast<size_t>(n));
  b.name[n] = 0;
  if (debugging) mark_entries();
  return 0;
}

// Removes the breakpoint on entry to the function of the name of n
// characters at s; -1 when there is none.
word remove_entry(const char* s, int n) {
  const int i = entry_of(s, n);
  if (i < 0) return -1;
  std::copy(settings.entries.begin() + i + 1, settings.entries.begin() + settings.nentries,
            settings.entries.begin() + i);
  --settings.nentries;
  if (debugging) mark_entries();
  return 0;
}

// True when a function of the text has the canonical name key.
bool text_function(uint64_t key) {
  for (int i = 0; i < run.nfuns; ++i) {
    const function& f = funs[static_cast<size_t>(i)];
    if (in_text(f.body) && f.key == key) return true;
  }
  return false;
}

// A breakpoint on a line without a statement goes to the next line with
// one, and is removed when no line after it has one; each move is said.
void move_breaks() {
  for (int i = 0; i < settings.nbreaks;) {
    const int line = settings.breaks[static_cast<size_t>(i)];
    if (line > run.lines || has_statement[static_cast<size_t>(line - 1)]) {
      ++i;
      continue;
    }
    const int to = statement_line(line);
    remove_break(line);
    fresh_line();
    say("  line ");
    saynum(line);
    if (to == 0) {
      say(" has no statement, nor any line after it: breakpoint removed\n");
      continue;
    }
    say(" has no statement: breakpoint moved to line ");
    saynum(to);
    put_char('\n');
    add_break(to);
    i = 0;
  }
}

// ---- what a stop shows ----

// "  12  x = x + 1": the line with its number, as the shell lists it.
void show_line(int line) {
  fresh_line();
  char b[16];
  std::snprintf(b, sizeof b, "%4d  ", line);
  say(b);
  sayline(line_start[static_cast<size_t>(line - 1)]);
  put_char('\n');
}

// A caret under position p of its line, tabs kept so that it lines up.
void show_caret(int line, pos p) {
  say("      ");
  for (pos q = line_start[static_cast<size_t>(line - 1)]; q < p; ++q) put_char(peek(q) == '\t' ? '\t' : ' ');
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

// Up to `most` characters of the char array at position at, up to its
// zero byte, between quotes; "..." after them when it goes on.
void show_text(pos at, int most) {
  put_char('"');
  int i = 0;
  for (; i < most; ++i) {
    const word c = element(at, 1, i);
    if (c == 0) break;
    put_char(c >= 32 && c <= 126 ? c : '.');
  }
  put_char('"');
  if (i == most && element(at, 1, i) != 0) say("...");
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
  say("  as text: ");
  show_text(at, shown_text);
  put_char('\n');
}

// The typed text from s with the blanks at its ends dropped: its first
// byte, and its length in n.
const char* trimmed(const char* s, int& n) {
  while (*s == ' ' || *s == '\t') ++s;
  n = static_cast<int>(std::strlen(s));
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t')) --n;
  return s;
}

// "undeclared name at column 3 (error 26)": what the code means, where in
// the typed text of n bytes it was recorded, and the code.
void show_error(word code, int column, int n) {
  for (const errinfo& e : error_list)
    if (static_cast<word>(e.code) == code) saybytes(e.text.data(), static_cast<int>(e.text.size()));
  if (column > 0 && column < n) {
    say(" at column ");
    saynum(column + 1);
  }
  say(" (error ");
  saynum(code);
  say(")\n");
}

void refresh_watches();

// p EXPR: the value of the expression as the stopped statement would see
// it; an array's elements when EXPR names an array.
void print_value(const char* s) {
  int n;
  s = trimmed(s, n);
  if (n == 0) return say("p needs an expression\n");
  if (n > max_typed) return say("p: the expression is too long\n");
  if (name_length(s) == n) {
    const int r = lookup(s, n);
    const bool function = r >= 0 && vm.varb[r].cls == fun_class;
    if (function || (r >= 0 && vm.varb[r].cls != 0)) {
      say("  ");
      saybytes(s, n);
      return function ? say(" is a function\n") : show_array(vm.varb[r]);
    }
  }
  const evaluated v = evaluate(s, n);
  // What the expression assigned is no change a watch reports.
  refresh_watches();
  // After what the functions it called wrote.
  fresh_line();
  say("  ");
  saybytes(s, n);
  if (v.code < 0) return say(": no room to evaluate it, the storage is full\n");
  if (v.code) {
    say(": ");
    return show_error(v.code, v.column, n);
  }
  say(" = ");
  saynum(v.value);
  if (v.size == 1 && v.cls == 0) show_char(v.value);
  put_char('\n');
}

// Writes the names and values of the first `count` records of frame f,
// the parameters of the call it holds, as "n = 3, s = "ab"". The names are
// read from the declarations after the function's name, which keep the
// whole of a long name.
void show_params(int f, const function& fn, int count) {
  pos p = fn.name_end;
  const frame& fr = vm.funb[f];
  for (int i = 0; i < count && fr.first + i <= fr.last; ++i) {
    const var& v = vm.varb[fr.first + i];
    // The next name of the declarations that is no type keyword.
    pos first = nopos, end = nopos;
    while (p < fn.body && first == nopos) {
      const int c = peek(p);
      if (c == '/' && peek(p + 1) == '*') {
        while (p < fn.body && peek(p) != '\n') ++p;
      } else if (c == '(') {
        while (p < fn.body && peek(p) != ')') ++p;
      } else if (in_class(c, cc_name_start)) {
        pos q = p;
        while (in_class(peek(q), cc_name)) ++q;
        const uint64_t key = name_key(p, q - 1);
        if (key != typed_key("int", 3) && key != typed_key("char", 4)) first = p, end = q;
        p = q;
        continue;
      }
      ++p;
    }
    if (i > 0) say(", ");
    uint64_t key;
    std::memcpy(&key, v.name, 8);
    if (first != nopos && name_key(first, end - 1) == key)
      for (pos q = first; q < end; ++q) put_char(peek(q));
    else
      for (int j = 0; j < 8 && v.name[j]; ++j) put_char(static_cast<uint8_t>(v.name[j]));
    say(" = ");
    if (v.cls == 0)
      saynum(element(pos_of(v.value), v.size, 0));
    else if (v.size == 1)
      show_text(pos_of(v.value), shown_param_text);
    else {
      say("address ");
      saynum(v.value);
    }
  }
}

// "fact(n = 3)": the call that frame f holds, or "(start)".
void show_frame(int f) {
  const level& l = levels[static_cast<size_t>(f)];
  if (l.fn == start_level) return say("(start)");
  const function& fn = funs[static_cast<size_t>(l.fn)];
  sayname(fn.name_end);
  put_char('(');
  show_params(f, fn, l.params);
  put_char(')');
}

// v: the variables of the stopped call, its parameters first, as far as
// its statements have declared them, each by its canonical name.
void show_variables() {
  const frame& fr = vm.funb[vm.curfun];
  if (fr.last < fr.first) return say("no variables here\n");
  for (int r = fr.first; r <= fr.last; ++r) {
    const var& v = vm.varb[r];
    say("  ");
    for (int j = 0; j < 8 && v.name[j]; ++j) put_char(static_cast<uint8_t>(v.name[j]));
    if (v.cls != 0) {
      show_array(v);
      continue;
    }
    const word value = element(pos_of(v.value), v.size, 0);
    say(" = ");
    saynum(value);
    if (v.size == 1) show_char(value);
    put_char('\n');
  }
}

// bt: the open calls, innermost first, each with its parameters and the
// line it has reached.
void show_calls() {
  for (int f = vm.curfun; f >= run.base; --f) {
    const level& l = levels[static_cast<size_t>(f)];
    if (l.fn == other_level) continue;
    say("  ");
    show_frame(f);
    if (in_text(l.at)) {
      say(" at line ");
      saynum(line_of(l.at));
    } else {
      say(" in the library");
    }
    put_char('\n');
  }
}

// l, l N: the lines around line N, or around the stop; l again shows the
// lines after the last it showed. The stop's line is marked, and so is
// each line with a breakpoint, or with the body of a function that has one.
void list_lines(const char* s, int stop_line) {
  int from = run.list_from;
  int typed;
  s = trimmed(s, typed);
  if (typed > 0) {
    const int n = typed_line(s, typed);
    if (n < 1) return say("no such line\n");
    from = n - listed_around;
  } else if (from == 0) {
    from = stop_line - listed_around;
  }
  if (from < 1) from = 1;
  if (from > run.lines) return say("no more lines\n");
  const int to = std::min(run.lines, from + 2 * listed_around);
  for (int line = from; line <= to; ++line) {
    char b[24];
    std::snprintf(b, sizeof b, "%4d %c%c  ", line, is_break(line) || is_entry_line(line) ? 'B' : ' ', line == stop_line ? '>' : ' ');
    say(b);
    sayline(line_start[static_cast<size_t>(line - 1)]);
    put_char('\n');
  }
  run.list_from = to + 1;
}

void show_help() {
  say("Enter or s  run one statement\n");
  say("n           run to the next statement of this call or its caller\n");
  say("c           run to the next breakpoint\n");
  say("finish      run to the end of this call and show the value it returns\n");
  say("p EXPR      show the value of the expression EXPR here\n");
  say("l, l N      list the lines around the stop, or around line N\n");
  say("watch NAME  stop after a statement that changed the variable NAME\n");
  say("unwatch     remove the watches; watch alone lists them\n");
  say("v           show the variables of this call\n");
  say("bt          show the calls that lead here\n");
  say("break N     stop before line N too; break NAME on entry to function NAME;\n");
  say("            break alone lists the breakpoints\n");
  say("unbreak N   remove the breakpoint of line N or of function NAME; unbreak\n");
  say("            alone all of them\n");
  say("q           end the run\n");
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
  if (settings.nbreaks == 0 && settings.nentries == 0) return say("no breakpoints\n");
  if (settings.nbreaks > 0) {
    say("breakpoints on lines");
    for (int i = 0; i < settings.nbreaks; ++i) {
      put_char(' ');
      saynum(settings.breaks[static_cast<size_t>(i)]);
    }
    put_char('\n');
  }
  if (settings.nentries > 0) {
    say("breakpoints on entry to");
    for (int i = 0; i < settings.nentries; ++i) {
      put_char(' ');
      say(settings.entries[static_cast<size_t>(i)].name);
    }
    put_char('\n');
  }
}

// break N, break NAME at a stop: a line without a statement gives way to
// the next line with one.
void set_break(const char* s) {
  if (*s == 0) return show_breaks();
  int n;
  s = trimmed(s, n);
  if (name_length(s) == n) {
    if (n >= name_room) return say("the name is too long\n");
    if (!text_function(typed_key(s, n))) {
      say("no function ");
      saybytes(s, n);
      return say(" in the program\n");
    }
    if (add_entry(s, n) == -2) say("too many breakpoints on functions\n");
    return;
  }
  const int line = typed_line(s, n);
  if (line < 1) return say("no such line\n");
  const int to = statement_line(line);
  if (to == 0) return say("no statement on that line or after it\n");
  if (add_break(static_cast<word>(to)) < 0) return say("too many breakpoints\n");
  if (to == line) return;
  say("line ");
  saynum(line);
  say(" has no statement: breakpoint on line ");
  saynum(to);
  put_char('\n');
}

// unbreak N, unbreak NAME, unbreak alone (all of them).
void clear_break(const char* s) {
  int n;
  s = trimmed(s, n);
  if (n == 0) {
    settings.nbreaks = 0;
    settings.nentries = 0;
    mark_entries();
    return;
  }
  if (name_length(s) == n) {
    if (remove_entry(s, n) < 0) say("no breakpoint on that function\n");
    return;
  }
  const int line = typed_line(s, n);
  if (line < 1)
    say("no such line\n");
  else if (remove_break(static_cast<word>(line)) < 0)
    say("no breakpoint on that line\n");
}

// ---- watches ----

void refresh_watches() {
  for (int i = 0; i < run.nwatches; ++i) {
    watch& w = run.watches[static_cast<size_t>(i)];
    w.value = element(w.at, w.size, 0);
  }
}

void show_watches() {
  if (run.nwatches == 0) return say("no watches\n");
  for (int i = 0; i < run.nwatches; ++i) {
    const watch& w = run.watches[static_cast<size_t>(i)];
    say("  ");
    say(w.name);
    say(" = ");
    saynum(element(w.at, w.size, 0));
    put_char('\n');
  }
}

// watch NAME: the scalar variable NAME as the stopped statement finds it.
void add_watch(const char* s) {
  int n;
  s = trimmed(s, n);
  if (n == 0) return show_watches();
  if (name_length(s) != n || n >= name_room) return say("watch needs the name of a variable\n");
  const int r = lookup(s, n);
  if (r < 0) return say("no such name here\n");
  const var& v = vm.varb[r];
  if (v.cls != 0) return say("watch takes a variable that is not an array or a function\n");
  int frame = 0;
  while (frame < vm.curfun && vm.funb[frame + 1].first <= r) ++frame;
  for (int i = 0; i < run.nwatches; ++i)
    if (run.watches[static_cast<size_t>(i)].at == pos_of(v.value)) return;
  if (run.nwatches == max_watches) return say("too many watches\n");
  watch& w = run.watches[static_cast<size_t>(run.nwatches++)];
  std::memcpy(w.name, s, static_cast<size_t>(n));
  w.name[n] = 0;
  w.at = pos_of(v.value);
  w.size = v.size;
  w.frame = frame;
  w.value = element(w.at, w.size, 0);
}

void end_watch(int i, const char* why) {
  fresh_line();
  say("  watch ");
  say(run.watches[static_cast<size_t>(i)].name);
  say(why);
  std::copy(run.watches.begin() + i + 1, run.watches.begin() + run.nwatches, run.watches.begin() + i);
  --run.nwatches;
}

// Ends the watches of frames from f up: their calls have returned.
void end_watches_from(int f) {
  for (int i = run.nwatches - 1; i >= 0; --i)
    if (run.watches[static_cast<size_t>(i)].frame >= f) end_watch(i, " ends: its call returned\n");
}

// Shows each watched variable whose value changed since the statement
// before; true when one did.
bool watches_changed() {
  end_watches_from(vm.curfun + 1);
  bool changed = false;
  for (int i = 0; i < run.nwatches; ++i) {
    watch& w = run.watches[static_cast<size_t>(i)];
    const word now = element(w.at, w.size, 0);
    if (now == w.value) continue;
    fresh_line();
    say("  watch ");
    say(w.name);
    say(": ");
    saynum(w.value);
    say(" -> ");
    saynum(now);
    put_char('\n');
    w.value = now;
    changed = true;
  }
  return changed;
}

// finish: the call of the stop's frame runs to its end.
bool finish() {
  const int f = vm.curfun;
  if (f <= run.base || levels[static_cast<size_t>(f)].fn < 0) {
    say("finish: no call of a function to finish here\n");
    return false;
  }
  run.how = going::finish;
  run.finish_frame = f;
  return true;
}

// The stop before the statement at `cursor` on this line: shows it and
// reads commands until one lets the run go on.
void stop(int line) {
  show_line(line);
  show_caret(line, vm.cursor);
  run.list_from = 0;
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
      break;
    }
    if (is(s, "n", rest)) {
      run.how = going::next;
      run.next_frame = vm.curfun;
      break;
    }
    if (is(s, "c", rest)) {
      run.how = going::to_break;
      break;
    }
    if (is(s, "finish", rest)) {
      if (finish()) break;
      continue;
    }
    if (is(s, "q", rest)) {
      error(errcode::aborted);
      return;
    }
    if (is(s, "p", rest))
      print_value(rest);
    else if (is(s, "l", rest))
      list_lines(rest, line);
    else if (is(s, "watch", rest))
      add_watch(rest);
    else if (is(s, "unwatch", rest))
      run.nwatches = 0;
    else if (is(s, "break", rest))
      set_break(rest);
    else if (is(s, "unbreak", rest))
      clear_break(rest);
    else if (is(s, "bt", rest))
      show_calls();
    else if (is(s, "v", rest))
      show_variables();
    else if (is(s, "h", rest) || is(s, "help", rest))
      show_help();
    else
      say("unknown command, h for help\n");
  }
  vm.returns_watched = run.how == going::finish;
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

// The zero-terminated name at address value a, copied into name; false
// when it does not lie in the buffer or does not fit.
bool name_at(word a, char (&name)[name_room]) {
  const pos p = pos_of(a);
  for (int i = 0; i < name_room; ++i) {
    if (!inbuf(p + i)) return false;
    name[i] = static_cast<char>(peek(p + i));
    if (name[i] == 0) return true;
  }
  return false;
}

// MC(s, 1026): a breakpoint on entry to the function named by the text at
// s; -1 when it is no name of at most 31 characters, -2 when 8 are set.
// MC(s, 1027) removes it; -1 when there is none.
word add_entry_at(const word* a) {
  char name[name_room];
  if (!name_at(a[0], name)) return -1;
  return add_entry(name, static_cast<int>(std::strlen(name)));
}

word remove_entry_at(const word* a) {
  char name[name_room];
  return name_at(a[0], name) ? remove_entry(name, static_cast<int>(std::strlen(name))) : -1;
}

// MC(i, s, max, 1028): copies the name of function breakpoint i (from 0,
// in the order they were set) into the bytes from s on: at most max
// characters, then a zero byte. Gives its length, -1 past the last; a
// target outside the buffer is error 24.
word nth_entry(const word* a) {
  const word i = a[0];
  if (!target_ok(a[1], a[2])) return error(errcode::bad_mc);
  if (i < 0 || i >= settings.nentries) return -1;
  return copy_out(settings.entries[static_cast<size_t>(i)].name, a[1], a[2]);
}

// The debugger's calls: service number 1000 + u, k arguments before it,
// and what the call does with them (in the order they were written).
struct debug_call {
  int u;
  int k;
  word (*run)(const word* a);
};
constexpr debug_call calls[] = {
    {20, 1, [](const word* a) { return arm(a[0], false); }},
    {21, 1, [](const word* a) { return arm(a[0], true); }},
    {22, 1, [](const word* a) { return trace(a[0]); }},
    {23, 1, [](const word* a) { return add_break(a[0]); }},
    {24, 1, [](const word* a) { return remove_break(a[0]); }},
    {25, 1, [](const word* a) { return nth_break(a[0]); }},
    {26, 1, add_entry_at},
    {27, 1, remove_entry_at},
    {28, 3, nth_entry},
};
}  // namespace

bool debug_mc(int k, int u) {
  for (const debug_call& call : calls) {
    if (call.u != u) continue;
    if (k != call.k) {
      mcerror(k);
      return true;
    }
    word a[3] = {};
    for (int i = k - 1; i >= 0; --i) a[i] = toptoi();
    pushint(call.run(a));
    return true;
  }
  return false;
}

void debug_statement() {
  if (vm.err) return;
  const int f = vm.curfun;
  if (f < run.base || f >= prof.frame_records) return;
  level& l = levels[static_cast<size_t>(f)];
  // A function body begins a call in this frame, whose parameters are all
  // its records yet; a frame that opens otherwise belongs to a nested run
  // of the program's own.
  const int fn = function_at(vm.cursor);
  if (fn >= 0) {
    l = {fn, vm.cursor, 0, vm.funb[f].last - vm.funb[f].first + 1};
    if (run.nwatches > 0) end_watches_from(f);
  } else {
    for (int i = run.prev + 1; i <= f; ++i) levels[static_cast<size_t>(i)] = {other_level, vm.cursor, 0, 0};
  }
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
  const bool changed = run.nwatches > 0 && watches_changed();
  const bool entered = fn >= 0 && funs[static_cast<size_t>(fn)].stop;
  if (entered) {
    fresh_line();
    say("  entering ");
    show_frame(f);
    put_char('\n');
  }
  if (changed || entered || run.how == going::step || (run.how == going::next && f <= run.next_frame) ||
      (fresh && is_break(line)))
    return stop(line);
  if (settings.trace && fresh) show_line(line);
}

void debug_returned() {
  if (!debugging || vm.err || run.how != going::finish || vm.curfun != run.finish_frame) return;
  vm.returns_watched = false;
  run.how = going::step;
  fresh_line();
  say("  ");
  sayname(funs[static_cast<size_t>(levels[static_cast<size_t>(vm.curfun)].fn)].name_end);
  say(" returned ");
  saynum(vm.top >= vm.bottom ? datum(vm.stackb[vm.top]) : 0);
  put_char('\n');
}

void debug_begin() {
  if (debugging || settings.armed == nopos) return;
  const pos first = settings.armed;
  settings.armed = nopos;
  if (!settings.trace && settings.nbreaks == 0 && settings.nentries == 0 && !settings.stop_first) return;
  if (!inbuf(first) || !inbuf(vm.progend) || vm.progend < first || vm.curfun < 0 || vm.curfun >= prof.frame_records) return;
  run = {};
  run.applvl = vm.applvl;
  run.first = first;
  run.last = vm.progend;
  run.base = run.prev = vm.curfun;
  run.how = settings.stop_first ? going::step : going::to_break;
  index_lines();
  index_functions();
  index_statements(vm.cursor);
  move_breaks();
  mark_entries();
  for (int i = 0; i < settings.nentries; ++i) {
    const entry_break& b = settings.entries[static_cast<size_t>(i)];
    if (text_function(entry_key(b))) continue;
    fresh_line();
    say("  no function ");
    say(b.name);
    say(" in the program: its breakpoint waits\n");
  }
  levels[static_cast<size_t>(vm.curfun)] = {start_level, vm.cursor, 0, 0};
  debugging = 1;
}

void debug_from_start() { settings.from_start = true; }

void debug_reset() {
  settings = {};
  run = {};
  debugging = 0;
  vm.returns_watched = false;
  hook_update();
}

void debug_end() {
  if (!debugging || vm.applvl != run.applvl) return;
  debugging = 0;
  run.nwatches = 0;
  vm.returns_watched = false;
}
