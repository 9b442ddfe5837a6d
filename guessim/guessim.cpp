// guessim: plays many games of the four-digit code-breaking game against
// itself and reports every game's tries, a histogram, their average and spread.
#include "guessim.h"

#include "clock.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int defaultgames = 100;
// Tries never exceed the number of codes: every wrong guess leaves the
// survivors, which always hold the secret, one code shorter.
constexpr int maxtries = ncodes;
// Histogram rows that the report prints; longer games still count in the sums.
constexpr int shownrows = 9;

using Text = char[5];
// Candidate indices, in candidate order.
using Indices = std::array<std::uint16_t, ncodes>;
// n x ln n for every partition count n, 0.0 where n is 0 or 1.
using NLogN = std::array<double, ncodes + 1>;
using Histogram = std::array<int, maxtries + 1>;

// What every game reads: built once before the first game.
struct Tables {
  Cands cand;
  Pairs pairs;
  NLogN nlogn;
};

// A game's survivors and an entropy choice's ties, both as candidate indices.
struct Lists {
  Indices surv;
  int nsurv;
  Indices ties;
};

struct Result {
  int code;
  int tries;
};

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

// Fills t with n x ln n, each from the math library's log, so that a cost
// summed from the table equals one summed from log term by term.
void fillnlogn(NLogN &t) {
  for (int k = 0; k <= ncodes; k++) {
    double n = k;
    t[k] = n > 1.0 ? n * std::log(n) : 0.0;
  }
}

// Prints the current time as a time line of the report.
void showtime() {
  std::time_t now = clocknow();
  std::printf("\nCurrent time is %s\n", std::ctime(&now));
}

// Reads the options: "-noentropy" selects random mode, "-num" n sets the
// game count by atoi; a "-num" with nothing after it changes nothing.
void readargs(int argc, char **argv, int &randommode, int &ngames) {
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "-noentropy") == 0) randommode = 1;
    if (std::strcmp(argv[i], "-num") == 0 && i + 1 < argc)
      ngames = std::atoi(argv[++i]);
  }
}

// Keeps, in order and in place, the survivors whose score class against
// the guess is cls.
void filter(Lists &l, const Pairs &pairs, int guess, int cls) {
  const auto &row = pairs[guess];
  int kept = 0;
  for (int i = 0; i < l.nsurv; i++)
    if (row[l.surv[i]] == cls) l.surv[kept++] = l.surv[i];
  l.nsurv = kept;
}

// Random mode: the only survivor without a draw, else one drawn at random.
int chooserandom(const Lists &l) {
  if (l.nsurv == 1) return l.surv[0];
  return l.surv[std::rand() % l.nsurv];
}

// Cost of survivor s as the guess: n x ln n summed over its score classes
// in class order, n the number of survivors in the class. The counts are
// kept in four banks, so that consecutive survivors do not wait on each
// other's count, and added up before the sum.
double cost(const Lists &l, const Tables &t, int s) {
  const auto &row = t.pairs[s];
  std::array<std::array<int, nclasses>, 4> bank{};
  int i = 0;
  for (; i + 4 <= l.nsurv; i += 4) {
    bank[0][row[l.surv[i]]]++;
    bank[1][row[l.surv[i + 1]]]++;
    bank[2][row[l.surv[i + 2]]]++;
    bank[3][row[l.surv[i + 3]]]++;
  }
  for (; i < l.nsurv; i++) bank[0][row[l.surv[i]]]++;
  double sum = 0.0;
  for (int k = 0; k < nclasses; k++)
    sum += t.nlogn[bank[0][k] + bank[1][k] + bank[2][k] + bank[3][k]];
  return sum;
}

// Entropy mode: one draw among the survivors of least cost (exactly equal
// costs tie), even when only one has it.
int chooseentropy(Lists &l, const Tables &t) {
  double least = std::pow(10.0, 9.0);
  int nties = 0;
  for (int i = 0; i < l.nsurv; i++) {
    double c = cost(l, t, l.surv[i]);
    if (c > least) continue;
    if (c < least) {
      nties = 0;
      least = c;
    }
    l.ties[nties++] = l.surv[i];
  }
  return l.ties[std::rand() % nties];
}

