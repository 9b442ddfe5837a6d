// Where a console line goes once a device layer has read it: service
// 15's line into the program buffer, the debugger's command into a text.
// Each device layer reads a line its own way and hands its bytes, one at
// a time and without the line end, to one of these.
#pragma once

#include "state.h"

// Service 15's line: the bytes from position p on, those that would pass
// the buffer's end dropped; `end` writes the zero byte after them.
struct buffer_line {
  pos p;
  void operator()(int c) {
    if (inbuf(p + 1)) poke(p++, c);
  }
  void end() { poke(p, 0); }
};

// A line for the interpreter itself: at most room - 1 bytes into out;
// `end` drops a carriage return before the line end (a line of a file
// written with CR LF), ends the text with a zero byte and returns its
// length.
struct text_line {
  char* out;
  int room;
  int n = 0;
  void operator()(int c) {
    if (n < room - 1) out[n++] = static_cast<char>(c);
  }
  int end() {
    if (n > 0 && out[n - 1] == '\r') --n;
    out[n] = 0;
    return n;
  }
};

// Hands the bytes that `next` gives (a byte, or -1 at the end of the
// input) to `put` up to the first line feed, which is taken and dropped;
// false when the input had already ended.
template <class Next, class Put>
bool split_line(Next next, Put& put) {
  int c = next();
  if (c < 0) return false;
  for (; c >= 0 && c != '\n'; c = next()) put(c);
  return true;
}
