// Linking a program text, and calling functions and machine calls.
#pragma once

#include "state.h"

// Links the text from `cursor` to `progend`: opens a scope, declares the
// globals, records the functions, opens a scope per "endlibrary".
void link();

// Calls the function whose parameter declarations begin at position
// `where`, or, with `nopos`, the machine call; the argument list begins
// at `cursor`. Leaves exactly one entry, the result.
void enter(pos where);

// Binds the next parameter, of type 'C' or 'I', to the argument in stack
// entry `arg`, which stays on the stack; with -1 (the call supplied no
// such argument) the parameter is bound to 0.
void setarg(int type, int arg);
