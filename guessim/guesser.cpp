// guessim's guesser: its tables, partition costs, tie lists and
// relabellings.
#include "guesser.h"

#include <algorithm>
#include <cmath>

namespace {

// Candidate 0 is 0123, the first guess every game is relabelled to.
constexpr int base = 0;

// Fills t with n x ln n, each from the math library's log, so that a cost
// summed from the table equals one summed from log term by term.
void fillnlogn(NLogN &t) {
  for (int k = 0; k <= ncodes; k++) {
    double n = k;
    t[k] = n > 1.0 ? n * std::log(n) : 0.0;
  }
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

} // namespace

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
