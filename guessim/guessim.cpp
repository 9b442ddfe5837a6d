// guessim: plays many games of the four-digit code-breaking game against
// itself and reports every game's tries, a histogram, their average and spread.
#include "guessim.h"

#include "clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef GUESSIM_VERSION
#define GUESSIM_VERSION "unknown"
#endif

namespace {

constexpr int defaultgames = 100;
// Tries never exceed the number of codes: every wrong guess leaves the
// survivors, which always hold the secret, one code shorter.
constexpr int maxtries = ncodes;
// Histogram rows that the report prints; longer games still count in the sums.
constexpr int shownrows = 9;
// Candidate 0 is 0123, the first guess every game is relabelled to.
constexpr int base = 0;

using Text = char[5];
using Histogram = std::array<int, maxtries + 1>;

// A game's survivors as candidate indices, and an entropy choice's ties.
struct Lists {
  Indices surv;
  int nsurv;
  Indices ties;
};

struct Result {
  int code;
  int tries;
};

// What the command line asks for.
struct Options {
  int randommode = 0;
  int ngames = defaultgames;
  bool help = false, version = false;
};

constexpr const char *usage =
    "usage: guessim [-noentropy] [-num n]\n"
    "Plays n games (100 unless -num says otherwise) of the four-digit\n"
    "code-breaking game against itself and reports every game's final guess\n"
    "and tries, a histogram of the tries, their average and deviation.\n"
    "\n"
    "  -noentropy  draw every guess after the first at random among the codes\n"
    "              left, instead of among those that split them most evenly\n"
    "  -num n      play n games\n"
    "  -h, --help  print this help and exit\n"
    "  --version   print the version and exit\n";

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
// game count by atoi (a "-num" with nothing after it changes nothing);
// "-h", "--help" and "--version" ask for the help or the version instead.
Options readargs(int argc, char **argv) {
  Options o;
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    if (std::strcmp(a, "-noentropy") == 0) o.randommode = 1;
    if (std::strcmp(a, "-num") == 0 && i + 1 < argc)
      o.ngames = std::atoi(argv[++i]);
    if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0)
      o.help = true;
    if (std::strcmp(a, "--version") == 0) o.version = true;
  }
  return o;
}

// The candidate with the four digits d, which must be distinct.
int indexof(const Tables &t, const std::uint8_t *d) {
  return t.index[d[0] * 1000 + d[1] * 100 + d[2] * 10 + d[3]];
}

// Cost of the guess scored by sc among the survivors w[0..n): n x ln n
// summed over its score classes in class order, n the number of survivors
// in the class. The counts are kept by score in four banks, so that
// consecutive survivors do not wait on each other's count.
double cost(const Tables &t, const Scorer &sc, const Halves *w, int n) {
  std::array<std::array<int, topscore + 1>, 4> bank{};
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    bank[0][scoreof(sc, w[i])]++;
    bank[1][scoreof(sc, w[i + 1])]++;
    bank[2][scoreof(sc, w[i + 2])]++;
    bank[3][scoreof(sc, w[i + 3])]++;
  }
  for (; i < n; i++) bank[0][scoreof(sc, w[i])]++;
  double sum = 0.0;
  for (int s : classscore)
    sum += t.nlogn[bank[0][s] + bank[1][s] + bank[2][s] + bank[3][s]];
  return sum;
}

// The entropy choice's tie rule: writes to ties, in the order of surv[0..n),
// every entry whose cost (costof of its candidate index) is the least; costs
// are compared exactly. Returns their number.
template <class Cost>
int least(const Index *surv, int n, Index *ties, Cost costof) {
  double smallest = std::pow(10.0, 9.0);
  int nties = 0;
  for (int i = 0; i < n; i++) {
    double c = costof(surv[i]);
    if (c > smallest) continue;
    if (c < smallest) {
      nties = 0;
      smallest = c;
    }
    ties[nties++] = surv[i];
  }
  return nties;
}

