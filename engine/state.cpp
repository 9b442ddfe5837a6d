// The global state of the interpreter and its start values.
#include "state.h"

#include <cstring>

#include "decoded/decoded.h"
#include "decoded/pools.h"
#include "host.h"

blocks mem;
state vm;
volatile std::sig_atomic_t hook_wanted;

void reset() {
  mem = blocks{};
  vm = state{};
  calls_reset();
  decoded_forget();
  shapes_forget();
  comparisons_reset();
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

void pokeint_bytes(pos p, word v, int size) {
  auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < size; ++i, u >>= 8) poke(step(p, i), static_cast<int>(u & 0xff));
}

namespace {
// What every block write does first: the bytes are logged, and the
// pieces read from them forgotten.
void before_write(pos p, int64_t n) {
  if (checking_build && logging_writes)
    for (int64_t i = 0; i < n; ++i) log_write(p + static_cast<pos>(i));
  decoded_changed(p, n);
}
}  // namespace

void write_bytes(pos p, const uint8_t* src, int64_t n) {
  if (n <= 0 || !inbuf(p, n)) return;
  before_write(p, n);
  std::memcpy(vm.pr + p, src, static_cast<size_t>(n));
}

void move_bytes(pos to, pos from, int64_t n) {
  if (n <= 0 || !inbuf(to, n) || !inbuf(from, n)) return;
  before_write(to, n);
  std::memmove(vm.pr + to, vm.pr + from, static_cast<size_t>(n));
}
