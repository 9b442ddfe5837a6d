// guessim's guesser: the tables its games read, the partition costs of the
// entropy choice, and the relabelling that carries the lists worked out
// after 0123 over to any first and second guess.
#pragma once

#include "codes.h"

#include <array>
#include <cstdint>

// Candidate indices. A draw from a list takes the entry at the drawn index
// of the list in candidate order (ascending), whatever order it is kept in.
using Index = std::uint16_t;
using Indices = std::array<Index, ncodes>;

// A code split into its first two and last two digits, each pair as a
// number 0..99, the keys of a Scorer.
struct Halves {
  std::uint8_t hi, lo;
};

// Scores against one code g: the score of code w against g is
// hi[w's first two digits] + lo[w's last two digits], each digit of w
// adding 10 in g's place, 1 elsewhere in g, 0 when g lacks it.
struct Scorer {
  std::array<std::uint8_t, 100> hi, lo;
};

// A relabelling of the ten digits that takes a game's first guess g to 0123
// and its second guess h to a representative (below): digit k of 0123
// stands for digit k of g, the next digits from 4 on for h's digits that g
// lacks in the order they stand in h, and the rest for the other digits in
// ascending order. Scores are the same before and after relabelling both
// codes, so a game after g and h is one after 0123 and the representative,
// relabelled.
struct Relabel {
  std::array<std::uint8_t, 10> from;  // the real digit that d stands for
  std::array<std::uint8_t, 10> to;    // the digit that real digit d becomes
};

// Representatives: the codes whose digits above 3 stand in the order 4, 5,
// 6, 7, as in 0123, 4567 and 0415 (not 5401). Relabelling 4..9 among
// themselves keeps 0123 and every score against it, so each code after 0123
// costs what its representative costs. By how many places hold digits 0..3,
// none to four: 1 + 4 x 4 + 6 x 12 + 4 x 24 + 24 representatives.
constexpr int nreps = 209;
// The most survivors that one score leaves after 0123 (score 1).
constexpr int maxgroup = 1440;

// A group of lists, one per score class: class k's list is
// at[start[k]] .. at[start[k + 1] - 1].
struct ByClass {
  Indices at;
  std::array<int, nclasses + 1> start;
};

// n x ln n for every partition count n, 0.0 where n is 0 or 1.
using NLogN = std::array<double, ncodes + 1>;

// What every game reads: built once before the first game.
struct Tables {
  Cands cand;
  std::array<std::array<std::uint8_t, 4>, ncodes> digit;
  std::array<Halves, ncodes> halves;
  // Candidate index of each code by its value; other values hold 0.
  std::array<Index, 10000> index;
  // The number of each representative, 0..nreps - 1; -1 for other codes.
  std::array<std::int16_t, ncodes> slot;
  NLogN nlogn;
  // After first guess 0123 (candidate 0): the survivors of each score, and
  // the tie list of the second guess for each score.
  ByClass survivors, ties;
};

// Builds every table, the lists after first guess 0123 included.
void buildtables(Tables &t);

// The tie lists of the third guess after first guess 0123 and a
// representative as the second guess, one per score of the second guess,
// each worked out when a game first needs it.
struct Thirds {
  // Per representative: the survivors after 0123 and it, grouped by the class
  // of the second score (class k from start[k]; start[0] is -1 until the
  // survivors are grouped), and the place of each group's tie list once it
  // is worked out: its entries replace the group's first ones.
  std::array<std::array<std::int16_t, nclasses + 1>, nreps> start;
  std::array<std::array<std::int16_t, nclasses>, nreps> nties;  // -1: not yet
  std::array<std::array<Index, maxgroup>, nreps> at;
};

// Empties every list of th.
void clearthirds(Thirds &th);

// The scorer against candidate g.
Scorer scorer(const Tables &t, int g);

inline int scoreof(const Scorer &s, Halves w) {
  return s.hi[w.hi] + s.lo[w.lo];
}

// The score class between candidates a and b.
int classbetween(const Tables &t, int a, int b);

// Entropy choice among the survivors surv[0..n) (candidate indices): writes
// to ties, in survivor order, every survivor whose partition cost is the
// least, costs compared exactly; returns their number (1 or more when n is).
int leastcost(const Tables &t, const Index *surv, int n, Index *ties);

// The relabelling of first guess g and second guess h (candidates); for the
// first guess alone h is g.
Relabel relabelling(const Tables &t, int g, int h);

// The real candidate that candidate x after 0123 stands for under r.
int relabel(const Tables &t, const Relabel &r, int x);

// The candidate after 0123 that real candidate x becomes under r.
int unlabel(const Tables &t, const Relabel &r, int x);

// The tie list of the second guess after first guess g scored in class c:
// the list after 0123 relabelled by r (a relabelling of g), in no
// particular order. Returns its number of entries.
int secondties(const Tables &t, const Relabel &r, int c, Index *ties);

// The tie list of the third guess after first guess g in class c1 and
// second guess h in class c2, h a survivor of g: the list after 0123 and the
// representative that r (the relabelling of g and h) makes of h, taken from
// th or worked out into it, relabelled, in no particular order. Returns its
// number of entries.
int thirdties(const Tables &t, Thirds &th, const Relabel &r, int c1, int h,
              int c2, Index *ties);
