/* Recursive Fibonacci of 30. */
#include <stdio.h>

static int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

int main(int argc, char **argv) {
  (void)argv;
  /* Run without arguments, argc is 1, so fib(30) prints 832040. */
  printf("%d\n", fib(29 + argc));
  return 0;
}
