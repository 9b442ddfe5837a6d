// Tests of guessim: code texts and scores, the candidate list and the class
// table, the relabelled lists of the second guess against those computed
// directly, the options, the help and version, the report's layout and
// statistics, and the report compared byte for byte with the literal game on
// a fixed clock.
#include "fixedclock.h"
#include "codes.h"
#include "guesser.h"
#include "guessim.h"
#include "literal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// Runs f with standard output sent to a temporary file; returns what it
// printed.
std::string capture(const std::function<int()> &f, int *status = nullptr) {
  std::fflush(stdout);
  int saved = dup(1);
  std::FILE *tmp = std::tmpfile();
  dup2(fileno(tmp), 1);
  int rc = f();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::string out;
  std::rewind(tmp);
  for (int c; (c = std::fgetc(tmp)) != EOF;) out += static_cast<char>(c);
  std::fclose(tmp);
  if (status) *status = rc;
  return out;
}

// Calls run with the command line "guessim" args.
int callwith(int (*run)(int, char **), const Args &args) {
  std::vector<std::string> words = {"guessim"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (auto &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return run(static_cast<int>(words.size()), argv.data());
}

std::string program(std::time_t now, const Args &args, int *status = nullptr) {
  fixednow = now;
  return capture([&] { return callwith(guessim, args); }, status);
}

std::string reference(std::time_t now, const Args &args) {
  fixednow = now;
  return capture([&] { return callwith(literal::run, args); });
}

// Time lines are read in UTC so that their text is known in advance.
class Utc : public ::testing::Environment {
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};
const auto *utc = ::testing::AddGlobalTestEnvironment(new Utc);

// The tests that compare the games' lists with lists computed directly take
// minutes of CPU time under AddressSanitizer, whose run is there for memory
// faults: there they check every sample-th case, and every case elsewhere.
#ifdef __SANITIZE_ADDRESS__
constexpr int sample = 8;
#else
constexpr int sample = 1;
#endif

// The games' tables, built once for the tests that read them.
const Tables &tables() {
  static Tables t;
  static const bool built = (buildtables(t), true);
  (void)built;
  return t;
}

// ---- Code texts and scores ------------------------------------------------

TEST(Codes, Nodup) {
  const std::map<int, int> cases = {
      {0, 0},    {83, 0},   {122, 0},  {123, 1},  {1023, 1},
      {9876, 1}, {9877, 0}, {1123, 0}, {12345, 1}, {11234, 0},
      {5, 0},    {-123, 1}, {-11, 0}};
  for (auto [n, want] : cases) {
    EXPECT_EQ(nodup(n), want) << n;
    EXPECT_EQ(literal::nodup(n), want) << "literal " << n;
  }
}

TEST(Codes, Score) {
  struct Case {
    int a, b, want;
  };
  const Case cases[] = {
      {1234, 1234, 40}, {1234, 4321, 4},  {1234, 5678, 0},
      {1234, 1243, 22}, {1234, 1325, 12}, {123, 1230, 4},
      {1230, 123, 4},   {1234, 1235, 30}, {1234, 1256, 20},
      {9876, 6789, 4},  {1234, 2143, 4},  {1234, 1432, 22},
      // Repeated digits: each digit of a meets its first match in b only.
      {1123, 1234, 13}, {1234, 1123, 12}, {1111, 1234, 13},
      {1234, 1111, 10},
      // Five digits: only the first four characters are compared.
      {12345, 1234, 40}, {12349, 1234, 40}};
  for (auto [a, b, want] : cases) {
    EXPECT_EQ(score(a, b), want) << a << " vs " << b;
    EXPECT_EQ(literal::score(a, b), want) << "literal " << a << " vs " << b;
  }
}

TEST(Codes, CandidateList) {
  Cands cand{};
  buildcands(cand);
  EXPECT_EQ(cand[0], 123);
  EXPECT_EQ(cand[1], 124);
  EXPECT_EQ(cand[2], 125);
  EXPECT_EQ(cand[3], 126);
  EXPECT_EQ(cand[4], 127);
  EXPECT_EQ(cand[ncodes - 1], 9876);
  for (int i = 1; i < ncodes; i++) ASSERT_LT(cand[i - 1], cand[i]) << i;
  int codes = 0;
  for (int v = 0; v <= 9999; v++) codes += nodup(v);
  EXPECT_EQ(codes, ncodes);
  for (int c : cand) ASSERT_EQ(nodup(c), 1) << c;
}

TEST(Codes, ScoresOf123AgainstAll) {
  Cands cand{};
  buildcands(cand);
  std::map<int, int> counts;
  for (int c : cand) counts[score(123, c)]++;
  const std::map<int, int> want = {
      {0, 360},  {1, 1440}, {2, 1260}, {3, 264}, {4, 9},   {10, 480}, {11, 720},
      {12, 216}, {13, 8},   {20, 180}, {21, 72}, {22, 6},  {30, 24},  {40, 1}};
  EXPECT_EQ(counts, want);
}

// The class table numbers the scores 40, 30, 20, 21, 22, 10, 11, 12, 13, 0,
// 1, 2, 3, 4; the games' scorers and classbetween agree on every pair of
// candidates with the first-match rule applied to the two code texts (so
// that the tests below may split codes by classbetween).
TEST(Codes, ScorersAgreeWithScore) {
  const std::map<int, int> classes = {
      {40, 0}, {30, 1}, {20, 2},  {21, 3},  {22, 4},  {10, 5},  {11, 6},
      {12, 7}, {13, 8}, {0, 9},   {1, 10},  {2, 11},  {3, 12},  {4, 13}};
  for (auto [s, k] : classes) EXPECT_EQ(classof[s], k) << s;

  const Tables &t = tables();
  std::vector<std::array<char, 5>> text(ncodes);
  for (int i = 0; i < ncodes; i++)
    std::snprintf(text[i].data(), 5, "%04d", t.cand[i]);
  auto rule = [&](int a, int b) {
    int exact = 0, misplaced = 0;
    for (int i = 0; i < 4; i++)
      for (int j = 0; j < 4; j++)
        if (text[a][i] == text[b][j]) {
          (i == j ? exact : misplaced)++;
          break;
        }
    return 10 * exact + misplaced;
  };
  for (int i = 0; i < ncodes; i += 97)
    for (int j = 0; j < ncodes; j += 89)
      ASSERT_EQ(rule(j, i), score(t.cand[j], t.cand[i])) << j << " " << i;
  int bad = 0;
  for (int i = 0; i < ncodes; i++) {
    Scorer sc = scorer(t, i);
    for (int j = 0; j < ncodes; j++) {
      int want = rule(j, i);
      bool ok = scoreof(sc, t.halves[j]) == want &&
                classbetween(t, j, i) == classof[want];
      if (!ok && bad++ < 5) ADD_FAILURE() << t.cand[j] << " vs " << t.cand[i];
    }
  }
  EXPECT_EQ(bad, 0);
}

// ---- The second guess by relabelling ----------------------------------------

// For every first guess g and every score class c, the games take the
// survivors and the second guess's tie list after 0123 and relabel them. Both
// must equal what g and c leave when computed directly: the survivors by
// score, and the least-cost survivors among them. The first guesses are
// shared out among four tests (g modulo 4), which run side by side.
class SecondGuess : public ::testing::TestWithParam<int> {};

TEST_P(SecondGuess, ListsAreTheDirectOnes) {
  const Tables &t = tables();
  const int part = GetParam();
  std::atomic<int> next{part}, bad{0}, ties{0};
  std::mutex lock;
  std::vector<std::string> faults;
  auto fault = [&](int g, int c, const char *what) {
    std::lock_guard<std::mutex> hold(lock);
    if (bad++ < 5)
      faults.push_back(std::to_string(t.cand[g]) + " class " +
                       std::to_string(c) + ": " + what);
  };
  auto work = [&] {
    std::vector<Index> direct(ncodes), mapped(ncodes), least(ncodes),
        got(ncodes);
    for (int g; (g = next.fetch_add(4 * sample)) < ncodes;) {
      Relabel r = relabelling(t, g, g);
      for (int c = 0; c < nclasses; c++) {
        int n = 0;
        for (int w = 0; w < ncodes; w++)
          if (classbetween(t, g, w) == c) direct[n++] = static_cast<Index>(w);
        int m = 0;
        for (int i = t.survivors.start[c]; i < t.survivors.start[c + 1]; i++)
          mapped[m++] = static_cast<Index>(relabel(t, r, t.survivors.at[i]));
        std::sort(mapped.begin(), mapped.begin() + m);
        if (m != n || !std::equal(direct.begin(), direct.begin() + n,
                                  mapped.begin()))
          fault(g, c, "survivors differ");
        int nleast = leastcost(t, direct.data(), n, least.data());
        int ngot = secondties(t, r, c, got.data());
        std::sort(got.begin(), got.begin() + ngot);
        if (ngot != nleast || !std::equal(least.begin(), least.begin() + nleast,
                                          got.begin()))
          fault(g, c, "tie lists differ");
        ties += nleast;
      }
    }
  };
  std::vector<std::thread> crew;
  unsigned n = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < n; i++) crew.emplace_back(work);
  for (auto &th : crew) th.join();
  for (auto &f : faults) ADD_FAILURE() << f;
  EXPECT_EQ(bad, 0);
  // Every class of every first guess has a tie list.
  EXPECT_GE(ties, ncodes / 4 / sample * nclasses);
}

INSTANTIATE_TEST_SUITE_P(FirstGuessesModulo4, SecondGuess,
                         ::testing::Values(0, 1, 2, 3));

// Worked out by hand: digit k of 0123 stands for digit k of the first guess,
// 4, 5, ... for the second guess's other digits in the order they stand, and
// the rest for the remaining digits in ascending order.
TEST(Relabelling, TakesTheGuessesTo0123AndARepresentative) {
  const Tables &t = tables();
  struct Case {
    int first, second, representative, code, image;
  };
  const Case cases[] = {{123, 123, 123, 4567, 4567},
                        {9876, 9876, 123, 4567, 123},
                        {4567, 4567, 123, 4589, 189},
                        {3210, 3210, 123, 1032, 2301},
                        {1357, 1357, 123, 2468, 5048},
                        {1357, 2468, 4567, 4567, 2468},
                        {9876, 1985, 4015, 6789, 234}};
  for (auto [first, second, representative, code, image] : cases) {
    Relabel r = relabelling(t, t.index[first], t.index[second]);
    const std::string what =
        std::to_string(first) + " " + std::to_string(second);
    EXPECT_EQ(t.cand[relabel(t, r, 0)], first) << what;
    int x = unlabel(t, r, t.index[second]);
    EXPECT_EQ(t.cand[x], representative) << what;
    EXPECT_GE(t.slot[x], 0) << what;
    EXPECT_EQ(t.cand[relabel(t, r, t.index[code])], image) << what;
    EXPECT_EQ(unlabel(t, r, relabel(t, r, t.index[code])), t.index[code])
        << what;
  }
  int reps = 0;
  for (int x = 0; x < ncodes; x++) reps += t.slot[x] >= 0;
  EXPECT_EQ(reps, nreps);
  int largest = 0;
  for (int c = 0; c < nclasses; c++)
    largest =
        std::max(largest, t.survivors.start[c + 1] - t.survivors.start[c]);
  EXPECT_EQ(largest, maxgroup);
}

// The third guess's tie list as the games take it, from the representative
// of their two guesses, against the one computed directly from the survivors
// of both: for every second guess after 0123 and every score of it, and for
// first guesses all over the candidate list with two of their second guesses.
TEST(Relabelling, ThirdGuessListsAreTheDirectOnes) {
  const Tables &t = tables();
  // Each case: a first guess and a second guess from its tie list for class c.
  struct Case {
    int first, c, second;
  };
  std::vector<Case> cases;
  for (int c = 1; c < nclasses; c++)
    for (int i = t.ties.start[c]; i < t.ties.start[c + 1]; i += sample)
      cases.push_back({0, c, t.ties.at[i]});
  std::vector<Index> ties(ncodes);
  for (int g = 1; g < ncodes; g += 53 * sample) {
    Relabel r = relabelling(t, g, g);
    for (int c = 1; c < nclasses; c++) {
      int n = secondties(t, r, c, ties.data());
      std::sort(ties.begin(), ties.begin() + n);
      cases.push_back({g, c, ties[0]});
      cases.push_back({g, c, ties[n - 1]});
    }
  }

  std::atomic<std::size_t> next{0};
  std::atomic<int> bad{0};
  std::mutex lock;
  std::vector<std::string> faults;
  auto work = [&] {
    auto th = std::make_unique<Thirds>();
    clearthirds(*th);
    std::vector<Index> direct(ncodes), least(ncodes), got(ncodes);
    for (std::size_t i; (i = next++) < cases.size();) {
      auto [g, c, h] = cases[i];
      Relabel r = relabelling(t, g, h);
      for (int c2 = 0; c2 < nclasses; c2++) {
        int n = 0;
        for (int w = 0; w < ncodes; w++)
          if (classbetween(t, g, w) == c && classbetween(t, h, w) == c2)
            direct[n++] = static_cast<Index>(w);
        if (n == 0) continue;
        int nleast = leastcost(t, direct.data(), n, least.data());
        int ngot = thirdties(t, *th, r, c, h, c2, got.data());
        std::sort(got.begin(), got.begin() + ngot);
        if (ngot != nleast ||
            !std::equal(least.begin(), least.begin() + nleast, got.begin())) {
          std::lock_guard<std::mutex> hold(lock);
          if (bad++ < 5)
            faults.push_back(std::to_string(t.cand[g]) + " " +
                             std::to_string(t.cand[h]) + " class " +
                             std::to_string(c2));
        }
      }
    }
  };
  std::vector<std::thread> crew;
  unsigned n = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < n; i++) crew.emplace_back(work);
  for (auto &th : crew) th.join();
  for (auto &f : faults) ADD_FAILURE() << f;
  EXPECT_EQ(bad, 0);
}

