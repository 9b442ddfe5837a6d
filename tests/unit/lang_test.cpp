// The language run as `main` runs it: each faulty text records its error
// code with `errat` on the right byte; nesting beyond the depth limit is
// error 16, not a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "analyze.h"
#include "enter.h"
#include "fixture.h"
#include "symbol.h"

namespace {

// Links the text and runs its first statement, as `main` does.
void run(std::string_view text) {
  load(text);
  link();
  newfun();
  cursor = 0;
  st();
}

std::string args(int n) {
  std::string s = "1";
  for (int i = 2; i <= n; ++i) {
    s += ',';
    s += std::to_string(i);
  }
  return s;
}

TEST(Lang, EachFaultRecordsItsCodeAtItsPosition) {
  const std::string many = "[ f(" + args(32) + ") ]\nf [ ]\n";
  struct Case {
    std::string text;
    int code;
    std::string_view at;  // the text from `errat` on
  } cases[] = {
      {"[ int x; x = ; ]", 9, "; ]"},
      {"[ int x = 5; ]", 9, "= 5; ]"},
      {"[ int x; x = 1 +\n 2 ]", 9, "\n 2 ]"},
      {"[ for ( ; ; ) ; ]", 9, "; ; ) ; ]"},
      {"[ int i; for (i = 0; ; i = i + 1) ; ]", 9, "; i = i + 1) ; ]"},
      {"[ int i; for i = 0 ]", 9, "i = 0 ]"},
      {"[ return ]", 9, "]"},
      {"[ int x; x = \"abc ]", 2, "\"abc ]"},
      {"[ if (0) /* ]", 2, std::string_view("\0\0", 2)},  // past the text
      {"[ x", 2, " x"},
      {"[ int ; ]", 3, "; ]"},
      {"[ int a, ; ]", 3, "; ]"},
      {"[ int x; x = (1 + 2 ]", 5, "]"},
      {"[ int a(3); a(1 ]", 5, "]"},
      {"[ int a(3); a(4) = 1 ]", 6, " = 1 ]"},
      {"[ int a(3); a(0 - 1) ]", 6, " ]"},
      {"[ int x; x(1) ]", 7, "1) ]"},
      {"[ 5 = 3 ]", 14, "]"},  // "*" was tried after the 3
      {"[ int x; -x = 4 ]", 14, "]"},
      {"[ int x; ++5 ]", 14, " ]"},
      {many, 16, ") ]"},
      {"[ int big(30000) ]", 19, " ]"},
      {"[ ]\n+ x", 20, "+ x"},
      {"[ ]\nwhile (1) x", 22, "x"},
      {"[ ]\nf int a;", 22, ";"},
      {"[ f(1) ]\nf int a, b; [ ]", 21, "[ ]"},
      {"[ f(1, 2, 3) ]\nf int a, b; [ ]", 21, "[ ]"},
      {"[ y = 1 ]", 26, " = 1 ]"},
      {"[ f ]\nf [ g ]\n", 26, " ]\n"},
  };
  for (const Case& c : cases) {
    run(c.text);
    EXPECT_EQ(err, c.code) << c.text;
    EXPECT_EQ(span(errat, errat + static_cast<pos>(c.at.size()) - 1), c.at) << c.text;
  }
}

// A text as long as the profile's buffer holds, up to 100 000 bytes.
std::string deep(char c) {
  return std::string(std::min(100000, prof.storage_limit + 1), c);
}

TEST(Limits, NestingBeyondTheDepthLimitRecords16) {
  for (char c : {'(', '[', '-', '!'}) {
    load(deep(c));
    st();
    EXPECT_EQ(err, 16) << c;
    EXPECT_EQ(depth, 0) << c;
  }
  // "++" nests a factor per pair of characters, "x=" an assignment.
  for (std::string_view unit : {"++", "x=", "if(1)", "f(", "while(1)"}) {
    std::string text = "[ ";
    while (static_cast<int>(text.size()) < std::min(100000, prof.storage_limit) - 40) text += unit;
    run(text + "1 ]\nint x; f [ ]\n");
    EXPECT_EQ(err, 16) << unit;
  }
}

TEST(Limits, SkippingNestsUnderTheSameLimit) {
  std::string text = "if (0) ";
  while (static_cast<int>(text.size()) < std::min(100000, prof.storage_limit) - 2) text += "if(1)";
  text += "x";
  load(text);
  st();
  EXPECT_EQ(err, 16);
}

TEST(Limits, RecursionStopsAtTheHundredAndFifteenthScope) {
  // Without "endlibrary": the library frame, the first statement's frame,
  // then one frame per call; the 113th nested call finds no frame.
  run("[ f ]\nint n; f [ n = n + 1; f ]\n");
  EXPECT_EQ(err, 17);
  EXPECT_EQ(peekint(pos_of(varb[0].value)), prof.frame_records - 2);
  EXPECT_EQ(curfun, 1);
  EXPECT_EQ(top, -1);
}

}  // namespace
