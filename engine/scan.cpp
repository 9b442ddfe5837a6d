// The source scanner: small recognisers over the program text at `cursor`.
#include "scan.h"

#include <cstring>

#include "decoded/decoded.h"
#include "utility.h"

namespace {
bool is_line_end(int c) { return in_class(c, cc_line_end); }
bool is_digit(int c) { return in_class(c, cc_digit); }
bool is_name_start(int c) { return in_class(c, cc_name_start); }
bool is_name_char(int c) { return in_class(c, cc_name); }
}  // namespace

namespace {
// `rem` from `cursor` on; returns the last byte it read.
pos rem_scan() {
  for (;;) {
    blanks();
    if (vm.cursor > vm.progend) return vm.cursor;
    int c = peek(vm.cursor);
    if (is_line_end(c)) {
      ++vm.cursor;
      continue;
    }
    if (c == '/' && peek(vm.cursor + 1) == '*') {
      while (vm.cursor <= vm.progend && peek(vm.cursor++) != '\n') {
      }
      continue;
    }
    // The byte after a "/" was read too.
    return vm.cursor + 1;
  }
}
}  // namespace

pos rem_more() {
  // Where the blanks, line ends and comments end depends on the text alone.
  const pos from = vm.cursor;
  if (const piece* l = usable(piece_rem, from))
    use_piece([] { rem_scan(); }, [l] { vm.cursor = l->ref; }, "the landing of rem", from);
  else
    landed(piece_rem, from, rem_scan());
  return vm.cursor > vm.progend ? vm.progend : vm.cursor;
}

int lit_word(const char* s) {
  blanks();
  int n = 0;
  for (; s[n] != 0; ++n)
    if (peek(vm.cursor + n) != static_cast<uint8_t>(s[n])) return 0;
  if (n > 0 && is_keyword_char(static_cast<uint8_t>(s[n - 1])) && is_keyword_char(peek(vm.cursor + n))) return 0;
  vm.cursor += n;
  return 1;
}

int symname() {
  blanks();
  if (!is_name_start(peek(vm.cursor))) return 0;
  pos p = vm.cursor;
  while (is_name_char(peek(p))) ++p;
  vm.fname = vm.cursor;
  vm.lname = p - 1;
  vm.cursor = p;
  return 1;
}

int match_const() {
  blanks();
  int c = peek(vm.cursor);
  if (is_digit(c)) {
    pos p = vm.cursor;
    while (is_digit(peek(p))) ++p;
    vm.fname = vm.cursor;
    vm.lname = p - 1;
    vm.cursor = p;
    return 1;
  }
  if (c == '"') {
    pos p = vm.cursor + 1;
    while (p <= vm.progend && peek(p) != 0 && peek(p) != '"') ++p;
    if (p > vm.progend) return error(errcode::text_end);
    vm.fname = vm.cursor + 1;
    poke(p, 0);
    vm.lname = p - 1;
    vm.cursor = p + 1;
    return 2;
  }
  if (c == '\'') {
    pos p = vm.cursor + 1;
    while (p <= vm.progend && peek(p) != '\'') ++p;
    if (p > vm.progend) return error(errcode::text_end);
    vm.fname = vm.cursor + 1;
    vm.lname = p - 1;
    vm.cursor = p + 1;
    return 3;
  }
  return 0;
}

namespace {
// `skip` from `cursor` on: true with `cursor` past the closing bracket
// and `reach` on it, else false with `cursor` unchanged.
bool skip_scan(int open, int close, pos& reach) {
  int level = 1;
  pos text;
  int64_t n;
  if (const uint8_t* b = text_bytes(vm.cursor, text, n)) {
    // From one closing bracket to the next, the opening brackets between
    // them count first; the depth can reach 0 only at a closing one.
    const uint8_t* end = b + n;
    for (const uint8_t* p = b; p < end;) {
      auto c = static_cast<const uint8_t*>(std::memchr(p, close, static_cast<size_t>(end - p)));
      if (!c) break;
      for (const uint8_t* o = p; (o = static_cast<const uint8_t*>(std::memchr(o, open, static_cast<size_t>(c - o)))); ++o)
        ++level;
      if (--level == 0) {
        reach = text + static_cast<pos>(c - b);
        vm.cursor = reach + 1;
        return true;
      }
      p = c + 1;
    }
  }
  error(errcode::text_end);
  return false;
}
}  // namespace

bool skip(int open, int close) {
  // Where a bracket closes depends on the text alone.
  const piece_kind kind = open == '[' ? piece_block : piece_paren;
  const pos from = vm.cursor;
  pos reach;
  if (const piece* l = usable(kind, from)) {
    use_piece([&] { skip_scan(open, close, reach); }, [l] { vm.cursor = l->ref; }, "the landing of a bracket", from);
    return true;
  }
  if (!skip_scan(open, close, reach)) return false;
  landed(kind, from, reach);
  return true;
}
