// Symbol tables and scopes: canonical names, the frames a lookup visits,
// the per-frame cache, and the limits of both tables and of storage.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "fixture.h"
#include "symbol.h"

namespace {

// Points `fname` and `lname` at the first whole-word occurrence of `n` in
// the loaded text, as `symname` would after reading it.
void name(std::string_view n) {
  std::string text = span(0, vm.progend);
  for (size_t at = text.find(n); at != std::string::npos; at = text.find(n, at + 1)) {
    bool starts = at == 0 || text[at - 1] == ' ';
    bool ends = at + n.size() == text.size() || text[at + n.size()] == ' ';
    if (starts && ends) {
      vm.fname = static_cast<pos>(at);
      vm.lname = static_cast<pos>(at + n.size() - 1);
      return;
    }
  }
  FAIL() << "no name " << n << " in the text";
}

var scalar(int size, word value = 0) {
  var t{};
  t.size = static_cast<uint8_t>(size);
  t.len = 1;
  t.value = value;
  return t;
}

var array(int size, word len, word value = 0) {
  var t = scalar(size, value);
  t.cls = 1;
  t.len = len;
  return t;
}

// Declares `n` in the current frame; returns its record.
int declare(std::string_view n, const var& t = scalar(1)) {
  name(n);
  int at = vm.nxtvar;
  newvar(t);
  return at;
}

int lookup(std::string_view n) {
  name(n);
  return addrval();
}

TEST(Symbol, CanonicalNames) {
  struct Case {
    const char* name;
    const char* canonical;  // 8 bytes, zero-padded
  } cases[] = {
      {"abc", "abc\0\0\0\0\0"},        {"abcdefg", "abcdefg\0"}, {"abcdefgh", "abcdefgh"},
      {"abcdefgXh", "abcdefgh"},       {"counter_1", "counter1"}, {"a_very_long_name9", "a_very_9"},
      {"_", "_\0\0\0\0\0\0\0"},
  };
  for (const Case& c : cases) {
    load(c.name);
    name(c.name);
    char out[8];
    canon(out);
    EXPECT_EQ(std::memcmp(out, c.canonical, 8), 0) << c.name;
  }
}

TEST(Symbol, NamesWithOneCanonicalFormAreOneVariable) {
  struct Case {
    const char* declared;
    const char* used;
    bool same;
  } cases[] = {
      {"counter_1", "counter1", true},
      {"abcdefgh", "abcdefgXh", true},
      {"abc", "abcd", false},
      {"abcd", "abc", false},
      {"abcdefg", "abcdefgh", false},
  };
  for (const Case& c : cases) {
    load(std::string(c.declared) + " " + c.used);
    newfun();
    int r = declare(c.declared);
    int found = lookup(c.used);
    EXPECT_EQ(found == r, c.same) << c.declared << " / " << c.used;
    EXPECT_EQ(vm.err, c.same ? 0 : 26) << c.declared << " / " << c.used;
    // A name typed at a debugger stop, outside the text, finds the same.
    vm.err = 0;
    EXPECT_EQ(::lookup(c.used, static_cast<int>(std::strlen(c.used))), found) << c.used;
    EXPECT_EQ(vm.err, 0);
  }
}

// Frames 0 (library), 1 (global), 2 (a caller) and 3 (the current one).
TEST(Symbol, LookupVisitsCurrentThenGlobalThenLibrary) {
  load("a b c d e");
  newfun();
  int lib_a = declare("a"), lib_b = declare("b");
  declare("c");
  newfun();
  int glob_b = declare("b");
  declare("c");
  int glob_d = declare("d");
  newfun();
  declare("c");
  declare("e");
  newfun();
  int cur_c = declare("c");

  struct Case {
    const char* name;
    int record;  // -1: not found, error 26
  } cases[] = {
      {"c", cur_c}, {"b", glob_b}, {"a", lib_a}, {"d", glob_d}, {"e", -1},
  };
  for (const Case& c : cases) {
    vm.err = 0;
    EXPECT_EQ(::lookup(c.name, static_cast<int>(std::strlen(c.name))), c.record) << c.name;
    EXPECT_EQ(vm.err, 0) << c.name;
    EXPECT_EQ(lookup(c.name), c.record) << c.name;
    EXPECT_EQ(vm.err, c.record < 0 ? 26 : 0) << c.name;
  }

  // With the global frame current, the caller's names are out of reach
  // too; with the library frame current, only it is searched.
  fundon();
  fundon();
  vm.err = 0;
  EXPECT_EQ(lookup("c"), glob_b + 1);
  EXPECT_EQ(lookup("a"), lib_a);
  fundon();
  EXPECT_EQ(lookup("b"), lib_b);
  EXPECT_EQ(lookup("d"), -1);
  EXPECT_EQ(vm.err, 26);
}

TEST(Symbol, ASecondDeclarationInOneScopeIsNeverFound) {
  load("x y");
  newfun();
  int first = declare("x", scalar(prof.int_width));
  declare("y");
  declare("x", scalar(prof.int_width));
  EXPECT_EQ(lookup("x"), first);
  EXPECT_EQ(vm.funb[vm.curfun].cache, first);
  EXPECT_EQ(lookup("y"), first + 1);
  EXPECT_EQ(lookup("x"), first);
  EXPECT_EQ(vm.prused, vm.progend + 2 * prof.int_width + 1);
}

// A frame reopened at the same place must not find the names of the
// frame closed before it through its cache.
TEST(Symbol, AReopenedFrameForgetsTheCacheOfTheClosedOne) {
  load("x y");
  newfun();
  newfun();
  int x = declare("x");
  EXPECT_EQ(lookup("x"), x);
  fundon();
  newfun();
  declare("y");
  EXPECT_EQ(lookup("x"), -1);
  EXPECT_EQ(vm.err, 26);
}

TEST(Symbol, ClosingAScopeReleasesItsRecordsAndStorage) {
  load("g l");
  newfun();
  declare("g", scalar(prof.int_width));
  int records = vm.nxtvar;
  pos used = vm.prused;
  newfun();
  declare("l", array(1, 50));
  newfun();
  declare("l", array(1, 50));
  EXPECT_EQ(vm.prused, used + 100);
  fundon();
  fundon();
  EXPECT_EQ(vm.nxtvar, records);
  EXPECT_EQ(vm.prused, used);
  EXPECT_EQ(vm.curfun, 0);
}

TEST(Symbol, NewStorageIsFilledWithTheTemplateValue) {
  struct Case {
    var tmpl;
    std::string bytes;  // the storage after the declaration
  } cases[] = {
      {scalar(1, 300), std::string("\x2c", 1)},
      {scalar(1, -1), std::string("\xff", 1)},
      {scalar(prof.int_width, 258), prof.int_width == 4 ? std::string("\2\1\0\0", 4) : std::string("\2\1", 2)},
      {array(prof.int_width, 2), std::string(2 * prof.int_width, '\0')},
  };
  for (const Case& c : cases) {
    load("v");
    poke(vm.progend + 1, 0x77);  // what a released variable left behind
    poke(vm.progend + 2, 0x77);
    newfun();
    int r = declare("v", c.tmpl);
    EXPECT_EQ(vm.varb[r].value, addr_of(vm.progend + 1));
    EXPECT_EQ(span(vm.progend + 1, vm.prused), c.bytes);
  }
}

TEST(Symbol, AnArrayArgumentIsAdoptedWithoutStorage) {
  load("a");
  newfun();
  int r = declare("a", array(1, 5, 1234));
  EXPECT_EQ(vm.varb[r].value, 1234);
  EXPECT_EQ(vm.prused, vm.progend);
}

TEST(Limits, TheTwoHundredAndSecondNameRecords18) {
  load("v");
  newfun();
  for (int i = 0; i < prof.var_records; ++i) declare("v");
  EXPECT_EQ(vm.err, 0);
  pos used = vm.prused;
  declare("v");
  EXPECT_EQ(vm.err, 18);
  EXPECT_EQ(vm.nxtvar, prof.var_records);
  EXPECT_EQ(vm.prused, used);
  EXPECT_EQ(vm.funb[0].last, prof.var_records - 1);
}

TEST(Limits, TheHundredAndFifteenthScopeRecords17AndLeavesNoTrace) {
  load("p q");
  for (int i = 0; i < prof.frame_records; ++i) newfun();
  EXPECT_EQ(vm.err, 0);
  EXPECT_EQ(vm.curfun, prof.frame_records - 1);
  declare("q");
  const frame below = vm.funb[vm.curfun];
  int records = vm.nxtvar;
  pos used = vm.prused;

  newfun();
  EXPECT_EQ(vm.err, 17);
  declare("p");  // a parameter bound in the scope that failed to open
  EXPECT_EQ(vm.funb[vm.curfun].last, below.last);
  fundon();
  EXPECT_EQ(vm.curfun, prof.frame_records - 1);
  EXPECT_EQ(vm.nxtvar, records);
  EXPECT_EQ(vm.prused, used);
  EXPECT_EQ(vm.funb[vm.curfun].first, below.first);
  EXPECT_EQ(vm.funb[vm.curfun].last, below.last);
  EXPECT_EQ(lookup("q"), records - 1);
  EXPECT_EQ(lookup("p"), -1);

  // A reset forgets a failed open that was never paired with its fundon.
  newfun();
  load("p");
  newfun();
  declare("p");
  EXPECT_EQ(lookup("p"), 0);
  EXPECT_EQ(vm.err, 0);
}

TEST(Limits, StorageEndsAtTheStorageLimit) {
  struct Case {
    int size;
    int64_t len;   // elements
    int code;      // error recorded
    int64_t used;  // bytes reserved
  } cases[] = {
      {1, 0, 0, 0},                                   // declared size -1: no storage
      {1, -1, 19, 0},                                 // a byte count below zero
      {prof.int_width, int_max / prof.int_width + 1, 19, 0},  // beyond the profile's int
      {1, int_max, 19, 0},
  };
  for (const Case& c : cases) {
    load("v");
    newfun();
    int r = declare("v", array(c.size, wrap(c.len)));
    EXPECT_EQ(vm.err, c.code) << c.len;
    EXPECT_EQ(vm.prused - vm.progend, c.used) << c.len;
    EXPECT_EQ(vm.varb[r].value, addr_of(vm.progend + 1)) << c.len;
    EXPECT_EQ(vm.nxtvar, r + 1) << c.len;
  }

  // The last byte that storage may take is the storage limit itself.
  load("v w");
  newfun();
  const int room = prof.storage_limit - vm.progend;
  declare("v", array(1, room));
  EXPECT_EQ(vm.err, 0);
  EXPECT_EQ(vm.prused, prof.storage_limit);
  int w = declare("w", scalar(1, 5));
  EXPECT_EQ(vm.err, 19);
  EXPECT_EQ(vm.prused, prof.storage_limit);
  EXPECT_EQ(vm.varb[w].value, addr_of(prof.storage_limit + 1));
  EXPECT_EQ(peek(prof.storage_limit + 1), 0);
}

}  // namespace
