/* Nested counting loops with arithmetic on an array of 100 ints. */
#include <stdio.h>

static int loops(int rounds) {
  static int a[100];
  for (int r = 0; r < rounds; r++)
    for (int i = 0; i < 100; i++)
      for (int j = 0; j < 100; j++) a[j] = (a[j] + i * j + r) % 1009;
  int sum = 0;
  for (int j = 0; j < 100; j++) sum = (sum * 3 + a[j]) % 10007;
  return sum;
}

int main(int argc, char **argv) {
  (void)argv;
  printf("%d\n", loops(299 + argc));
  return 0;
}
