// guessim: plays many games of the four-digit code-breaking game against
// itself and reports every game's tries, a histogram, their average and spread.
#include "guessim.h"

#include "clock.h"
#include "guesser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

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
