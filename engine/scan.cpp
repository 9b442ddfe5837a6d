// The source scanner: small recognisers over the program text at `cursor`.
#include "scan.h"

#include <cstring>

#include "utility.h"

namespace {
bool is_line_end(int c) { return in_class(c, cc_line_end); }
bool is_digit(int c) { return in_class(c, cc_digit); }
bool is_name_start(int c) { return in_class(c, cc_name_start); }
bool is_name_char(int c) { return in_class(c, cc_name); }
}  // namespace

pos rem_more() {
  for (;;) {
    blanks();
    if (cursor > progend) return progend;
    int c = peek(cursor);
    if (is_line_end(c)) {
      ++cursor;
      continue;
    }
    if (c == '/' && peek(cursor + 1) == '*') {
      while (cursor <= progend && peek(cursor++) != '\n') {
      }
      continue;
    }
    return cursor;
  }
}

int lit_word(const char* s) {
  blanks();
  int n = 0;
  for (; s[n] != 0; ++n)
    if (peek(cursor + n) != static_cast<uint8_t>(s[n])) return 0;
  if (n > 0 && is_keyword_char(static_cast<uint8_t>(s[n - 1])) && is_keyword_char(peek(cursor + n))) return 0;
  cursor += n;
  return 1;
}

int symname() {
  blanks();
  if (!is_name_start(peek(cursor))) return 0;
  pos p = cursor;
  while (is_name_char(peek(p))) ++p;
  fname = cursor;
  lname = p - 1;
  cursor = p;
  return 1;
}

int match_const() {
  blanks();
  int c = peek(cursor);
  if (is_digit(c)) {
    pos p = cursor;
    while (is_digit(peek(p))) ++p;
    fname = cursor;
    lname = p - 1;
    cursor = p;
    return 1;
  }
  if (c == '"') {
    pos p = cursor + 1;
    while (p <= progend && peek(p) != 0 && peek(p) != '"') ++p;
    if (p > progend) return error(2);
    fname = cursor + 1;
    poke(p, 0);
    lname = p - 1;
    cursor = p + 1;
    return 2;
  }
  if (c == '\'') {
    pos p = cursor + 1;
    while (p <= progend && peek(p) != '\'') ++p;
    if (p > progend) return error(2);
    fname = cursor + 1;
    lname = p - 1;
    cursor = p + 1;
    return 3;
  }
  return 0;
}

bool skip(int open, int close) {
  int level = 1;
  pos from;
  int64_t n;
  if (const uint8_t* b = text_bytes(cursor, from, n)) {
    // From one closing bracket to the next, the opening brackets between
    // them count first; the depth can reach 0 only at a closing one.
    const uint8_t* end = b + n;
    for (const uint8_t* p = b; p < end;) {
      auto c = static_cast<const uint8_t*>(std::memchr(p, close, static_cast<size_t>(end - p)));
      if (!c) break;
      for (const uint8_t* o = p; (o = static_cast<const uint8_t*>(std::memchr(o, open, static_cast<size_t>(c - o)))); ++o)
        ++level;
      if (--level == 0) {
        cursor = from + static_cast<pos>(c - b) + 1;
        return true;
      }
      p = c + 1;
    }
  }
  error(2);
  return false;
}
