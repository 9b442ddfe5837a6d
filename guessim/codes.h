// guessim's codes and scores: the code text rules, the score classes and
// the candidate list.
#pragma once

#include <array>

// Codes with four distinct digits: 10 x 9 x 8 x 7.
constexpr int ncodes = 5040;
// Scores that can arise between two codes; each has one score class.
constexpr int nclasses = 14;
// Highest score (two equal codes).
constexpr int topscore = 40;

// The score of each class, class 0 first. Partition costs are summed in this
// order, so it must not change.
constexpr std::array<int, nclasses> classscore = {40, 30, 20, 21, 22, 10, 11,
                                                  12, 13, 0,  1,  2,  3,  4};

// The score class of each score 0..40; scores that cannot arise hold -1.
constexpr std::array<int, topscore + 1> classof = [] {
  std::array<int, topscore + 1> t{};
  for (int &c : t) c = -1;
  for (int k = 0; k < nclasses; k++) t[classscore[k]] = k;
  return t;
}();

using Cands = std::array<int, ncodes>;

// 1 when the text "%04d" of n (cut to 4 characters) has four distinct
// characters, else 0.
int nodup(int n);

// Score of a against b: 10 x digits of a in place in b + digits of a found
// elsewhere in b, each digit of a matched with its first occurrence in b.
int score(int a, int b);

// Fills cand with all codes in ascending order, 123 first and 9876 last.
void buildcands(Cands &cand);