// ---- Options ----------------------------------------------------------------

// Each command line must give the same report as the plain one beside it.
struct Same {
  const char *name;
  Args args, plain;
};

// Names each case of a parameterised test after its name field.
template <class T> std::string named(const ::testing::TestParamInfo<T> &info) {
  return info.param.name;
}

class Options : public ::testing::TestWithParam<Same> {};

TEST_P(Options, ReadLikeThePlainForm) {
  const std::time_t now = 1234567;
  EXPECT_EQ(program(now, GetParam().args), program(now, GetParam().plain));
}

INSTANTIATE_TEST_SUITE_P(
    , Options,
    ::testing::Values(
        // The value after "-num" is consumed, so random mode is not selected.
        Same{"NumTakesNextWord", {"-num", "-noentropy"}, {"-num", "0"}},
        Same{"ConsumedWordIsNoOption", {"-num", "-noentropy", "-num", "2"},
             {"-num", "2"}},
        Same{"AnyOrder", {"-num", "25", "-noentropy"},
             {"-noentropy", "-num", "25"}},
        Same{"LaterNumWins", {"-num", "7", "-num", "3"}, {"-num", "3"}},
        // A "-num" with nothing after it leaves the count as it was.
        Same{"TrailingNumKeepsCount", {"-num", "3", "-num"}, {"-num", "3"}},
        Same{"LoneNumKeepsDefault", {"-num"}, {}},
        // "-noentropy" cannot be undone; other words are ignored.
        Same{"NoentropyStays", {"-noentropy", "x", "-num", "4", "-noentropy"},
             {"-num", "4", "-noentropy"}},
        // Only whole, exact words are options.
        Same{"ExactWordsOnly",
             {"-NUM", "5", "--num", "6", "-noentropyx", "-num", "2"},
             {"-num", "2"}},
        // The count is read by atoi.
        Same{"CountByAtoi", {"-num", " +12xyz"}, {"-num", "12"}},
        Same{"CountWithoutDigitsIsZero", {"-num", "abc", "-noentropy"},
             {"-noentropy", "-num", "0"}}),
    named<Same>);

