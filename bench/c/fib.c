/* Recursive Fibonacci of 24. */
#include <stdio.h>

static int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

int main(int argc, char **argv) {
  (void)argv;
  printf("%d\n", fib(23 + argc));
  return 0;
}
