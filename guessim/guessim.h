// guessim: plays many games of the four-digit code-breaking game against
// itself and reports every game's tries, a histogram, their average and spread.
#pragma once

// The whole program on the command line argv: prints its report (or its help
// or version) on standard output and returns the exit status, 0.
int guessim(int argc, char **argv);