// The two modes play differently from one seed, so the cases above that hinge
// on the mode can tell it.
TEST(OptionsGuard, ModesDiffer) {
  EXPECT_NE(program(1234567, {"-num", "2"}),
            program(1234567, {"-num", "2", "-noentropy"}));
}

// ---- Help and version
// ---------------------------------------------------------

// "-h", "--help" and "--version" print their text alone, wherever they stand,
// and exit 0; the word after "-num" is its count even when it reads like one.
TEST(Help, PrintsItsTextAndPlaysNoGame) {
  const std::string help = program(0, {"--help"});
  EXPECT_EQ(help.rfind("usage: guessim [-noentropy] [-num n]\n", 0), 0u)
      << help;
  EXPECT_EQ(help.find("Current time"), std::string::npos) << help;

  const std::string version = program(0, {"--version"});
  EXPECT_EQ(version.rfind("guessim (morvik) ", 0), 0u) << version;
  EXPECT_EQ(version.find('\n'), version.size() - 1) << version;

  struct Case {
    Args args;
    std::string want;
  };
  const Case cases[] = {
      {{"-h"}, help},
      {{"-noentropy", "-num", "3", "--help"}, help},
      {{"--help", "--version"}, help},
      {{"x", "--version", "-num", "5"}, version},
      {{"-num", "--help"}, program(0, {"-num", "0"})},
      {{"-num", "--version", "-noentropy"},
       program(0, {"-num", "0", "-noentropy"})},
  };
  for (const auto &c : cases) {
    int status = -1;
    EXPECT_EQ(program(0, c.args, &status), c.want) << c.args.at(0);
    EXPECT_EQ(status, 0);
  }
}

