// The PC build's device layer against the scripted DOS, BIOS and ports:
// the speaker and the tick wait, the abort key of nested runs, the
// pending key between polls and key reads, the console services, the
// line read of the standard input handle and the file read's results.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include "analyze.h"
#include "custom.h"
#include "device.h"
#include "dosapi.h"
#include "dosfake.h"
#include "enter.h"
#include "fixture.h"
#include "stack.h"
#include "symbol.h"

namespace {

class Dos : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.clear();
    fake.passthrough = false;
    load("");
    device_reset();
  }

  static void type(std::string_view keys) {
    for (char c : keys) fake.keys.push_back({static_cast<uint8_t>(c)});
  }

  // Runs `inner` as a nested text from its byte `entry` on and prints,
  // after what it printed, "|" and the result area: the code, a comma and
  // the stop offset.
  static void run_nested(const std::string& inner, int entry = 0) {
    std::string n = std::to_string(inner.size() - 1);
    std::string e = std::to_string(entry);
    run("[ main() ]\nint r(1);\nmain [ int t; t = \"" + inner + "\"; MC(r, t + " + e + ", t + " +
        n + ", t, 11); MC('|', 1); MC(r(0), 14); MC(',', 1); MC(r(1), 14) ]\n");
  }

  // The console calls as AH:DL pairs.
  static std::vector<uint16_t> calls(std::initializer_list<std::pair<uint8_t, uint8_t>> list) {
    std::vector<uint16_t> v;
    for (auto [ah, dl] : list) v.push_back(hilo(ah, dl));
    return v;
  }
};

using port_log = std::vector<std::pair<uint16_t, uint8_t>>;

// ---- the speaker and the tick wait ----

TEST_F(Dos, BeepProgramsTheDivisorAndRestoresTheGate) {
  struct tone {
    int frequency;
    uint16_t divisor;
  };
  // 1190000 / f with the remainder dropped; only its low 16 bits reach
  // the timer (1190000 = 18 * 65536 + 10352); no frequency counts as 0.
  for (tone t : {tone{1000, 1190}, tone{1, 10352}, tone{0, 0}, tone{-5, 0}}) {
    SCOPED_TRACE(t.frequency);
    fake.port_writes.clear();
    fake.speaker = 0xe4;  // bits 7, 6, 5 and 2 set, the gate bits clear
    beep(t.frequency, 0);
    EXPECT_EQ(fake.port_writes, (port_log{{0x43, 0xb6},
                                          {0x42, static_cast<uint8_t>(t.divisor)},
                                          {0x42, static_cast<uint8_t>(t.divisor >> 8)},
                                          {0x61, 0x87},
                                          {0x61, 0xe4}}));
  }
}

TEST_F(Dos, TickWaitCountsTicksAcrossTheWrapOfTheLowWord) {
  struct wait {
    uint32_t start;
    int duration;
    int reads;  // the start, then one read per tick until the last
  };
  for (wait w : {wait{100, 10, 11}, wait{65530, 10, 11}, wait{0x2fffe, 3, 4}, wait{7, 0, 2},
                 wait{3, -5, 2}}) {
    SCOPED_TRACE(w.start);
    fake.ticks = w.start;
    fake.tick_step = 1;
    fake.tick_reads = 0;
    fake.port_writes.clear();
    beep(440, w.duration);
    EXPECT_EQ(fake.tick_reads, w.reads);
    // The speaker went off after the wait, never before.
    ASSERT_EQ(fake.port_writes.size(), 5u);
    EXPECT_EQ(fake.port_writes[4], (std::pair<uint16_t, uint8_t>{0x61, 0}));
  }
}

TEST_F(Dos, ServiceSeventeenSoundsTheSpeaker) {
  fake.tick_step = 1;
  run("[ MC(MC(2000, 2, 17), 14) ]\n");
  EXPECT_EQ(vm.err, 0);
  EXPECT_EQ(fake.screen, "0");
  ASSERT_EQ(fake.port_writes.size(), 5u);
  EXPECT_EQ(fake.port_writes[1].second, 595 & 0xff);
  EXPECT_EQ(fake.tick_reads, 3);
}

