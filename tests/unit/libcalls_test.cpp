// The library's machine calls refuse what they cannot do safely: a
// target, array, string or map that reaches outside the buffer, or the
// wrong number of arguments, is error 24 with nothing written.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixture.h"

namespace {

// Address values: one well after the text, and the buffer's last byte.
const std::string far = "30000";
const std::string last = std::to_string(prof.buffer_size);

// True when no byte after the text was written.
bool untouched() {
  for (pos p = vm.progend + 1; p < prof.buffer_size; ++p)
    if (vm.pr[p] != 0) return false;
  return true;
}

TEST(LibCalls, BadArgumentsRecord24AndWriteNothing) {
  const std::string cases[] = {
      "MC(1030)",                                        // no format
      "MC(1, 2, 1033)",                                  // one argument too many
      "MC(1032, 1032)",                                  // one too many
      "MC(0, 1030)",                                     // a format outside the buffer
      "MC(\"%s\", 0, 1030)",                             // a %s outside the buffer
      "MC(" + far + ", -1, \"%d\", 5, 1031)",            // a negative max
      "MC(" + last + ", 5, \"%d\", 5, 1031)",            // a target past the buffer's end
      "MC(" + far + ", 9, 0, 1031)",                     // no format
      "MC(\"12\", 0, 1036)",                             // a result outside the buffer
      "MC(\"12\", " + last + ", 1036)",                  // an int past the buffer's end
      "MC(0, " + last + ", 5, 1037)",                    // a line past the buffer's end
      "MC(0, " + far + ", -1, 1037)",                    // a negative max
      "MC(\"a b\", 32, 0, " + far + ", -1, 1038)",       // a field into a negative max
      "MC(0, 32, 0, " + far + ", 5, 1038)",              // a field of no string
      "MC(\"a b\", 32, " + far + ", 40000, 1039)",       // split into an array past the end
      "MC(\"a b\", 32, " + far + ", -1, 1039)",          // split into a negative count
      "MC(" + far + ", 40000, 1040)",                    // a sort past the buffer's end
      "MC(" + far + ", -1, 1040)",                       // a negative count
      "MC(" + far + ", " + far + ", 40000, 1041)",       // both arrays past the end
      "MC(" + last + ", 1, 1042)",                       // strings past the end
      "MC(0, 100, 1043)",                                // a map outside the buffer
      "MC(" + last + ", 100, 1043)",                     // a map past the buffer's end
      "MC(" + far + ", \"k\", 1044)",                    // no map there
      "MC(" + far + ", \"k\", 1, 0, 1045)",              // no map to set
      "MC(" + far + ", 0, 1046)",                        // no map to read
      "MC(" + far + ", 1048)",                           // no map to count
      "MC(" + far + ", " + far + " - 2, 1049)",          // a range ending before its start
      "MC(0, 1050)",                                     // a name outside the buffer
      "MC(\"x\", 0, 1051)",                              // a new name outside it
      "MC(0, 1, 1052)",                                  // an append of no name
      "MC(\"HOME\", " + far + ", -1, 1053)",             // a value into a negative max
  };
  for (const std::string& call : cases) {
    SCOPED_TRACE(call);
    run("[ " + call + " ]");
    EXPECT_EQ(vm.err, 24);
    EXPECT_TRUE(untouched());
  }
}

// A map the program overwrote reads as no map: error 24, never a read or
// write outside its array.
TEST(LibCalls, ADamagedMapIsNoMap) {
  const std::string map = far;
  const std::string setup = "[ MC(" + map + ", 100, 1043); MC(" + map + ", \"key\", 5, 0, 1045); ";
  const std::string damage[] = {
      "MC(" + map + " + 4, 1, 9, 16)",     // the size
      "MC(" + map + " + 8, 1, 3, 16)",     // the hash table's size
      "MC(" + map + " + 12, 1, 99, 16)",   // the count
      "MC(" + map + " + 16, 1, 255, 16)",  // where the records end
      // a hash table of 2^30 slots, whose table size wraps at 32 bits
      "MC(" + map + " + 8, 3, 0, 16); MC(" + map + " + 11, 1, 64, 16)",
  };
  for (const std::string& d : damage) {
    SCOPED_TRACE(d);
    run(setup + d + "; MC(" + map + ", \"key\", 1044) ]");
    EXPECT_EQ(vm.err, 24);
  }
}

// The value of the variable r that the run declared.
word result() {
  for (int i = 0; i < vm.nxtvar; ++i)
    if (std::strcmp(vm.varb[i].name, "r") == 0) return peekint(pos_of(vm.varb[i].value));
  ADD_FAILURE() << "no variable r";
  return 0;
}

// The buffer's last bytes may be used as any others: a call whose string,
// target, int or map ends exactly on the last byte works, and writes no
// byte but those it names. The last 8 bytes start out as x's.
TEST(LibCalls, TheBuffersLastBytesWork) {
  using namespace std::string_literals;
  const int w = prof.int_width;
  const std::string top = std::to_string(prof.buffer_size);
  const std::string in = std::to_string(prof.buffer_size - 63);  // 64 bytes from here to the end
  const std::string last = std::to_string(prof.buffer_size - w + 1);   // the last int
  const std::string before = std::to_string(prof.buffer_size - 2 * w + 1);
  // The ints v, then u, little-endian, after x's: the last 8 bytes.
  auto ints = [w](int v, int u) {
    std::string t(8 - 2 * w, 'x');
    for (int x : {v, u})
      for (int i = 0; i < w; ++i) t += static_cast<char>((x >> (8 * i)) & 0xff);
    return t;
  };
  struct probe {
    std::string call;
    word want;
    std::string tail;  // the last 8 bytes after the call; "" when not looked at
  };
  const probe cases[] = {
      {"MC(" + top + ", 0, \"%d\", 5, 1031)", 1, "xxxxxxx\0"s},   // only the zero byte
      {"MC(" + top + " - 2, 2, \"%d\", 567, 1031)", 3, "xxxxx56\0"s},
      {"MC(\"5\", " + before + ", 1036); r = MC(\"-7\", " + last + ", 1036)", 1, ints(5, -7)},
      {"MC(\"5\", " + before + ", 1036); MC(\"-7\", " + last + ", 1036); r = MC(" + before + ", 2, 1040)", 0,
       ints(-7, 5)},
      {"MC(" + top + ", " + top + ", 1049)", 0, "xxxxxxxx"},
      // strings that end on the last byte: sorted, formatted, split
      {"MC(" + top + ", 1, 0, 16); a(0) = " + top + " - 1; r = MC(a, 1, 1042)", 0, "xxxxxxx\0"s},
      {"MC(" + top + ", 1, 0, 16); r = MC(" + top + " - 7, 2, \"%s|\", " + top + " - 1, 1031)", 2, "x|\0xxxx\0"s},
      {"MC(" + top + ", 1, 0, 16); MC(" + top + " - 2, 1, 32, 16); r = MC(" + top + " - 3, 32, a, 2, 1039)", 2,
       "xxxxx\0x\0"s},
      {"MC(\"a b\", 32, 1, " + top + ", 0, 1038)", 1, "xxxxxxx\0"s},
      {"MC(" + in + ", 64, 1043); MC(" + in + ", \"k\", 9, 0, 1045); r = MC(" + in + ", 0, 1046)", 9, ""},
  };
  for (const probe& c : cases) {
    SCOPED_TRACE(c.call);
    run("[ int r, a(1); MC(" + top + " - 7, 8, 120, 16); r = " + c.call + " ]");
    EXPECT_EQ(vm.err, 0);
    EXPECT_EQ(result(), c.want);
    const pos from = vm.progend + 65, to = prof.buffer_size - 65;
    EXPECT_EQ(span(from, to), std::string(static_cast<size_t>(to - from + 1), '\0'))
        << "a byte before the last 64 was written";
    if (!c.tail.empty()) {
      EXPECT_EQ(span(prof.buffer_size - 8, prof.buffer_size - 1), c.tail);
    }
  }
}

}  // namespace
