// The scanner: blanks and comments, literals and keyword boundaries,
// names, constants and bracket matching.
#include <gtest/gtest.h>

#include "fixture.h"
#include "scan.h"

namespace {

TEST(Scan, RemSkipsBlanksLineEndsAndComments) {
  load("  \t\n /* note */ x = 1\n  y");
  EXPECT_EQ(rem(), 24);
  EXPECT_EQ(peek(vm.cursor), 'y');
  load("a /* [ ]\n");
  vm.cursor = 1;
  // With nothing left to find, the result is held at `progend` although the cursor has moved past
  // it.
  EXPECT_EQ(rem(), vm.progend);
  EXPECT_GT(vm.cursor, vm.progend);
}

TEST(Scan, LitMatchesWithKeywordBoundary) {
  struct Case {
    const char* text;
    const char* literal;
    int matched;
    pos after;  // cursor afterwards
  } cases[] = {
      {"if(x)", "if", 1, 2},     {"  if (x)", "if", 1, 4}, {"iffy", "if", 0, 0},
      {"int1", "int", 0, 0},     {"==", "=", 1, 1},        {"  +", "-", 0, 2},
      {"int\n", "int", 1, 3},    {"while2", "while", 0, 0},
  };
  // A failed match still consumes leading blanks: "-" against "  +" returns 0 with the cursor at
  // 2. The boundary rule applies to words only, so "=" matches the first half of "==".
  for (const Case& c : cases) {
    load(c.text);
    EXPECT_EQ(lit(c.literal), c.matched) << c.text;
    EXPECT_EQ(vm.cursor, c.after) << c.text;
  }
}

TEST(Scan, UnderscoreEndsKeywordsOnlyInThePcBuild) {
  load("if_done");
  EXPECT_EQ(lit("if"), prof.underscore_keyword ? 0 : 1);
  EXPECT_EQ(is_keyword_char('_') != 0, prof.underscore_keyword);
  EXPECT_NE(is_keyword_char('z'), 0);
  EXPECT_EQ(is_keyword_char(200), 0);
}

TEST(Scan, SymnameMarksTheName) {
  load("  _count9+1");
  ASSERT_EQ(symname(), 1);
  EXPECT_EQ(span(vm.fname, vm.lname), "_count9");
  EXPECT_EQ(peek(vm.cursor), '+');
  load("9abc");
  EXPECT_EQ(symname(), 0);
}

TEST(Scan, NumbersStopAtTheFirstNonDigit) {
  load("123abc");
  ASSERT_EQ(match_const(), 1);
  EXPECT_EQ(vm.fname, 0);
  EXPECT_EQ(vm.lname, 2);
  EXPECT_EQ(vm.cursor, 3);
}

TEST(Scan, StringLiteralGetsAZeroByteAndReadsTheSameTwice) {
  load("x \"a;b\nc\" y");
  vm.cursor = 1;
  ASSERT_EQ(match_const(), 2);
  EXPECT_EQ(span(vm.fname, vm.lname), "a;b\nc");
  // The zero byte replaces the closing quote at byte 8, so a second scan of the same literal, as
  // in a loop, has to accept that zero as its end.
  EXPECT_EQ(peek(vm.lname + 1), 0);
  pos f = vm.fname, l = vm.lname, c = vm.cursor;
  vm.cursor = 1;
  ASSERT_EQ(match_const(), 2);
  EXPECT_EQ(vm.fname, f);
  EXPECT_EQ(vm.lname, l);
  EXPECT_EQ(vm.cursor, c);
}

TEST(Scan, EmptyConstants) {
  load("\"\"");
  ASSERT_EQ(match_const(), 2);
  EXPECT_EQ(vm.fname, 1);
  // An empty string is marked by `lname` one below `fname`.
  EXPECT_EQ(vm.lname, 0);
  load("''");
  ASSERT_EQ(match_const(), 3);
  EXPECT_EQ(vm.fname, 1);
  // The closing quote of a character constant stays in place, so the first byte of an empty one
  // reads as the quote itself.
  EXPECT_EQ(peek(vm.fname), '\'');
}

TEST(Scan, CharacterConstantKeepsItsQuote) {
  load("'ab' ");
  ASSERT_EQ(match_const(), 3);
  EXPECT_EQ(span(vm.fname, vm.lname), "ab");
  EXPECT_EQ(peek(3), '\'');
  EXPECT_EQ(vm.cursor, 4);
}

TEST(Scan, UnclosedQuotesRecordError2) {
  for (const char* text : {"\"abc", "'abc"}) {
    load(text);
    EXPECT_EQ(match_const(), 0) << text;
    EXPECT_EQ(vm.err, 2) << text;
    EXPECT_EQ(vm.errat, 0) << text;
  }
}

TEST(Scan, SkipMatchesBracketsEvenInsideLiterals) {
  load("[a [b] \"]\" c] d");
  vm.cursor = 1;
  ASSERT_TRUE(skip('[', ']'));
  EXPECT_EQ(vm.cursor, 9);  // the "]" inside the literal closes the block
  load("(a (b)");
  vm.cursor = 1;
  EXPECT_FALSE(skip('(', ')'));
  EXPECT_EQ(vm.err, 2);
  // A failed match puts the cursor back where it started.
  EXPECT_EQ(vm.cursor, 1);
}

TEST(Scan, ScansNeverLeaveTheBuffer) {
  load("");
  vm.cursor = prof.buffer_size - 1;
  EXPECT_EQ(symname(), 0);
  EXPECT_EQ(match_const(), 0);
  // Even a cursor already beyond the buffer must neither match nor move.
  vm.cursor = prof.buffer_size + 10;
  EXPECT_EQ(lit("x"), 0);
  EXPECT_EQ(blanks(), prof.buffer_size + 10);
}

}  // namespace