// Appends to l, in candidate order, every candidate in class c against
// candidate g.
void keepclass(const Tables &t, int g, int c, ByClass &l, int &n) {
  Scorer sc = scorer(t, g);
  int s = classscore[c];
  for (int w = 0; w < ncodes; w++)
    if (scoreof(sc, t.halves[w]) == s) l.at[n++] = static_cast<Index>(w);
}

// The representative of code x after 0123: the code that the relabelling
// of 0123 and x makes of x.
int representative(const Tables &t, int x) {
  return unlabel(t, relabelling(t, base, x), x);
}

// The survivors after 0123 by score class and, for each class, the tie list
// of the second guess. A cost is summed once per representative and shared
// by the codes it stands for.
void buildbase(Tables &t) {
  int n = 0;
  for (int c = 0; c < nclasses; c++) {
    t.survivors.start[c] = n;
    keepclass(t, base, c, t.survivors, n);
  }
  t.survivors.start[nclasses] = n;

  std::array<double, ncodes> known;
  std::array<bool, ncodes> done{};
  std::array<Halves, ncodes> w;
  n = 0;
  for (int c = 0; c < nclasses; c++) {
    t.ties.start[c] = n;
    const Index *surv = &t.survivors.at[t.survivors.start[c]];
    int size = t.survivors.start[c + 1] - t.survivors.start[c];
    for (int i = 0; i < size; i++) w[i] = t.halves[surv[i]];
    n += least(surv, size, &t.ties.at[n], [&](int x) {
      int r = representative(t, x);
      if (!done[r]) {
        known[r] = cost(t, scorer(t, r), w.data(), size);
        done[r] = true;
      }
      return known[r];
    });
  }
  t.ties.start[nclasses] = n;
}

// Keeps, in order and in place, the survivors whose score against the guess
// is that of class c.
void filter(Lists &l, const Tables &t, int guess, int c) {
  Scorer sc = scorer(t, guess);
  int s = classscore[c];
  int kept = 0;
  for (int i = 0; i < l.nsurv; i++)
    if (scoreof(sc, t.halves[l.surv[i]]) == s) l.surv[kept++] = l.surv[i];
  l.nsurv = kept;
}

// The survivors after first guess g in class c and second guess g2 in class
// c2: those after 0123 in class c relabelled by r (a relabelling that takes g
// to 0123), kept when in class c2 against g2. They are in no particular
// order: entropy mode draws from its lists by drawn().
void secondsurv(Lists &l, const Tables &t, const Relabel &r, int c, int g2,
                int c2) {
  Scorer sc = scorer(t, g2);
  int s = classscore[c2];
  int n = 0;
  for (int i = t.survivors.start[c]; i < t.survivors.start[c + 1]; i++) {
    int w = relabel(t, r, t.survivors.at[i]);
    if (scoreof(sc, t.halves[w]) == s) l.surv[n++] = static_cast<Index>(w);
  }
  l.nsurv = n;
}

// One draw among the n candidates of list, which may be in any order: the
// entry the list holds at the drawn index once put in candidate order.
int drawn(Index *list, int n) {
  int k = std::rand() % n;
  std::nth_element(list, list + k, list + n);
  return list[k];
}

// Groups the survivors after 0123 in class c1 by their class against the
// representative x (slot s).
void group(const Tables &t, Thirds &th, int s, int x, int c1) {
  std::array<int, nclasses> count{};
  std::array<std::uint8_t, maxgroup> cls;
  int first = t.survivors.start[c1], n = t.survivors.start[c1 + 1] - first;
  for (int i = 0; i < n; i++) {
    cls[i] = static_cast<std::uint8_t>(
        classbetween(t, x, t.survivors.at[first + i]));
    count[cls[i]]++;
  }
  auto &start = th.start[s];
  start[0] = 0;
  for (int k = 0; k < nclasses; k++)
    start[k + 1] = static_cast<std::int16_t>(start[k] + count[k]);
  std::array<int, nclasses> next;
  for (int k = 0; k < nclasses; k++) next[k] = start[k];
  for (int i = 0; i < n; i++)
    th.at[s][next[cls[i]]++] = t.survivors.at[first + i];
}

