// What the files of the decoded form share among themselves: the pools'
// resets, called when the store forgets everything, and the checking
// build's probe of the state.
#pragma once

#include "../state.h"

// Empty the pools of decoded expressions, parameter lists and statements.
void expressions_forget();
void params_forget();
void statements_forget();
// Forgets that expressions with calls are running (a new run).
void calls_reset();

// In the checking build: keeps the state and the tables, and gives them
// back, around a probe of what a decoded piece will find.
void save_state();
void restore_state();

// Decoded expressions as decoded statements use them.
// Evaluates expression `node` and takes its value as `toptoi` would,
// its names found as the text finds them (the frames' caches left as the
// text's lookups leave them), and `cursor`, `fname`, `lname` where the
// text leaves them; false, with only the caches changed as lookups change
// them, when a name is not what it was decoded for.
bool expression_value(int node, word& v);
// True when it calls a function: it runs only through `decoded_asgn` or
// `expression_with_calls`.
bool expression_calls(int node);
// Evaluates expression `node`, one that calls functions, with `cursor` at
// its start, exactly as `asgn` there would: one entry left on the value
// stack, `cursor`, `fname` and `lname` where the text leaves them,
// `leave` and `brake` as a callee left them, and after a call that
// recorded an error, started a new generation or left the frames
// otherwise, the rest of it run from the text. The records of the
// statements must not be read after it before the generation is
// compared. False, with nothing changed, when `asgn` would not run this
// node now (it is not the usable piece at `cursor`, its names are not
// found, an error is recorded, or this is the checking build).
bool expression_with_calls(int node);
// True when it stores anything; where it ends.
bool expression_stores(int node);
pos expression_end(int node);
