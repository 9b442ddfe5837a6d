// guessim played step by step, each score formatted afresh and each cost
// summed from log: the reference the program's report must equal byte for byte.
#pragma once

namespace literal {

int nodup(int n);
int score(int a, int b);

// Runs the whole program on the command line argv, printing its report to
// standard output and reading the time from clocknow(); returns 0.
int run(int argc, char **argv);

} // namespace literal