// Works out the tie list of the third guess after 0123 and representative
// x (slot s) in class c2, in place of that group.
void settle(const Tables &t, Thirds &th, int s, int c2) {
  std::array<Index, maxgroup> surv;
  Index *g = &th.at[s][th.start[s][c2]];
  int n = th.start[s][c2 + 1] - th.start[s][c2];
  std::copy(g, g + n, surv.begin());
  th.nties[s][c2] = static_cast<std::int16_t>(leastcost(t, surv.data(), n, g));
}

// Random mode: the only survivor without a draw, else one drawn at random.
int chooserandom(const Lists &l) {
  if (l.nsurv == 1) return l.surv[0];
  return l.surv[std::rand() % l.nsurv];
}

// Entropy mode: one draw among the survivors of least cost (exactly equal
// costs tie), even when only one has it.
int chooseentropy(Lists &l, const Tables &t) {
  int nties = leastcost(t, l.surv.data(), l.nsurv, l.ties.data());
  return drawn(l.ties.data(), nties);
}

// Random mode from the first guess on, until a guess scores 40.
Result playrandom(const Tables &t, Lists &l, int secret, int guess) {
  for (int i = 0; i < ncodes; i++) l.surv[i] = static_cast<Index>(i);
  l.nsurv = ncodes;
  for (int tries = 1;; tries++) {
    int c = classbetween(t, guess, secret);
    if (c == 0) return {t.cand[guess], tries};
    filter(l, t, guess, c);
    guess = chooserandom(l);
  }
}

// Entropy mode from the first guess on. The second and third guesses are
// drawn from the tie lists after 0123 and a representative, relabelled; the
// survivors after two guesses come from those after 0123 the same way;
// every later guess is chosen among the survivors.
Result playentropy(const Tables &t, Thirds &th, Lists &l, int secret,
                   int first) {
  int c = classbetween(t, first, secret);
  if (c == 0) return {t.cand[first], 1};
  Relabel r = relabelling(t, first, first);
  int nties = secondties(t, r, c, l.ties.data());
  int second = drawn(l.ties.data(), nties);
  int c2 = classbetween(t, second, secret);
  if (c2 == 0) return {t.cand[second], 2};
  secondsurv(l, t, r, c, second, c2);
  r = relabelling(t, first, second);
  nties = thirdties(t, th, r, c, second, c2, l.ties.data());
  int guess = drawn(l.ties.data(), nties);
  for (int tries = 3;; tries++) {
    c = classbetween(t, guess, secret);
    if (c == 0) return {t.cand[guess], tries};
    filter(l, t, guess, c);
    guess = chooseentropy(l, t);
  }
}

