// guessim's codes and scores, read from their four-character texts.
#include "codes.h"

#include <cstdio>

namespace {

using Text = char[5];

// Writes the code text of n: "%04d", cut to four characters.
void codetext(int n, Text &t) { std::snprintf(t, sizeof t, "%04d", n); }

// Score of text a against text b by the first-match rule.
int tally(const Text &a, const Text &b) {
  int exact = 0, misplaced = 0;
  for (int i = 0; i < 4; i++) {
    for (int j = 0; j < 4; j++) {
      if (a[i] != b[j]) continue;
      if (i == j) exact++;
      else misplaced++;
      break;
    }
  }
  return 10 * exact + misplaced;
}

} // namespace

int nodup(int n) {
  Text t;
  codetext(n, t);
  for (int i = 0; i < 3; i++)
    for (int j = i + 1; j < 4; j++)
      if (t[i] == t[j]) return 0;
  return 1;
}

int score(int a, int b) {
  Text ta, tb;
  codetext(a, ta);
  codetext(b, tb);
  return tally(ta, tb);
}

void buildcands(Cands &cand) {
  int n = 0;
  for (int v = 83; v <= 9876; v++)
    if (nodup(v)) cand[n++] = v;
}
