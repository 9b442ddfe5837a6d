/* Many calls of small functions with two arguments: three calls a step.
   noinline keeps the calls calls. */
#include <stdio.h>

__attribute__((noinline)) static int add(int a, int b) { return a + b; }
__attribute__((noinline)) static int mix(int a, int b) { return (a * 3 + b) % 997; }
__attribute__((noinline)) static int pick(int a, int b) { return a < b ? b : a; }

static int calls(int rounds) {
  int s = 0;
  for (int r = 0; r < rounds; r++)
    for (int i = 0; i < 1000; i++) s = mix(s, add(pick(i % 100, 37), r));
  return s;
}

int main(int argc, char **argv) {
  (void)argv;
  printf("%d\n", calls(499 + argc));
  return 0;
}
