// The debugger of the program texts the shell runs: trace, breakpoints,
// single steps and variable values, at the start of each statement.
#pragma once

#include "state.h"

// Nonzero while a debugged nested run executes; the statement hook tests
// it and calls `debug_statement` only then.
extern word debugging;

// The statement at `cursor` is about to start in a debugged run: trace
// it, or stop before it and read debugger commands from the console.
void debug_statement();

// Called as a nested run begins and ends (the `prbegin` and `prdone`
// hooks): a run the shell armed with MC(first, 1020) is debugged from its
// first statement to its last, when trace, a breakpoint or a step is on.
void debug_begin();
void debug_end();

// Called as a function call returns while `returns_watched` is set:
// shows the value of the call that `finish` runs to its end, and stops the
// run at its next statement.
void debug_returned();

// Forgets every setting and any debugged run, as at the process start.
void debug_reset();

// The debugger's user machine calls, 1020 to 1028, the same in both
// builds: performs user call u (service number 1000 + u) with its k
// arguments and pushes its result, or calls `mcerror` when k is wrong;
// false when u is none of them.
bool debug_mc(int k, int u);
