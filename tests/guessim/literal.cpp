// guessim played step by step: the code texts formatted with "%04d" for every
// score, every partition cost summed from log, every list a plain array.
#include "literal.h"

#include "clock.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace literal {

namespace {

void showtime() {
  std::time_t t = clocknow();
  std::printf("\nCurrent time is %s\n", std::ctime(&t));
}

} // namespace

// The leading zeros count as digits: 83 becomes "0083" and is refused for its repeated 0, while
// 123 becomes "0123" and passes.
int nodup(int n) {
  char t[5];
  std::snprintf(t, 5, "%04d", n);
  for (int i = 0; i <= 2; i++)
    for (int j = i + 1; j <= 3; j++)
      if (t[i] == t[j]) return 0;
  return 1;
}

// Gives ten times the exact matches plus the misplaced ones: 1234 against 1243 has 1 and 2 in
// place, 3 and 4 elsewhere, so 22. The inner loop stops at the first equal digit, which counts
// each digit correctly only when the codes have no repeats.
int score(int a, int b) {
  int exact = 0, misplaced = 0;
  char ta[5], tb[5];
  std::snprintf(ta, 5, "%04d", a);
  std::snprintf(tb, 5, "%04d", b);
  for (int i = 0; i <= 3; i++) {
    for (int j = 0; j <= 3; j++) {
      if (ta[i] == tb[j]) {
        if (i == j) exact++;
        else misplaced++;
        break;
      }
    }
  }
  return 10 * exact + misplaced;
}

int run(int argc, char **argv) {
  int randommode, games;
  // Indexed by score. Only the 14 scores that two codes without repeats can produce are filled in
  // below; 31 is absent because three exact matches force the fourth.
  int classof[41];
  int cand[5040];
  // Rows for every number of tries a game can take; the report shows 1 to 9.
  int hist[5041];
  int total;
  double first, second;
  int surv[5040], last;
  int part[5040][14];
  double cost[5040];
  double smallest;
  int ties[5040], nties;

  // The banner is the program's own wording.
  std::printf("\nguessim: the four-digit code-breaking game, played by itself");
  std::printf("\nusage: guessim -noentropy -num n\n");

  randommode = 0;
  games = 100;
  second = 0.0;
  first = 0.0;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "-noentropy") == 0) randommode = 1;
    if (std::strcmp(argv[i], "-num") == 0 && i + 1 < argc) {
      i++;
      games = std::atoi(argv[i]);
    }
  }

  classof[40] = 0;
  classof[30] = 1;
  classof[20] = 2;
  classof[21] = 3;
  classof[22] = 4;
  classof[10] = 5;
  classof[11] = 6;
  classof[12] = 7;
  classof[13] = 8;
  classof[0] = 9;
  classof[1] = 10;
  classof[2] = 11;
  classof[3] = 12;
  classof[4] = 13;
  total = 0;
  for (int t = 1; t <= 5040; t++) hist[t] = 0;

  int n = 0;
  // Exactly 10 * 9 * 8 * 7 = 5040 values pass, which fills cand in ascending order.
  for (int v = 83; v <= 9876; v++)
    if (nodup(v) == 1) cand[n++] = v;

  std::srand(static_cast<unsigned>(clocknow()));
  showtime();

  for (int g = 0; g < games; g++) {
    // The secret is drawn before the first guess; swapping the two draws would change every game
    // for a given seed.
    int secret = cand[std::rand() % 5040];
    for (int i = 0; i < 5040; i++) surv[i] = cand[i];
    last = 5039;
    int tries = 1;
    int guess = cand[std::rand() % 5040];
    for (;;) {
      int observed = score(guess, secret);
      if (observed == 40) {
        std::printf("%04d %d ", guess, tries);
        if (g % 10 == 9) std::printf("\n");
        hist[tries]++;
        break;
      }
      int kept = 0;
      // Filters in place, as kept never passes i. The secret always survives, and a wrong guess
      // always drops out because it scores 40 against itself, so the list shrinks with every try.
      for (int i = 0; i <= last; i++)
        if (score(guess, surv[i]) == observed) surv[kept++] = surv[i];
      last = kept - 1;

      if (randommode == 1) {
        // A single survivor is taken without calling rand, so the random sequence does not advance
        // here, unlike in the other branch.
        if (last == 0) guess = surv[0];
        else guess = surv[std::rand() % (last + 1)];
      } else {
        // Above any possible cost (5040 * log 5040 is about 43000), so the first survivor always
        // enters ties and nties is never 0 below.
        smallest = std::pow(10.0, 9.0);
        nties = 0;
        for (int s = 0; s <= last; s++) {
          for (int k = 0; k < 14; k++) part[s][k] = 0;
          for (int w = 0; w <= last; w++)
            part[s][classof[score(surv[w], surv[s])]]++;
          cost[s] = 0.0;
          for (int k = 0; k < 14; k++) {
            double c = part[s][k];
            // Empty classes must be skipped, since log(0) is infinite; a class of one adds
            // nothing. Sizes 2, 1, 1 cost 2 * log 2, about 1.386.
            if (c > 1.0) cost[s] += c * std::log(c);
          }
          // Ties are exact comparisons of doubles, so adding the terms in another order could
          // round differently and change the list.
          if (cost[s] <= smallest) {
            if (cost[s] < smallest) {
              nties = 0;
              smallest = cost[s];
            }
            ties[nties++] = surv[s];
          }
        }
        guess = ties[std::rand() % nties];
      }
      tries++;
    }
  }

  showtime();
  for (int t = 1; t <= 5040; t++) {
    second += static_cast<double>(hist[t]) * std::pow(t, 2.0);
    first += hist[t] * t;
    if (t <= 9) std::printf("%d %d\n", t, hist[t]);
    total += t * hist[t];
  }
  // Sample variance from the sums: games of 5 and 7 tries give first 12, second 74 and (2 * 74 -
  // 144) / (2 * 1) = 2.
  double variance = (games * second - std::pow(first, 2.0)) /
                    (static_cast<double>(games) * static_cast<double>(games - 1));
  double deviation = std::pow(variance, 0.5);
  std::printf("\nAverage number of tries : ");
  std::printf("%1.3f.\n", static_cast<double>(total) / static_cast<double>(games));
  std::printf("Standard deviation : %1.3f.\n", deviation);
  return 0;
}

} // namespace literal