// ---- The report's layout and statistics -------------------------------------

struct Layout {
  const char *name;
  std::time_t now;
  // The time as ctime gives it in UTC.
  std::string time;
  Args args;
  int games;
  // Worked out by hand where the games cannot tell; else empty, and the
  // figures are computed from the printed results.
  std::string average, deviation;
  // The most tries of any game, where a case is there for it; else 0.
  int longest = 0;
};

std::string fmt3(double x) {
  char b[64];
  std::snprintf(b, sizeof b, "%1.3f", x);
  return b;
}

// A report taken apart: the games' results, the nine rows and the figures.
struct Parsed {
  std::vector<int> codes, tries;
  std::string rows, average, deviation;
};

// Reads a report piece by piece, in the order it is printed.
class Reader {
public:
  explicit Reader(const std::string &s) : s_(s) {}
  bool take(const std::string &text) {
    if (s_.compare(at_, text.size(), text) != 0) return false;
    at_ += text.size();
    return true;
  }
  // Reads up to (and past) the next end, returning what stood before it.
  bool upto(const std::string &end, std::string &before) {
    std::size_t e = s_.find(end, at_);
    if (e == std::string::npos) return false;
    before = s_.substr(at_, e - at_);
    at_ = e + end.size();
    return true;
  }
  // Reads a run of digits, exactly width of them when width is not 0.
  bool digits(int &v, std::size_t width = 0) {
    std::size_t e = at_;
    while (e < s_.size() && std::isdigit(static_cast<unsigned char>(s_[e])))
      e++;
    if (e == at_ || (width && e - at_ != width)) return false;
    v = std::stoi(s_.substr(at_, e - at_));
    at_ = e;
    return true;
  }
  bool done() const { return at_ == s_.size(); }
  std::size_t at() const { return at_; }

private:
  const std::string &s_;
  std::size_t at_ = 0;
};