// Plays one game: a fresh secret, a first guess drawn at random, then the
// mode's guesses until one scores 40.
Result playgame(int randommode, const Tables &t, Thirds &th, Lists &l) {
  int secret = std::rand() % ncodes;
  int first = std::rand() % ncodes;
  if (randommode) return playrandom(t, l, secret, first);
  return playentropy(t, th, l, secret, first);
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

void buildtables(Tables &t) {
  buildcands(t.cand);
  t.index.fill(0);
  for (int i = 0; i < ncodes; i++) {
    int v = t.cand[i];
    t.index[v] = static_cast<Index>(i);
    t.digit[i] = {static_cast<std::uint8_t>(v / 1000),
                  static_cast<std::uint8_t>(v / 100 % 10),
                  static_cast<std::uint8_t>(v / 10 % 10),
                  static_cast<std::uint8_t>(v % 10)};
    t.halves[i] = {static_cast<std::uint8_t>(v / 100),
                   static_cast<std::uint8_t>(v % 100)};
  }
  fillnlogn(t.nlogn);
  t.slot.fill(-1);
  std::int16_t n = 0;
  for (int x = 0; x < ncodes; x++)
    if (representative(t, x) == x) t.slot[x] = n++;
  buildbase(t);
}

void clearthirds(Thirds &th) {
  for (auto &s : th.start) s[0] = -1;
  for (auto &n : th.nties) n.fill(-1);
}

Scorer scorer(const Tables &t, int g) {
  // What each digit of a code adds at each of its places.
  std::array<std::array<std::uint8_t, 10>, 4> adds{};
  for (int k = 0; k < 4; k++)
    for (int j = 0; j < 4; j++) adds[k][t.digit[g][j]] = j == k ? 10 : 1;
  Scorer s;
  for (int a = 0; a < 10; a++) {
    for (int b = 0; b < 10; b++) {
      s.hi[a * 10 + b] = static_cast<std::uint8_t>(adds[0][a] + adds[1][b]);
      s.lo[a * 10 + b] = static_cast<std::uint8_t>(adds[2][a] + adds[3][b]);
    }
  }
  return s;
}

int classbetween(const Tables &t, int a, int b) {
  int s = 0;
  for (int k = 0; k < 4; k++) {
    std::uint8_t d = t.digit[a][k];
    for (int j = 0; j < 4; j++)
      if (t.digit[b][j] == d) s += j == k ? 10 : 1;
  }
  return classof[s];
}

int leastcost(const Tables &t, const Index *surv, int n, Index *ties) {
  std::array<Halves, ncodes> w;
  for (int i = 0; i < n; i++) w[i] = t.halves[surv[i]];
  return least(surv, n, ties,
               [&](int s) { return cost(t, scorer(t, s), w.data(), n); });
}

Relabel relabelling(const Tables &t, int g, int h) {
  Relabel r;
  std::array<bool, 10> used{};
  std::uint8_t next = 0;
  auto take = [&](std::uint8_t d) {
    if (used[d]) return;
    used[d] = true;
    r.from[next] = d;
    r.to[d] = next++;
  };
  for (std::uint8_t d : t.digit[g]) take(d);
  for (std::uint8_t d : t.digit[h]) take(d);
  for (std::uint8_t d = 0; d < 10; d++) take(d);
  return r;
}

int relabel(const Tables &t, const Relabel &r, int x) {
  const auto &d = t.digit[x];
  std::uint8_t e[4] = {r.from[d[0]], r.from[d[1]], r.from[d[2]], r.from[d[3]]};
  return indexof(t, e);
}

int unlabel(const Tables &t, const Relabel &r, int x) {
  const auto &d = t.digit[x];
  std::uint8_t e[4] = {r.to[d[0]], r.to[d[1]], r.to[d[2]], r.to[d[3]]};
  return indexof(t, e);
}

int secondties(const Tables &t, const Relabel &r, int c, Index *ties) {
  int n = 0;
  for (int i = t.ties.start[c]; i < t.ties.start[c + 1]; i++)
    ties[n++] = static_cast<Index>(relabel(t, r, t.ties.at[i]));
  return n;
}

int thirdties(const Tables &t, Thirds &th, const Relabel &r, int c1, int h,
              int c2, Index *ties) {
  int x = unlabel(t, r, h);
  int s = t.slot[x];
  if (th.start[s][0] < 0) group(t, th, s, x, c1);
  if (th.nties[s][c2] < 0) settle(t, th, s, c2);
  const Index *at = &th.at[s][th.start[s][c2]];
  int n = th.nties[s][c2];
  for (int i = 0; i < n; i++)
    ties[i] = static_cast<Index>(relabel(t, r, at[i]));
  return n;
}

int guessim(int argc, char **argv) {
  Options o = readargs(argc, argv);
  if (o.help) {
    std::printf("%s", usage);
    return 0;
  }
  if (o.version) {
    std::printf("guessim (morvik) %s\n", GUESSIM_VERSION);
    return 0;
  }
  Tables tables;
  Thirds thirds;
  Lists lists;
  Histogram hist{};

  std::printf("\nguessim: the four-digit code-breaking game, played by itself");
  std::printf("\nusage: guessim -noentropy -num n\n");
  buildtables(tables);
  clearthirds(thirds);
  std::srand(static_cast<unsigned>(clocknow()));
  showtime();
  for (int g = 0; g < o.ngames; g++) {
    Result r = playgame(o.randommode, tables, thirds, lists);
    std::printf("%04d %d ", r.code, r.tries);
    if (g % 10 == 9) std::printf("\n");
    hist[r.tries]++;
  }
  showtime();
  report(hist, o.ngames);
  return 0;
}