// ---- the abort key ----

TEST_F(Dos, EscTestPollsOnlyInsideANestedRun) {
  type("\x1b");
  vm.applvl = 0;
  stbegin();
  EXPECT_EQ(vm.err, 0);
  EXPECT_TRUE(fake.console.empty());
  EXPECT_EQ(fake.keys.size(), 1u);  // the ESC stays in the keyboard

  vm.applvl = 1;
  stbegin();
  EXPECT_EQ(vm.err, 99);
  // Taken away by the key read without an echo: the poll was the only call.
  EXPECT_EQ(fake.console, calls({{0x06, 0xff}}));
  EXPECT_EQ(get_key(), 26);  // nothing pending: 07h asks the (empty) script
}

TEST_F(Dos, InputFromAFileOrAPipeIsNotPolledForEsc) {
  // Standard input that is no keyboard: the nested run polls nothing, so
  // the ESC in it is not the abort key but the next byte to read.
  fake.keyboard = false;
  type("\x1b");
  run_nested("[ MC(65, 1); MC(66, 1) ]");
  EXPECT_EQ(fake.screen, "AB|0,24");
  for (uint16_t call : fake.console) EXPECT_NE(call, hilo(0x06, 0xff));
  EXPECT_EQ(get_key(), 27);
}

TEST_F(Dos, AnotherKeyStaysPendingForTheKeyRead) {
  type("a");
  vm.applvl = 1;
  stbegin();
  EXPECT_EQ(vm.err, 0);
  EXPECT_EQ(get_key(), 'a');
  EXPECT_EQ(fake.console, calls({{0x06, 0xff}, {0x06, 'a'}}));
}

TEST_F(Dos, EscEndsTheNestedRunAtTheStatementThatPolled) {
  // "[" polls first; ESC arrives for the second statement inside.
  fake.keys.push_back({27, 2});
  run_nested("[ MC(65, 1); MC(66, 1); MC(67, 1) ]");
  EXPECT_EQ(vm.err, 0);
  EXPECT_EQ(fake.screen, "A|99,13");
}

TEST_F(Dos, EscAtTheTopLevelIsAKeyLikeAnyOther) {
  type("\x1b");
  run("[ MC(65, 1); MC(MC(2), 14) ]\n");
  EXPECT_EQ(vm.err, 0);
  EXPECT_EQ(fake.screen, "A\x1b" "27");
}

TEST_F(Dos, EscTypedWhileANestedRunWaitsForAKeyIsDelivered) {
  // The polls of the block and of its statement find nothing; the key
  // read then gets the ESC.
  fake.keys.push_back({27, 2});
  run_nested("[ MC(MC(2), 14) ]");
  EXPECT_EQ(fake.screen, "\x1b" "27|0,17");
}

// ---- the pending key ----

TEST_F(Dos, PolledKeyIsReadWithoutWaitingAndEchoed) {
  type("x");
  run("[ MC(MC(12), 14); MC(MC(2), 14) ]\n");
  EXPECT_EQ(fake.screen, "120x120");
  EXPECT_EQ(fake.console, calls({{0x06, 0xff}, {0x02, '1'}, {0x02, '2'}, {0x02, '0'},
                                 {0x06, 'x'}, {0x02, '1'}, {0x02, '2'}, {0x02, '0'}}));
}

TEST_F(Dos, EachPollReplacesThePendingKey) {
  struct pollcase {
    const char* keys;
    const char* program;
    const char* screen;
  };
  // 26 is what the exhausted script gives a key read (07h).
  for (pollcase c : {
           pollcase{"ab", "[ MC(12); MC(12); MC(MC(2), 14); MC(MC(2), 14) ]\n", "b98\x1a" "26"},
           pollcase{"a", "[ MC(12); MC(MC(12), 14); MC(MC(2), 14) ]\n", "0\x1a" "26"},
           pollcase{"ab", "[ MC(MC(2), 14); MC(MC(12), 14) ]\n", "a9798"},
           pollcase{"", "[ MC(MC(12), 14) ]\n", "0"},
       }) {
    SCOPED_TRACE(c.program);
    fake.clear();
    fake.passthrough = false;
    type(c.keys);
    run(c.program);
    EXPECT_EQ(fake.screen, c.screen);
  }
}