// Takes apart a report of n games whose time lines show when; on a piece
// that does not fit, says where in why and returns false.
bool parse(const std::string &out, int n, const std::string &when, Parsed &p,
           std::string &why) {
  const std::string time = "\nCurrent time is " + when + "\n\n";
  Reader r(out);
  std::string banner;
  auto fail = [&](const char *what) {
    why = std::string(what) + " at byte " + std::to_string(r.at());
    return false;
  };
  if (!r.take("\n") || !r.upto("\n", banner)) return fail("banner");
  if (!r.take("usage: guessim -noentropy -num n\n")) return fail("usage");
  if (!r.take(time)) return fail("first time line");
  for (int g = 0; g < n; g++) {
    int code = 0, tries = 0;
    if (!r.digits(code, 4) || !r.take(" ") || !r.digits(tries) || !r.take(" "))
      return fail("result");
    if (g % 10 == 9 && !r.take("\n")) return fail("end of a result line");
    p.codes.push_back(code);
    p.tries.push_back(tries);
  }
  if (!r.take(time)) return fail("second time line");
  for (int t = 1; t <= 9; t++) {
    int games = 0;
    if (!r.take(std::to_string(t) + " ") || !r.digits(games) || !r.take("\n"))
      return fail("histogram row");
    p.rows += std::to_string(t) + " " + std::to_string(games) + "\n";
  }
  if (!r.take("\nAverage number of tries : ") || !r.upto(".\n", p.average))
    return fail("average");
  if (!r.take("Standard deviation : ") || !r.upto(".\n", p.deviation))
    return fail("deviation");
  if (!banner.empty() && r.done()) return true;
  return fail("end of the report");
}

class Report : public ::testing::TestWithParam<Layout> {};