// Plays one game from a fresh secret until a guess scores 40.
Result playgame(int randommode, const Tables &t, Lists &l) {
  int secret = std::rand() % ncodes;
  for (int i = 0; i < ncodes; i++) l.surv[i] = static_cast<std::uint16_t>(i);
  l.nsurv = ncodes;
  int tries = 1;
  int guess = std::rand() % ncodes;
  for (;;) {
    int cls = t.pairs[guess][secret];
    if (cls == classof[topscore]) return {t.cand[guess], tries};
    filter(l, t.pairs, guess, cls);
    guess = randommode ? chooserandom(l) : chooseentropy(l, t);
    tries++;
  }
}

// Prints the histogram rows 1 to 9, the average and the sample standard
// deviation of the tries; games of every length count in both.
void report(const Histogram &hist, int ngames) {
  double second = 0.0, first = 0.0;
  int total = 0;
  for (int t = 1; t <= maxtries; t++) {
    second += hist[t] * std::pow(t, 2.0);
    first += hist[t] * t;
    if (t <= shownrows) std::printf("%d %d\n", t, hist[t]);
    total += t * hist[t];
  }
  double n = ngames;
  double variance = (n * second - std::pow(first, 2.0)) / (n * (n - 1.0));
  std::printf("\nAverage number of tries : ");
  std::printf("%1.3f.\n", total / n);
  std::printf("Standard deviation : %1.3f.\n", std::pow(variance, 0.5));
}

// Between two codes, whose digits are all distinct, the first-match rule
// comes down to: digits in place are the equal positions, and digits present
// elsewhere are the shared digits less those. A code is packed as its digits
// one per 4 bits (place) and as the set of its digits (digits), so that both
// counts are a few bit operations.
struct Packed {
  unsigned place, digits;
};

Packed pack(const Text &t) {
  Packed p{0, 0};
  for (int k = 0; k < 4; k++) {
    unsigned d = static_cast<unsigned>(t[k] - '0');
    p.place |= d << (4 * k);
    p.digits |= 1u << d;
  }
  return p;
}

// Number of set bits of a 16-bit value.
unsigned bits16(unsigned v) {
  v = v - ((v >> 1) & 0x5555);
  v = (v & 0x3333) + ((v >> 2) & 0x3333);
  v = (v + (v >> 4)) & 0x0F0F;
  return (v + (v >> 8)) & 0x1F;
}

// Score between two packed codes: 10 x in place + (shared - in place).
unsigned packedscore(Packed a, Packed b) {
  unsigned x = a.place ^ b.place;
  x |= x >> 1;
  x |= x >> 2;
  unsigned exact = 4 - bits16(x & 0x1111);
  return 9 * exact + bits16(a.digits & b.digits);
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

void buildpairs(Pairs &pairs, const Cands &cand) {
  std::array<Packed, ncodes> packed;
  for (int i = 0; i < ncodes; i++) {
    Text t;
    codetext(cand[i], t);
    packed[i] = pack(t);
  }
  for (int i = 0; i < ncodes; i++) {
    for (int j = 0; j < ncodes; j++) {
      unsigned s = packedscore(packed[i], packed[j]);
      pairs[i][j] = static_cast<std::uint8_t>(classof[s]);
    }
  }
}

int main(int argc, char **argv) {
  // The pair table (25 MB) is more than a stack holds: main's tables are
  // static, and filled afresh by every run.
  static Tables tables;
  Lists lists;
  Histogram hist{};
  int randommode = 0;
  int ngames = defaultgames;

  std::printf("\nguessim: the four-digit code-breaking game, played by itself");
  std::printf("\nusage: guessim -noentropy -num n\n");
  readargs(argc, argv, randommode, ngames);
  buildcands(tables.cand);
  buildpairs(tables.pairs, tables.cand);
  fillnlogn(tables.nlogn);
  std::srand(static_cast<unsigned>(clocknow()));
  showtime();
  for (int g = 0; g < ngames; g++) {
    Result r = playgame(randommode, tables, lists);
    std::printf("%04d %d ", r.code, r.tries);
    if (g % 10 == 9) std::printf("\n");
    hist[r.tries]++;
  }
  showtime();
  report(hist, ngames);
  return 0;
}
