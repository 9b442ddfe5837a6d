// The source scanner: recognises blanks, comments, literals, names and
// constants at `cursor` and moves past them. Names and constants are not
// copied: `fname` and `lname` mark their first and last bytes.
#pragma once

#include "state.h"

// Skips spaces, tabs and carriage returns; returns the new `cursor`.
pos blanks();

// Skips blanks, line ends and "/*" comments (to the end of their line).
// Returns `cursor`, or `progend` once the scan has passed the text's end.
pos rem();

// Skips blanks, then matches the zero-terminated literal `s` at `cursor`.
// A literal ending in a keyword character does not match when a keyword
// character follows it. On a match moves past it and returns 1, else 0.
int lit(const char* s);

// Nonzero when c ends no keyword: a letter or digit, and in the Linux
// build also "_".
int is_keyword_char(int c);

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
