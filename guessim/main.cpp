// guessim's entry point: the program itself is guessim(), which the tests
// and the benchmark call as a function.
#include "guessim.h"

int main(int argc, char **argv) { return guessim(argc, argv); }
