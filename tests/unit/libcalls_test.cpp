// The library's machine calls refuse what they cannot do safely: a
// target, array, string or map that reaches outside the buffer, or the
// wrong number of arguments, is error 24 with nothing written.
#include <gtest/gtest.h>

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

}  // namespace
