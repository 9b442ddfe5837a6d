// Bracket matching, statement skipping and name lookups at the edges:
// depth counted across nested pairs, no scan that counts bytes past
// `progend` or past the end of the buffer, and names that end there.
#include <gtest/gtest.h>

#include "analyze.h"
#include "fixture.h"
#include "scan.h"
#include "symbol.h"

namespace {

TEST(ScanEnds, SkipCountsNestedPairs) {
  struct Case {
    const char* text;
    pos from;   // cursor, just after an opening bracket
    pos after;  // cursor afterwards, or nopos for error 2
  } cases[] = {
      {"[[[]][]] x", 1, 8},
      {"[] x", 1, 2},
      {"[ ] ] x", 1, 3},
      {"[[ ]", 1, nopos},
      {"[ [ [ ] ]", 1, nopos},
  };
  for (const Case& c : cases) {
    load(c.text);
    vm.cursor = c.from;
    EXPECT_EQ(skip('[', ']'), c.after != nopos) << c.text;
    EXPECT_EQ(vm.cursor, c.after != nopos ? c.after : c.from) << c.text;
    EXPECT_EQ(vm.err, c.after != nopos ? 0 : 2) << c.text;
  }
}

// Variable storage follows the text in the buffer; a bracket or a ";"
// stored there is not part of the text.
TEST(ScanEnds, NothingPastProgendCounts) {
  load("[ a");
  poke(vm.progend + 1, ']');
  vm.cursor = 1;
  EXPECT_FALSE(skip('[', ']'));
  EXPECT_EQ(vm.err, 2);

  load("[ x = 1");
  poke(vm.progend + 1, ';');
  vm.cursor = 2;
  skipst();
  EXPECT_EQ(vm.err, 2);
}

TEST(ScanEnds, SkippedStatementEndsAtItsFirstEnd) {
  struct Case {
    const char* text;
    const char* rest;  // the text from cursor on afterwards
  } cases[] = {
      {"x = 1; y", "y"},
      {"x = 1] y", "] y"},          // the "]" is the block's
      {"x = \"a;b\"; y", "b\"; y"},  // a ";" in a literal ends it too
      {"x = 1\n  y", "y"},
      {"[ a ] y", "y"},
      {"if (a) [ b ] else c; y", "y"},
  };
  for (const Case& c : cases) {
    load(c.text);
    skipst();
    EXPECT_EQ(vm.err, 0) << c.text;
    EXPECT_EQ(span(vm.cursor, vm.progend), c.rest) << c.text;
  }
}

// A text whose end lies beyond the buffer (as a nested run may claim):
// the scans stop at the buffer's last byte.
TEST(ScanEnds, ScansStopAtTheBufferEnd) {
  load("");
  vm.progend = prof.buffer_size + 10;
  poke(prof.buffer_size - 2, ']');
  vm.cursor = prof.buffer_size - 4;
  EXPECT_TRUE(skip('[', ']'));
  EXPECT_EQ(vm.cursor, prof.buffer_size - 1);
  vm.cursor = prof.buffer_size - 1;
  EXPECT_FALSE(skip('[', ']'));
  EXPECT_EQ(vm.err, 2);

  load("");
  vm.progend = prof.buffer_size + 10;
  vm.cursor = prof.buffer_size - 3;
  skipst();
  EXPECT_EQ(vm.err, 2);
}

// A name whose 8 bytes do not all lie in the buffer is still found by its
// canonical name, and a name is compared on its own bytes only.
TEST(ScanEnds, NamesAtTheBufferEndAreFound) {
  load("ab abcdefgh");
  newfun();
  vm.fname = 0, vm.lname = 1;
  newvar(var{{}, 0, 1, 1, 0});
  vm.fname = 3, vm.lname = 10;
  newvar(var{{}, 0, 1, 1, 0});
  const pos end = prof.buffer_size - 1;
  poke(end - 2, 'a');
  poke(end - 1, 'b');
  vm.fname = end - 2, vm.lname = end - 1;
  EXPECT_EQ(addrval(), 0);
  vm.fname = 3, vm.lname = 4;  // "ab" followed by more name bytes
  EXPECT_EQ(addrval(), 0);
  for (int i = 0; i < 9; ++i) poke(end - 9 + i, "abcdefgXh"[i]);
  vm.fname = end - 9, vm.lname = end - 1;
  EXPECT_EQ(addrval(), 1);
  EXPECT_EQ(vm.err, 0);
}

}  // namespace
