// The checking build's comparison of a piece with its text: every call
// above the engine is made once, by the piece's run, and the text's run
// takes what it did from the record; a difference in the calls the two
// make ends the process.
#include <gtest/gtest.h>

#include <functional>

#include "decoded/decoded.h"
#include "fixture.h"
#include "host.h"
#include "stack.h"

namespace {

void call(std::initializer_list<word> args) {
  for (word a : args) pushint(a);
  MC(static_cast<int>(args.size()));
}

// A number from 0 to 999 (user call 1033): each draw moves the generator
// on, so a second call shows as the next number.
word draw(word n = 1000) {
  call({n, 1033});
  return toptoi();
}

void seed(word s) {
  call({s, 1034});
  toptoi();
}

void compare(const std::function<void()>& text, const std::function<void()>& use) {
  use_piece([&] { text(); }, [&] { use(); }, "a test piece", 0);
}

TEST(Compare, EachCallIsMadeOnceAndTheTextSeesItsResult) {
  if (!checking_build) GTEST_SKIP() << "only the checking build compares";
  load("");
  seed(7);
  const word first = draw(), second = draw();
  seed(7);
  word by_piece = -1, by_text = -1;
  compare([&] { by_text = draw(); }, [&] { by_piece = draw(); });
  EXPECT_EQ(by_piece, first);
  EXPECT_EQ(by_text, first);
  EXPECT_EQ(draw(), second);
}

TEST(Compare, BytesACallWroteAreThereForTheText) {
  if (!checking_build) GTEST_SKIP() << "only the checking build compares";
  load("");
  const pos at = 100;
  int by_text = 0;
  // Service 16 fills 3 bytes with 'z'; the text reads one back.
  compare(
      [&] {
        call({addr_of(at), 3, 'z', 16});
        toptoi();
        by_text = peek(at + 2);
      },
      [&] {
        call({addr_of(at), 3, 'z', 16});
        toptoi();
      });
  EXPECT_EQ(by_text, 'z');
  EXPECT_EQ(span(at, at + 3), std::string("zzz") + '\0');
}

// Pieces whose text makes other calls than the piece: each ends the
// process, naming the difference.
struct differing {
  const char* name;
  std::function<void()> text, use;
  const char* says;
};

TEST(CompareDeathTest, ADifferentCallIsADisagreement) {
  if (!checking_build) GTEST_SKIP() << "only the checking build compares";
  const differing cases[] = {
      {"another argument", [] { draw(999); }, [] { draw(); }, "the arguments of a call"},
      {"one call more", [] { draw(), draw(); }, [] { draw(); }, "a call the decoded piece did not make"},
      {"one call fewer", [] {}, [] { draw(); }, "a call the text did not make"},
      {"from another place", [] { ++vm.cursor, draw(); }, [] { draw(); }, "the cursor where a call is made"},
      {"another kind", [] { returned(); }, [] { call({0, 1033}); }, "the kind of a call"},
  };
  for (const differing& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(
        {
          load("");
          pushint(0);
          compare(c.text, c.use);
        },
        c.says);
  }
}

}  // namespace
