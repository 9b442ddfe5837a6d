// The global state of the interpreter and its start values.
#include "state.h"


blocks mem;
state vm;

void decoded_forget();  // decode: a new run has nothing decoded
void shapes_forget();   // decode: nor any frame shape

void reset() {
  mem = blocks{};
  vm = state{};
  decoded_forget();
  shapes_forget();
}

namespace {
// Position p + i, computed without overflow: a position near the int
// limit wraps to one that lies outside the buffer too.
pos step(pos p, int i) { return static_cast<pos>(static_cast<uint32_t>(p) + static_cast<uint32_t>(i)); }
}  // namespace

word peekint(pos p) {
  if (const uint8_t* b = bytes(p, prof.int_width)) {
    uint32_t v = 0;
    for (int i = prof.int_width - 1; i >= 0; --i) v = (v << 8) | b[i];
    return wrap(static_cast<int64_t>(v));
  }
  uint32_t v = 0;
  for (int i = prof.int_width - 1; i >= 0; --i) v = (v << 8) | static_cast<uint32_t>(peek(step(p, i)));
  return wrap(static_cast<int64_t>(v));
}

void pokeint(pos p, word v, int size) {
  auto u = static_cast<uint32_t>(v);
  uint8_t* b = bytes(p, size);
  if (b && p > decoded_hi && !(checking_build && logging_writes)) {
    for (int i = 0; i < size; ++i, u >>= 8) b[i] = static_cast<uint8_t>(u & 0xff);
    return;
  }
  for (int i = 0; i < size; ++i, u >>= 8) poke(step(p, i), static_cast<int>(u & 0xff));
}
