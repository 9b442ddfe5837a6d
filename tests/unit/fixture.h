// Test helpers: load a text into the program buffer as the IPL loader
// would, run it, and read back what the engine left there.
#pragma once

#include <string>
#include <string_view>

#include "enter.h"
#include "state.h"

// Resets the interpreter and stores `text` from the buffer's start
// (zero bytes and carriage returns dropped); `cursor` back at the start.
inline void load(std::string_view text) {
  reset();
  for (char c : text)
    if (c != 0 && c != '\r') poke(vm.cursor++, static_cast<unsigned char>(c));
  vm.progend = vm.cursor - 1;
  vm.prused = vm.progend;
  vm.cursor = 0;
}

// Loads `text` and runs it as the interpreter runs its IPL file.
inline void run(std::string_view text) {
  load(text);
  run_top();
}

// The bytes from position p to q inclusive.
inline std::string span(pos p, pos q) {
  std::string s;
  for (pos i = p; i <= q; ++i) s += static_cast<char>(peek(i));
  return s;
}
