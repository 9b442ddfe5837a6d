// The value stack: entries, conversion to int, assignment through
// locations, and the limits.
#include <gtest/gtest.h>

#include "fixture.h"
#include "stack.h"

namespace {

TEST(Stack, ThirtyOnePushesFitTheThirtySecondOverflows) {
  load("");
  for (int i = 0; i < 31; ++i) pushint(i);
  EXPECT_EQ(vm.err, 0);
  pushint(99);
  EXPECT_EQ(vm.err, 16);
  EXPECT_EQ(vm.top, 30);
  EXPECT_EQ(vm.stackb[30].value, 30);
}

TEST(Stack, UnderflowRecords15AndGives0) {
  load("");
  EXPECT_EQ(toptoi(), 0);
  EXPECT_EQ(vm.err, 15);
  load("");
  EXPECT_EQ(pop(), 0);
  EXPECT_EQ(vm.err, 15);
  load("");
  dupe();
  EXPECT_EQ(vm.err, 15);
  EXPECT_EQ(vm.top, -1);
}

TEST(Stack, MinusOneRoundTrips) {
  load("");
  pushint(-1);
  EXPECT_EQ(toptoi(), -1);
}

TEST(Stack, CharByteReadsByProfile) {
  load("x");
  poke(5, 200);
  push(0, 'L', 1, addr_of(5));
  EXPECT_EQ(toptoi(), prof.char_signed ? -56 : 200);
}

TEST(Stack, AssignmentStoresSizeBytesAndYieldsTheValue) {
  load("x");
  push(0, 'L', 1, addr_of(10));
  pushint(300);
  eq();
  EXPECT_EQ(peek(10), 44);
  EXPECT_EQ(toptoi(), 300);

  push(0, 'L', prof.int_width, addr_of(20));
  pushint(258);
  eq();
  EXPECT_EQ(peek(20), 2);
  EXPECT_EQ(peek(21), 1);
  EXPECT_EQ(peek(22), 0);
  EXPECT_EQ(toptoi(), 258);
  EXPECT_EQ(vm.err, 0);
}

TEST(Stack, AssignmentToAConstantRecords14) {
  load("");
  pushint(5);
  pushint(7);
  eq();
  EXPECT_EQ(vm.err, 14);
  EXPECT_EQ(vm.top, 0);  // the target stays, nothing pushed
}

TEST(Stack, RecordFieldLocations) {
  load("");
  vm.varb[3].value = 1234;
  push(1, 'L', 1, -(3 + 1));
  dupe();
  EXPECT_EQ(pop(), -4);  // pop gives the location, not the content
  EXPECT_EQ(toptoi(), 1234);
  push(1, 'L', 1, -(3 + 1));
  pushint(77);
  eq();
  EXPECT_EQ(vm.varb[3].value, 77);
}

TEST(Stack, PopOfAnLvalueGivesItsAddressValue) {
  load("");
  push(0, 'L', prof.int_width, addr_of(40));
  EXPECT_EQ(pop(), 41);
}

// Entries below `bottom` belong to the caller of a nested run: to the
// nested text the stack is empty there, for every way of taking an entry.
TEST(Stack, EntriesBelowTheBottomAreOutOfReach) {
  struct step {
    const char* name;
    bool value_above;  // the nested text's own value on top
    void (*run)();
  };
  const step steps[] = {
      {"pop", false, [] { pop(); }},
      {"toptoi", false, [] { toptoi(); }},
      {"dupe", false, [] { dupe(); }},
      {"eq", true, [] { eq(); }},
  };
  for (const step& s : steps) {
    load("x");
    push(0, 'L', prof.int_width, addr_of(10));  // the caller's pending lvalue
    vm.bottom = vm.top + 1;
    if (s.value_above) pushint(99);
    s.run();
    EXPECT_EQ(vm.err, 15) << s.name;
    EXPECT_EQ(vm.top, 0) << s.name;
    EXPECT_EQ(vm.stackb[0].lvalue, 'L') << s.name;
    EXPECT_EQ(peekint(10), 0) << s.name;  // nothing written through it
  }
}

}  // namespace
