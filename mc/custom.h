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


// The number of command words that `set_words` handed the program.
int word_count();

// Set by a harness that counts every statement (the fuzzers' budget):
// the statement hook then runs at every statement.
extern bool hook_always;
