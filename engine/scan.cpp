// The source scanner: small recognisers over the program text at `cursor`.
#include "scan.h"

#include <cstring>

#include "decode.h"
#include "utility.h"

namespace {
bool is_line_end(int c) { return in_class(c, cc_line_end); }
bool is_digit(int c) { return in_class(c, cc_digit); }
bool is_name_start(int c) { return in_class(c, cc_name_start); }
bool is_name_char(int c) { return in_class(c, cc_name); }
}  // namespace

pos rem_more() {
  const pos from = vm.cursor;
  const pos known = landing(land_rem, from);
  if (known != nopos && !checking()) {
    vm.cursor = known;
    return known;
  }
  for (;;) {
    blanks();
    if (vm.cursor > vm.progend) {
      landed(land_rem, from, known, vm.cursor, 0);
      return vm.progend;
    }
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
    landed(land_rem, from, known, vm.cursor + 1, 0);
    return vm.cursor;
  }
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

bool skip(int open, int close) {
  // Where a bracket closes depends on the text alone.
  const landing_kind kind = open == '[' ? land_block : land_paren;
  const pos from = vm.cursor;
  const pos known = landing(kind, from);
  if (known != nopos && !checking()) {
    vm.cursor = known;
    return true;
  }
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
        vm.cursor = text + static_cast<pos>(c - b) + 1;
        landed(kind, from, known, vm.cursor - 1, 0);
        return true;
      }
      p = c + 1;
    }
  }
  landed(kind, from, known, vm.cursor, 0, false);
  error(errcode::text_end);
  return false;
}
