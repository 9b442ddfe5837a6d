// The error display of a run that the shell or the runner started:
// where the run failed, that line with a caret under the place, and a
// hint at the likely cause when the text shows it. Done here rather than
// in the shell's and the runner's own text, whose every byte is a byte
// that the program run cannot have.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "custom.h"
#include "libcalls.h"
#include "state.h"
#include "utility.h"

namespace {
// The text of the run: position of its first byte and its length.
pos first;
int64_t len;

// Byte i of the text, counted from its start; 0 outside the buffer.
int at(int64_t i) { return peek(static_cast<pos>(first + i)); }

// True for a byte that the console shows as part of the character
// before it: with UTF-8, the bytes 128 to 191.
bool continuation(int c) { return prof.utf8_console && (c & 0xc0) == 0x80; }

bool blank(int c) { return c == ' ' || c == 9; }
bool name_char(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

void say(std::string_view s) { console_text(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int>(s.size())); }

void say_number(int64_t v) {
  char digits[24];
  const int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(v));
  console_text(reinterpret_cast<const uint8_t*>(digits), n);
}

// 1 when the text from offset i on begins with s, within its length.
bool starts(int64_t i, std::string_view s) {
  for (size_t k = 0; k < s.size(); ++k)
    if (i + static_cast<int64_t>(k) >= len || at(i + static_cast<int64_t>(k)) != static_cast<uint8_t>(s[k])) return false;
  return true;
}

// The likely cause of a syntax or link error at offset off, on the line
// that begins at offset p, when the text shows it; else empty. The tests
// go in order, the first that fits wins.
std::string_view hint(int64_t off, int64_t p) {
  // the statement's start: after the last "[" or ";" before off
  int64_t j = off;
  for (; j > p; --j)
    if (at(j - 1) == '[' || at(j - 1) == ';') break;
  while (blank(at(j)) && inbuf(static_cast<pos>(first + j))) ++j;
  int c = at(off);
  if (c == '=' && (starts(j, "int ") || starts(j, "char ")))
    return "a declaration takes no value: int x; x = 5. Guide: Quirks that surprise people";
  for (int64_t i = p; i <= off; ++i)
    if (at(i) == '{') return "blocks are [ ], not { }. Guide: Statements";
  // the program's first block begins a line
  for (int64_t i = 0; i < len; ++i) {
    if (at(i) != '[') continue;
    if (i > 0 && at(i - 1) != '\n') return "begin with a block, [ main() ]. Guide: The top level";
    break;
  }
  if (c == at(off + 1) && (c == '&' || c == '|'))
    return "no && or ||: (a > 0) * (b > 0) is both, (a > 0) + (b > 0) either. Guide: Expressions";
  // a name never precedes "[", which the statement before a skipped one
  // may hold too
  for (j = p + 1; j <= off; ++j)
    if (at(j) == '[' && name_char(at(j - 1))) return "elements are a(i); [ ] is a block. Guide: Arrays and addresses";
  j = off - 1;
  while (j > p && blank(at(j))) --j;
  if (j <= p + 1) return {};
  c = at(j - 2);
  if (at(j) == at(j - 1) && (at(j) == '+' || at(j) == '-') && (name_char(c) || c == ')'))
    return "++ and -- go first: ++i. Guide: Expressions";
  if (at(off) == '\n' && (std::strchr("+-*/%=<>!,(", at(j)) != nullptr && at(j) != 0))
    return "an expression ends at the end of its line. Guide: Quirks that surprise people";
  return {};
}

// The display itself, the stop offset off already known to lie in the
// text; lib when the run stopped in a library function that the text
// called at off.
void show(word code, int64_t off, bool run, bool lib) {
  int64_t p = off;
  while (p > 0 && at(p - 1) != '\n') --p;
  const place where = place_of(static_cast<pos>(first + off), first, static_cast<pos>(first + len - 1));
  const int64_t line = where.line;
  const int64_t column = where.column;
  if (run) {
    say(run_program());
    say(":");
    say_number(line);
    say(":");
    say_number(column);
    say(": error ");
    say_number(code);
    say(": ");
    say(error_text(code));
    if (lib) say(", in the library function called here");
    say("\n");
  } else {
    say("error ");
    say_number(code);
    say(" at line ");
    say_number(line);
    say(", column ");
    say_number(column);
    say(": ");
    say(error_text(code));
    say("\n");
  }
  int64_t end = p;
  while (end < len && at(end) != '\n') ++end;
  if (end < len) ++end;
  say("    ");
  console_text(vm.pr + first + p, static_cast<int>(end - p));
  // the caret goes on a line of its own, also under a last line that
  // the text does not end
  if (end == p || at(end - 1) != '\n') say("\n");
  say("    ");
  for (int64_t i = p; i < off; ++i)
    if (!continuation(at(i))) say(at(i) == 9 ? "\t" : " ");
  say("^\n");
  const bool linking = code == 9 || code == 20 || code == 22;
  const std::string_view h = lib || !linking ? std::string_view{} : hint(off, p);
  if (!h.empty()) {
    say("hint: ");
    say(h);
    say("\n");
  }
}
}  // namespace

word show_error(const word* a) {
  const pos r = pos_of(a[0]);
  first = pos_of(a[1]);
  len = a[2];
  const word form = a[3];
  if (!inbuf(r, 2 * int64_t{prof.int_width}) || len < 0 || !inbuf(first, len) || (form != 0 && form != 1) ||
      (form == 1 && !run_program()))
    return error(errcode::bad_mc);
  const word code = peekint(r);
  int64_t off = peekint(r + prof.int_width);
  // put back the closing quotes that the run turned into zero bytes
  for (int64_t i = 0; i < len; ++i)
    if (vm.pr[first + i] == 0) poke(static_cast<pos>(first + i), '"');
  if (code == 0) return 0;
  const bool run = form == 1;
  bool lib = false;
  // a run that stopped in a library function stopped before the text;
  // run mode shows it at the program's call that led there
  if (run) {
    error_stream(1);
    const word call = error_call();
    if (off < 0 && call) {
      off = int64_t{pos_of(call)} - first;
      lib = true;
    }
  } else {
    fresh_line();
  }
  if (off < 0) {
    if (run) {
      say(run_program());
      say(": ");
    }
    say("error ");
    say_number(code);
    say(" in a library function: ");
    say(error_text(code));
    say("\n");
  } else {
    if (off > len - 1) off = len > 0 ? len - 1 : 0;
    show(code, off, run, lib);
  }
  error_stream(0);
  return code;
}
