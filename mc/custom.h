// What a build adds around the engine: loading and finding the IPL file,
// the command words, the user machine calls and the hooks the engine calls
// at fixed points (`ipl`, `default_ipl`, `open_program`, `set_words`,
// `stbegin`, `prbegin` and `prdone` are declared in the engine's host.h).
#pragma once

#include "host.h"
#include "profile.h"

// A user machine call: k arguments before the service number, u = the
// service number - 1000. Errors go through `mcerror`.
void usermc(int k, int u);


// The name of the program of run mode as its errors name its place
// (FILE, <stdin> or <command line>); nullptr outside run mode.
const char* run_program();

// MC(on, 1015): services 1, 13 and 14 write to standard error while on
// is not 0, else to standard output; gives the setting before.
word error_stream(word on);

// MC(1018): the address value of the name of the innermost call that the
// last error unwound in the text that was running, 0 when none.
word error_call();

// MC(res, text, len, form, 1056), in showerr: after a run of the len
// bytes from address text, with its error code and stop offset in the
// two ints of res, puts back the closing quotes that the run turned into
// zero bytes and, when the run failed, shows where and why: the shell's
// form (form 0) or run mode's on standard error (form 1). Gives the
// error code; bad arguments are error 24, nothing written.
word show_error(const word* a);

// True when max characters and a zero byte fit from address value at on:
// the check of every call that writes a string into the program.
bool target_ok(word at, word max);

// Copies the string w into the bytes from address value at on: at most
// max characters, then a zero byte. Gives w's whole length; a target
// outside the buffer is error 24.
word copy_out(const char* w, word at, word max);

// The number of command words that `set_words` handed the program.
int word_count();

// Set by a harness that counts every statement (the fuzzers' budget):
// the statement hook then runs at every statement.
extern bool hook_always;