TEST_F(Dos, NestedRunPollsHoldAKeyOnlyUntilTheNextPoll) {
  // "[" takes the key; the statement's own poll then replaces it with 0.
  type("k");
  run_nested("[ MC(1, 1) ]");
  EXPECT_EQ(get_key(), 26);
  // A key read between the two polls still receives it.
  fake.clear();
  fake.passthrough = false;
  type("k");
  run_nested("[ MC(MC(2), 14) ]", 2);  // entry on the inner statement: one poll
  EXPECT_EQ(fake.screen, "k107|0,16");  // stopped before the "]"
}

TEST_F(Dos, LineReadDoesNotSeeThePendingKey) {
  type("k");
  fake.input = "line\n";
  key_status();
  get_line(100);
  EXPECT_EQ(span(100, 104), std::string("line\0", 5));
  EXPECT_EQ(get_key(), 'k');
}

// ---- the console services ----

TEST_F(Dos, CharacterServicesUseDirectOutputAndTextUsesCharacterOutput) {
  run("[ int s; s = \"a\nb\"; MC(10, 1); MC(0, 1); MC(256, 1); MC(s, s + 2, 13); MC(-5, 14) ]\n");
  EXPECT_EQ(vm.err, 0);
  EXPECT_EQ(fake.screen, std::string("\n\"\0a\r\nb-5", 9));
  EXPECT_EQ(fake.console, calls({{0x06, 10}, {0x06, '"'}, {0x06, 0}, {0x02, 'a'}, {0x02, 13},
                                 {0x02, 10}, {0x02, 'b'}, {0x02, '-'}, {0x02, '5'}}));
}

TEST_F(Dos, ByteTwoFiftyFiveWritesNothingAndEatsAWaitingKey) {
  type("qr");
  run("[ MC(255, 1); MC(-1, 1); MC(MC(2), 14) ]\n");
  EXPECT_EQ(fake.screen, "\x1a" "26");
  EXPECT_TRUE(fake.keys.empty());
}

TEST_F(Dos, KeyReadGivesUnsignedCodesAsACharEntry) {
  fake.keys.push_back({200});
  load("");
  pushint(2);
  MC(1);
  ASSERT_EQ(vm.top, 0);
  EXPECT_EQ(vm.stackb[0].size, 1);
  EXPECT_EQ(vm.stackb[0].value, 200);
  EXPECT_EQ(fake.console, calls({{0x07, 0}, {0x06, 200}}));
}

TEST_F(Dos, UserCallsSetTheCursorShapesAndSevenIsTheConstant) {
  run("[ MC(1000); MC(1001); MC(1002); MC(MC(1003), 14) ]\n");
  EXPECT_EQ(vm.err, 0);
  EXPECT_EQ(fake.cursor_shapes, (std::vector<uint16_t>{0x0d0e, 0x2000, 0x000e}));
  EXPECT_EQ(fake.screen, "7");
  for (const char* bad : {"[ MC(5, 1004) ]\n", "[ MC(1005) ]\n", "[ MC(1, 1000) ]\n"}) {
    SCOPED_TRACE(bad);
    run(bad);
    EXPECT_EQ(vm.err, 24);
  }
}

TEST_F(Dos, ServiceTenEndsTheProcessThroughTerminate) {
  EXPECT_EXIT(run("[ MC(1, 2, 10); MC(66, 1) ]\n"), ::testing::ExitedWithCode(0), "");
}

