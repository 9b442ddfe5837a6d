// A scripted stand-in for the PC's DOS, BIOS and ports, for the PC
// build's tests: keys the test types, console bytes and port writes it
// can read back, and a tick count it moves by hand.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

struct dosfake {
  // A key and the number of polls that find nothing before it arrives; a
  // key read waits for it in any case.
  struct key {
    uint8_t code;
    int after = 0;
  };
  std::deque<key> keys;
  // What the standard input handle reads (function 3Fh on handle 0).
  std::string input;
  size_t input_at = 0;
  // Reads of the standard input handle fail (the carry flag) once the
  // input's bytes are taken, as a directory in its place does.
  bool input_fails = false;
  // What function 44h says of the standard input handle: the console's
  // keyboard, or a file (standing for a file or a pipe).
  bool keyboard = true;

  // Console bytes, in order, of 02h and of 06h (DL other than FFh).
  std::string screen;
  // AH:DL of every console call (02h, 06h, 07h), in order.
  std::vector<uint16_t> console;
  // Console bytes also go to standard output, so that tests written
  // against the host's standard output see them there.
  bool passthrough = true;

  // Every port write, in order, and what port 61h reads.
  std::vector<std::pair<uint16_t, uint8_t>> port_writes;
  uint8_t speaker = 0;

  // The BIOS tick count and what each read adds to it afterwards.
  uint32_t ticks = 0;
  uint32_t tick_step = 0;
  int tick_reads = 0;

  // What the host's break flag holds: a signal's number, 0 for none.
  int signal = 0;

  // CX of every cursor-shape call.
  std::vector<uint16_t> cursor_shapes;

  // Back to an empty script.
  void clear() { *this = dosfake{}; }
};

extern dosfake fake;
