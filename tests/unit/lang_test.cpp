// The language run as `main` runs it: each faulty text records its error
// code with `errat` on the right byte; nesting beyond the depth limit is
// error 16, not a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "analyze.h"
#include "enter.h"
#include "fixture.h"
#include "symbol.h"

namespace {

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
      {"[ int a, b, c; a < b < c; ]", 9, "< c; ]"},
      {"[ g(f, 2) ]\ng int a, b; [ ]\nf [ ]", 9, ", 2) ]"},
      {"[ y = 1 ]", 26, " = 1 ]"},
      {"[ f ]\nf [ g ]\n", 26, " ]\n"},
  };
  for (const Case& c : cases) {
    run(c.text);
    EXPECT_EQ(vm.err, c.code) << c.text;
    EXPECT_EQ(span(vm.errat, vm.errat + static_cast<pos>(c.at.size()) - 1), c.at) << c.text;
  }
}

// The datum of the first variable named `n`, looked up among all records.
word value_of(const char* n) {
  for (int i = 0; i < vm.nxtvar; ++i) {
    const var& v = vm.varb[i];
    if (std::strncmp(v.name, n, 8) != 0) continue;
    return v.size == 1 ? chr(peek(pos_of(v.value))) : peekint(pos_of(v.value));
  }
  ADD_FAILURE() << "no variable " << n;
  return 0;
}

// An element outside the program buffer reads as 0 and is not written,
// however the array came by its address: assigned to its name, or taken
// by an unchecked array parameter.
TEST(Lang, ElementsOutsideTheBufferRecord6ReadZeroAndWriteNothing) {
  const std::string last = std::to_string(addr_of(prof.buffer_size - 1));
  struct Case {
    std::string text;
    int code;
    word b;
  } cases[] = {
      {"[ int a(3), b; b = 5; a = 0 - 100; b = a(1) + 7 ]", 6, 7},
      {"[ int a(3), b; b = 5; a = " + last + "; b = a(0) + 7 ]", 6, 7},  // 1 of its bytes inside
      {"[ char a(3); int b; b = 5; a = " + last + "; b = a(0) + 7 ]", 0, 7},
      {"[ int a(3), b; a = " + last + "; a(0) = 9; b = 1 ]", 6, 0},
      {"[ int a(3), t(3), b; a = t; a(0) = 9; b = t(0) ]", 0, 9},
      {"[ f(0 - 50) ]\nint b; f int a(0); [ b = a(2) + 3 ]", 6, 3},
      {"[ f(" + last + ") ]\nint b; f int a(0); [ a(0) = 9; b = 4 ]", 6, 0},
  };
  for (const Case& c : cases) {
    run(c.text);
    EXPECT_EQ(vm.err, c.code) << c.text;
    EXPECT_EQ(value_of("b"), c.b) << c.text;
    EXPECT_EQ(peek(prof.buffer_size - 1), 0) << c.text;
  }
}

// The record of the first variable named `n`.
const var& record(const char* n) {
  for (int i = 0; i < vm.nxtvar; ++i)
    if (std::strncmp(vm.varb[i].name, n, 8) == 0) return vm.varb[i];
  ADD_FAILURE() << "no variable " << n;
  return vm.varb[0];
}

TEST(Lang, DeclaratorsAndArrayNames) {
  run("[ int a(9), b, c(2); char d(0 - 1) ]");
  EXPECT_EQ(vm.err, 0);
  struct Case {
    const char* name;
    int cls;
    word len;
  } cases[] = {{"a", 1, 10}, {"b", 0, 1}, {"c", 1, 3}, {"d", 1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(record(c.name).cls, c.cls) << c.name;
    EXPECT_EQ(record(c.name).len, c.len) << c.name;
  }
  EXPECT_EQ(vm.prused - vm.progend, 14 * prof.int_width);

  // "++" on an array name moves it by one byte, whatever its elements.
  run("[ int s(3), b, t; s(0) = 258; t = s; ++s; b = s(0); t = s - t ]");
  EXPECT_EQ(vm.err, 0);
  EXPECT_EQ(value_of("b"), 1);
  EXPECT_EQ(value_of("t"), 1);
}

// A text as long as the profile's buffer holds, up to 100 000 bytes.
std::string deep(char c) {
  return std::string(std::min(100000, prof.storage_limit + 1), c);
}

TEST(Limits, NestingBeyondTheDepthLimitRecords16) {
  for (char c : {'(', '[', '-', '!'}) {
    load(deep(c));
    st();
    EXPECT_EQ(vm.err, 16) << c;
    EXPECT_EQ(vm.depth, 0) << c;
  }
  // "++" nests a factor per pair of characters, "x=" an assignment.
  for (std::string_view unit : {"++", "x=", "if(1)", "f(", "while(1)"}) {
    std::string text = "[ ";
    while (static_cast<int>(text.size()) < std::min(100000, prof.storage_limit) - 40) text += unit;
    run(text + "1 ]\nint x; f [ ]\n");
    EXPECT_EQ(vm.err, 16) << unit;
  }
}

TEST(Limits, SkippingNestsUnderTheSameLimit) {
  std::string text = "if (0) ";
  while (static_cast<int>(text.size()) < std::min(100000, prof.storage_limit) - 2) text += "if(1)";
  text += "x";
  load(text);
  st();
  EXPECT_EQ(vm.err, 16);
}

TEST(Limits, RecursionStopsAtTheHundredAndFifteenthScope) {
  // Without "endlibrary": the library frame, the first statement's frame,
  // then one frame per call; the 113th nested call finds no frame.
  run("[ f ]\nint n; f [ n = n + 1; f ]\n");
  EXPECT_EQ(vm.err, 17);
  EXPECT_EQ(peekint(pos_of(vm.varb[0].value)), prof.frame_records - 2);
  EXPECT_EQ(vm.curfun, 1);
  EXPECT_EQ(vm.top, -1);
}

}  // namespace