// A pending break (the host's signal) ends the run at the next statement
// through terminate, with 128 + the signal's number; a long tone stops.
TEST_F(Dos, PendingBreakEndsTheRunAtTheNextStatement) {
  fake.signal = 15;
  hook_wanted = 1;  // as the host's handler sets it beside the break flag
  EXPECT_EXIT(run("[ MC(66, 1) ]\n"), ::testing::ExitedWithCode(143), "");
  fake.tick_step = 1;
  fake.tick_reads = 0;
  beep(440, 30000);
  EXPECT_LT(fake.tick_reads, 5);
}

// Ctrl-C (a pending interrupt) during a nested run ends that run with
// error 99, as ESC does, and is taken away, so the caller goes on; any
// other signal, and Ctrl-C at the top level, end the process.
TEST_F(Dos, InterruptEndsANestedRunLikeEscAndTheProcessAtTheTop) {
  vm.applvl = 1;
  fake.signal = SIGINT;
  stbegin();
  EXPECT_EQ(vm.err, 99);
  EXPECT_EQ(fake.signal, 0);
  EXPECT_TRUE(fake.console.empty());  // no poll: the statement has stopped
  vm.err = 0;
  fake.signal = SIGTERM;
  EXPECT_EXIT(stbegin(), ::testing::ExitedWithCode(128 + SIGTERM), "");
  vm.applvl = 0;
  fake.signal = SIGINT;
  EXPECT_EXIT(stbegin(), ::testing::ExitedWithCode(128 + SIGINT), "");
}

// ---- the line read of service 15 ----

TEST_F(Dos, LineReadFollowsThePcLineRules) {
  struct linecase {
    std::string input;
    std::string first, second;  // two reads in a row
    int ended;                  // reads that found the input at its end
  };
  const std::string x600(600, 'x');
  const std::string cr511(511, '\r');
  for (const linecase& c : {
           linecase{"ab\r\ncd\n", "ab", "cd", 0},
           linecase{"ab", "ab", "", 1},
           linecase{"a\x1a" "b\n", "a", "b", 0},
           linecase{"\n\n", "", "", 0},
           linecase{x600 + "\n", x600.substr(0, 511), x600.substr(511), 0},
           linecase{cr511 + "z\n", "", "z", 0},
           linecase{"", "", "", 2},
       }) {
    SCOPED_TRACE(c.first);
    load("");
    fake.input = c.input;
    fake.input_at = 0;
    int ended = 0;
    for (const std::string* want : {&c.first, &c.second}) {
      for (int i = 0; i < 3; ++i) poke(1000 + i, 'z');  // stale bytes
      ended += get_line(1000) ? 0 : 1;
      EXPECT_EQ(span(1000, 1000 + static_cast<pos>(want->size())), *want + '\0');
    }
    EXPECT_EQ(ended, c.ended);
  }
}

TEST_F(Dos, LineServiceGivesTheLengthAndEndsAtTheBufferEnd) {
  fake.input = "hello\n";
  run("[ char b(9); MC(MC(b, 15), 14); MC(b, b + 4, 13) ]\n");
  EXPECT_EQ(fake.screen, "5hello");
  // Two bytes from the end: one character and the zero byte fit.
  load("");
  fake.input = "abc\n";
  fake.input_at = 0;
  get_line(prof.buffer_size - 2);
  EXPECT_EQ(peek(prof.buffer_size - 2), 'a');
  EXPECT_EQ(peek(prof.buffer_size - 1), 0);
}

// ---- files ----

// The end of a file and a read that fails give different results: a run
// mode program whose read fails is not taken for one that ended.
TEST_F(Dos, FileReadTellsAFailedReadFromTheEnd) {
  uint8_t b[8];
  fake.input = "ab";
  EXPECT_EQ(file_read(file_stdin(), b, sizeof b), 2);
  EXPECT_EQ(file_read(file_stdin(), b, sizeof b), -1);
  fake.input_fails = true;
  EXPECT_EQ(file_read(file_stdin(), b, sizeof b), read_failed);
}

}  // namespace
