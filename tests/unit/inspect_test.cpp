// Expressions typed at a debugger stop: their values and errors, and that
// nothing but what they assign or call is left changed, the buffer's top
// where the typed text stood, the scan state and the lookup caches
// included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyze.h"
#include "decoded/decoded.h"
#include "enter.h"
#include "fixture.h"
#include "inspect.h"
#include "symbol.h"

namespace {

// A text linked as a nested run's would be, with the frame of its first
// statement open and a statement of it run (so the decoded form holds
// pieces), and the buffer above its storage filled with a pattern.
void stop_in(const std::string& text) {
  load(text);
  vm.prused = vm.progend;
  link();
  vm.curglobal = vm.curfun;
  newfun();
  vm.cursor = 0;
  st();
  for (pos p = vm.prused + 1; p < prof.buffer_size; ++p) poke(p, 0xa5);
}

struct snapshot {
  std::vector<uint8_t> buffer;
  context scan;
  pos fname, lname, errat;
  word err;
  int nxtvar, curfun;
  pos storage_top;
  std::vector<int> caches;
  uint32_t generation;
};

snapshot take() {
  snapshot s{std::vector<uint8_t>(vm.pr, vm.pr + prof.buffer_size), vm, vm.fname, vm.lname, vm.errat,
             vm.err, vm.nxtvar, vm.curfun, vm.storage_top, {}, pieces_kept.generation};
  for (int f = 0; f <= vm.curfun; ++f) s.caches.push_back(vm.funb[f].cache);
  return s;
}

// The state after an evaluation equals `before` but for the buffer bytes
// from `changed` on, `n` of them.
void expect_same(const snapshot& before, pos changed = 0, int n = 0) {
  const snapshot now = take();
  for (pos p = 0; p < prof.buffer_size; ++p) {
    if (p >= changed && p < changed + n) continue;
    ASSERT_EQ(now.buffer[static_cast<size_t>(p)], before.buffer[static_cast<size_t>(p)]) << "byte " << p;
  }
  EXPECT_EQ(now.scan.cursor, before.scan.cursor);
  EXPECT_EQ(now.scan.progend, before.scan.progend);
  EXPECT_EQ(now.scan.prused, before.scan.prused);
  EXPECT_EQ(now.scan.top, before.scan.top);
  EXPECT_EQ(now.scan.leave, before.scan.leave);
  EXPECT_EQ(now.fname, before.fname);
  EXPECT_EQ(now.lname, before.lname);
  EXPECT_EQ(now.err, before.err);
  EXPECT_EQ(now.errat, before.errat);
  EXPECT_EQ(now.nxtvar, before.nxtvar);
  EXPECT_EQ(now.curfun, before.curfun);
  EXPECT_EQ(now.storage_top, before.storage_top);
  EXPECT_EQ(now.caches, before.caches);
  EXPECT_EQ(now.generation, before.generation);
}

const char* const program =
    "[ g = 1 ]\n"
    "int g;\n"
    "char s(3);\n"
    "twice int a; [ g = g + a; return a * 2 ]\n"
    "noisy [ char t(3); t(0) = 'x'; return t(0) ]\n";

TEST(Inspect, ValuesAndErrorsLeaveTheStateAsItWas) {
  struct Case {
    std::string typed;
    word code;
    word value;
    int column;  // of the error, -1 when it lies outside the typed text
    bool calls;  // its calls store their variables above the storage
  } cases[] = {
      {"g + 41", 0, 42, 0, false},
      {"  (g - 3) * 2 ", 0, -4, 0, false},
      {"'A'", 0, 65, 0, false},
      {"s(3)", 0, 0, 0, false},
      {"noisy()", 0, 'x', 0, true},
      {"nosuch + 1", 26, 0, 6, false},
      {"g g", 9, 0, 2, false},
      {"(1 + 2", 5, 0, 6, false},
      {"s(4)", 6, 0, 4, false},
      {"twice(1, 2)", 21, 0, -1, true},
      {"MC(1999)", 24, 0, 8, false},
  };
  for (const Case& c : cases) {
    stop_in(program);
    const snapshot before = take();
    const evaluated v = evaluate(c.typed.data(), static_cast<int>(c.typed.size()));
    EXPECT_EQ(v.code, c.code) << c.typed;
    if (c.code == 0) {
      EXPECT_EQ(v.value, c.value) << c.typed;
    } else if (c.column >= 0) {
      EXPECT_EQ(v.column, c.column) << c.typed;
    }
    // Storage above the stopped run's is free: a call's variables take it.
    if (c.calls)
      expect_same(before, before.scan.prused + 1, prof.buffer_size - 100 - before.scan.prused);
    else
      expect_same(before);
  }
}

TEST(Inspect, WhatItAssignsOrCallsStays) {
  stop_in(program);
  const int g = lookup("g", 1);
  ASSERT_GE(g, 0);
  const pos at = pos_of(vm.varb[g].value);
  snapshot before = take();
  evaluated v = evaluate("g = 7", 5);
  EXPECT_EQ(v.code, 0);
  EXPECT_EQ(v.value, 7);
  EXPECT_EQ(peekint(at), 7);
  expect_same(before, at, prof.int_width);

  before = take();
  v = evaluate("twice(5) + g", 12);
  EXPECT_EQ(v.code, 0);
  EXPECT_EQ(v.value, 10 + 12);
  EXPECT_EQ(peekint(at), 12);
  // g as it was, and the call's parameter in the free storage above.
  pokeint(at, 7, prof.int_width);
  expect_same(before, before.scan.prused + 1, prof.buffer_size - 100 - before.scan.prused);
}

TEST(Inspect, StorageOfItsCallsEndsBelowTheTypedText) {
  // An array that fits below the storage limit, but not below a typed
  // text of 63 bytes at the buffer's top: error 19, and the text intact.
  stop_in("[ ]\nint room;\nbig [ char b(room); return 1 ]\n");
  const int room = lookup("room", 4);
  ASSERT_GE(room, 0);
  pokeint(pos_of(vm.varb[room].value), prof.storage_limit - 31 - vm.prused, prof.int_width);
  const std::string typed = "big()" + std::string(58, ' ');
  const snapshot before = take();
  const evaluated v = evaluate(typed.data(), static_cast<int>(typed.size()));
  EXPECT_EQ(v.code, 19);
  expect_same(before);

  // With no room left above the storage at all, nothing is evaluated.
  vm.prused = prof.storage_limit;
  EXPECT_EQ(evaluate("1", 1).code, -1);
}

}  // namespace
