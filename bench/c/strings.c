/* A string workload over 1000 letters: counts of each letter, the place of
   the n-th "b", and a byte-by-byte search for a 6-letter piece of the text. */
#include <stdio.h>

static char s[1000];

static int count(char c) {
  int n = 0;
  for (int i = 0; i < 1000; i++) n += s[i] == c;
  return n;
}

/* Offset of the n-th c (n >= 1), or 999 when there are fewer. */
static int nth(char c, int n) {
  int p = -1;
  for (int i = 0; i < 1000 && n > 0; i++) {
    if (s[i] == c) n--;
    p++;
  }
  return p;
}

static int strings(int rounds) {
  int x = 1;
  for (int i = 0; i < 1000; i++) {
    x = (x * 13 + 7) % 2039;
    s[i] = (char)('a' + x % 4);
  }
  int sum = 0;
  for (int r = 0; r < rounds; r++) {
    for (int c = 'a'; c <= 'd'; c++) sum = (sum + count((char)c) * (c - 'a' + 1)) % 10007;
    sum = (sum + nth('b', r % 50 + 1)) % 10007;
    int p = r * 7 % 994, hits = 0;
    for (int i = 0; i <= 994; i++) {
      int m = 0;
      while (m < 6 && s[i + m] == s[p + m]) m++;
      if (m == 6) hits++;
    }
    sum = (sum + hits * 100) % 10007;
  }
  return sum;
}

int main(int argc, char **argv) {
  (void)argv;
  printf("%d\n", strings(999 + argc));
  return 0;
}
