/* The sieve of Eratosthenes over 8190 flags, a hundred times; prints
   the primes found by all the passes together. */
#include <stdio.h>

static int sieve(int passes) {
  static char flags[8191];
  int total = 0;
  for (int pass = 0; pass < passes; pass++) {
    int count = 0;
    for (int i = 0; i <= 8190; i++) flags[i] = 1;
    for (int i = 0; i <= 8190; i++) {
      if (flags[i]) {
        int prime = i + i + 3;
        for (int k = i + prime; k <= 8190; k += prime) flags[k] = 0;
        count++;
      }
    }
    total += count;
  }
  return total;
}

int main(int argc, char **argv) {
  (void)argv;
  /* The pass count depends on argc so that the compiler cannot fold the run. */
  printf("%d\n", sieve(99 + argc));
  return 0;
}
