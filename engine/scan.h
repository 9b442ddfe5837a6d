// The source scanner: recognises blanks, comments, literals, names and
// constants at `cursor` and moves past them. Names and constants are not
// copied: `fname` and `lname` mark their first and last bytes.
#pragma once

#include <array>
#include <cstdint>

#include "state.h"

// The scanner's character classes, one bit each. Bytes 128 to 255 belong
// to none of them.
inline constexpr uint8_t cc_blank = 1;      // space, tab, carriage return
inline constexpr uint8_t cc_line_end = 2;   // line feed, carriage return
inline constexpr uint8_t cc_letter = 4;     // "A" to "Z", "a" to "z"
inline constexpr uint8_t cc_digit = 8;      // "0" to "9"
inline constexpr uint8_t cc_under = 16;     // "_"
inline constexpr uint8_t cc_name_start = cc_letter | cc_under;
inline constexpr uint8_t cc_name = cc_letter | cc_digit | cc_under;
// Keyword characters: letters and digits, and "_" where the build says so.
inline constexpr uint8_t cc_keyword = cc_letter | cc_digit | (prof.underscore_keyword ? cc_under : 0);

// The classes of every byte value.
inline constexpr std::array<uint8_t, 256> char_class = [] {
  std::array<uint8_t, 256> t{};
  t[' '] = t['\t'] = cc_blank;
  t['\r'] = cc_blank | cc_line_end;
  t['\n'] = cc_line_end;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = cc_letter;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = cc_letter;
  for (int c = '0'; c <= '9'; ++c) t[c] = cc_digit;
  t['_'] = cc_under;
  return t;
}();

// True when c is a byte value (0 to 255) in one of the classes of `mask`.
inline bool in_class(int c, uint8_t mask) {
  return static_cast<unsigned>(c) < char_class.size() && (char_class[static_cast<unsigned>(c)] & mask) != 0;
}

// Skips spaces, tabs and carriage returns; returns the byte at the new
// `cursor`, the one the callers look at next.
inline int next() {
  // A local position: no store to `cursor` for every byte.
  pos p = vm.cursor;
  int c;
  while (in_class(c = peek(p), cc_blank)) ++p;
  vm.cursor = p;
  return c;
}

// Skips spaces, tabs and carriage returns; returns the new `cursor`.
inline pos blanks() {
  next();
  return vm.cursor;
}

// The bytes of the text from position p to `progend` that lie in the
// buffer, for a scan that looks for bytes other than 0 (every position
// outside the buffer reads as 0): sets `from` to the first of them and
// `n` to their count; nullptr when there are none.
inline const uint8_t* text_bytes(pos p, pos& from, int64_t& n) {
  from = p > 0 ? p : 0;
  const pos last = vm.progend < prof.buffer_size ? vm.progend : prof.buffer_size - 1;
  n = int64_t{last} - from + 1;
  return n > 0 ? bytes(from, n) : nullptr;
}

// `rem` once it meets a line end or a "/", or passes the text's end.
pos rem_more();

// Skips blanks, line ends and "/*" comments (to the end of their line).
// Returns `cursor`, or `progend` once the scan has passed the text's end.
// Most calls find no line end and no comment: a blank test and no call.
inline pos rem() {
  int c = next();
  if (vm.cursor <= vm.progend && !in_class(c, cc_line_end) && c != '/') return vm.cursor;
  return rem_more();
}

// Nonzero when c ends no keyword: a letter or digit, and in the Linux
// build also "_".
inline int is_keyword_char(int c) { return in_class(c, cc_keyword); }

// `lit` in full (the blanks, every byte of the literal, the keyword
// boundary), for literals longer than one byte and for keyword characters.
int lit_word(const char* s);

// Skips blanks, then matches the zero-terminated literal `s` at `cursor`.
// A literal ending in a keyword character does not match when a keyword
// character follows it. On a match moves past it and returns 1, else 0.
// The first byte is tested here, after the blanks: a one-byte operator such
// as "(" or "=" needs nothing more, and a longer literal calls lit_word
// only when its first byte matches. For a literal argument the compiler
// makes the choice.
inline int lit(const char* s) {
  if (s[0] == 0) return lit_word(s);
  if (next() != static_cast<uint8_t>(s[0])) return 0;
  if (s[1] != 0 || is_keyword_char(static_cast<uint8_t>(s[0]))) return lit_word(s);
  ++vm.cursor;
  return 1;
}

// Skips blanks and reads a name; sets `fname` and `lname`. Returns 1 when
// a name was read, else 0.
int symname();

// Skips blanks and reads a constant: 1 number, 2 string literal (its
// closing quote becomes a zero byte), 3 character constant, 0 none.
// A quote without its closing quote records error 2.
int match_const();

// With `cursor` after an opening bracket, moves past the matching closing
// bracket and returns true. Without a match up to `progend`, records
// error 2, leaves `cursor` and returns false.
bool skip(int open, int close);
