// Running a program text, linking it, and calling functions and machine
// calls.
#pragma once

#include "state.h"

// Runs the loaded text, positions 0 to `progend`, as the interpreter runs
// its IPL file: storage begins after the text, `link` records the text's
// globals and functions, a scope opens and the text's first statement
// executes, with everything it calls.
void run_top();

// The link of `run_top` alone: records the loaded text's globals and
// functions and runs nothing.
void link_top();

// The start of a nested run, up to its statement: the text first..last
// becomes the running text and is linked in scopes of its own, its
// errors belonging to the nested run (`applvl` one higher). Runs nothing
// and gives nothing back: `run_nested` and the check go on from here.
void link_nested(pos first, pos last);

// A nested run (service 11): links the text first..last in scopes of its
// own above the current one, executes one statement from `entry` with
// the caller's value stack entries out of its reach, and gives the
// caller's context back whole, `err` cleared. Returns the run's error
// code (0 none) and sets `offset` to where it stopped, counted from
// `first`: `errat` after an error, else `cursor`.
word run_nested(pos first, pos last, pos entry, word& offset);

// Links the text from `cursor` to `progend`: opens a scope, declares the
// globals, records the functions, opens a scope per "endlibrary".
void link();

// Calls the function whose parameter declarations begin at position
// `where`, or, with `nopos`, the machine call; the argument list begins
// at `cursor`. Leaves exactly one entry, the result.
void enter(pos where);

// The rest of `enter` once the function's name was scanned at `name`:
// `enter_args` after argument `count` (counted from 1) of the list whose
// first argument is stack entry `base` was evaluated, the list's "(" at
// `cursor` passed; `enter_call` with its `count` arguments evaluated and
// `cursor` past the list: binds them, runs the body, leaves the result.
void enter_args(pos name, pos where, int base, int count);
void enter_call(pos name, pos where, int base, int count);

// Binds the next parameter, of type 'C' or 'I', to the argument in stack
// entry `arg`, which stays on the stack; with -1 (the call supplied no
// such argument) the parameter is bound to 0.
void setarg(int type, int arg);