TEST_P(Report, HasItsLayoutAndFigures) {
  const Layout &c = GetParam();
  int status = -1;
  std::string out = program(c.now, c.args, &status);
  EXPECT_EQ(status, 0);
  Parsed p;
  std::string why;
  ASSERT_TRUE(parse(out, c.games, c.time, p, why)) << why << "\n" << out;

  for (int code : p.codes) EXPECT_EQ(nodup(code), 1) << code;
  std::map<int, int> rows;
  for (int t : p.tries) rows[t]++;
  if (c.longest) {
    EXPECT_EQ(rows.rbegin()->first, c.longest);
  }
  std::string want;
  for (int t = 1; t <= 9; t++)
    want += std::to_string(t) + " " + std::to_string(rows[t]) + "\n";
  EXPECT_EQ(p.rows, want);

  std::string average = c.average, deviation = c.deviation;
  if (average.empty()) {
    double n = c.games, sum = 0, squares = 0;
    for (int t : p.tries) sum += t, squares += double(t) * t;
    average = fmt3(sum / n);
    deviation = fmt3(std::sqrt((n * squares - sum * sum) / (n * (n - 1))));
  }
  EXPECT_EQ(p.average, average);
  EXPECT_EQ(p.deviation, deviation);
}

// 0/0 is the one NaN x86 makes, negative; glibc prints it "-nan".
const std::string epoch = "Thu Jan  1 00:00:00 1970";
INSTANTIATE_TEST_SUITE_P(
    , Report,
    ::testing::Values(
        Layout{"Default", 0, epoch, {}, 100, "", ""},
        Layout{"PartLine", 0, epoch, {"-num", "25", "-noentropy"}, 25, "", ""},
        // The last game takes 10 tries: no row shows it, the figures count it.
        Layout{"TenTries",
               92,
               "Thu Jan  1 00:01:32 1970",
               {"-num", "2685", "-noentropy"},
               2685,
               "",
               "",
               10},
        Layout{"NoGames", 0, epoch, {"-num", "0"}, 0, "-nan", "-nan"},
        Layout{
            "NegativeCount", 0, epoch, {"-num", "-3"}, -3, "-0.000", "0.000"}),
    named<Layout>);

TEST(ReportSingle, OneGameHasNoDeviation) {
  std::string out = program(0, {"-num", "1", "-noentropy"});
  Parsed p;
  std::string why;
  ASSERT_TRUE(parse(out, 1, epoch, p, why)) << why << "\n" << out;
  EXPECT_EQ(p.average, fmt3(p.tries.at(0)));
  EXPECT_EQ(p.deviation, "-nan");
}

TEST(ReportTime, LinesShowTheClock) {
  std::string out = program(1700000000, {"-num", "0"});
  const std::string line = "\nCurrent time is Tue Nov 14 22:13:20 2023\n\n";
  std::size_t first = out.find(line);
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_NE(out.find(line, first + line.size()), std::string::npos) << out;
}

// ---- The same report as the literal game ------------------------------------

struct Play {
  const char *name;
  std::time_t now;
  Args args;
};

class Literal : public ::testing::TestWithParam<Play> {};

TEST_P(Literal, ReportIsByteForByteTheSame) {
  const Play &r = GetParam();
  EXPECT_EQ(program(r.now, r.args), reference(r.now, r.args));
}

INSTANTIATE_TEST_SUITE_P(
    , Literal,
    ::testing::Values(
        // Within 12 games, seeds 5 and 6 meet a choice whose guess changes
        // when the costs are summed in another class order.
        Play{"Entropy5", 5, {"-num", "12"}},
        Play{"Entropy6", 6, {"-num", "12"}},
        Play{"Entropy1700000000", 1700000000, {"-num", "12"}},
        // A clock past 32 bits seeds with its low 32 bits.
        Play{"Entropy4102444800", 4102444800, {"-num", "12"}},
        Play{"Random1", 1, {"-noentropy"}},
        Play{"Random1700000000", 1700000000, {"-num", "400", "-noentropy"}},
        Play{"RandomTenTries", 92, {"-num", "2685", "-noentropy"}},
        Play{"NoGames", 55, {"-num", "0"}},
        Play{"OneEntropyGame", 55, {"-num", "1"}},
        Play{"OneRandomGame", 56, {"-num", "1", "-noentropy"}},
        Play{"NegativeCount", 57, {"-num", "-2", "-noentropy"}}),
    named<Play>);

} // namespace
