// Expressions typed at a debugger stop, evaluated in the stopped frame as
// a statement there would evaluate them.
#pragma once

#include <cstdint>

#include "state.h"

// What an expression gave: its value and the size and class of the entry
// it left, or the error code that ended it and the column (from 0) of the
// typed text where it was recorded.
struct evaluated {
  word code;     // 0, the error code, or -1: no room for the typed text
  int column;
  word value;    // the entry's datum: a number, a char, an address value
  uint8_t size;  // 1 for a char, else the int width
  uint8_t cls;   // 0 plain, 1 array or address
};

// True while `evaluate` runs: Ctrl-C then ends the expression alone, with
// error 99, in run mode too, and the stop goes on.
extern bool evaluating;

// Longest expression `evaluate` takes.
inline constexpr int max_typed = 160;

// Evaluates the n bytes at s as one expression at the stop, from the text
// alone (the decoded form is neither read nor added to), with the
// debugger's stops off. What the expression assigns and what the functions
// it calls do stays; everything else of the interpreter's state is as it
// was before: the scan positions, the value stack, the flags, an error it
// recorded, the frames' lookup caches and the bytes of the buffer it was
// read from. Storage its calls declare ends below the typed text.
evaluated evaluate(const char* s, int n);
