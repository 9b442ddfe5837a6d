// The language's rules that both evaluators follow: the text's recursive
// descent (analyze, stack, symbol) and the decoded code (decoded/). Each
// rule is written here once, so that the two cannot give two answers.
#pragma once

#include "state.h"

// ---- relations ----

// The comparison operators in the order the evaluator tries them.
enum relation : uint8_t { rel_equal, rel_unequal, rel_at_most, rel_at_least, rel_above, rel_below };

// True when byte c can begin a comparison operator.
inline bool begins_relation(int c) { return c == '=' || c == '!' || c == '<' || c == '>'; }

// The relation written as byte c followed by byte d, tried in the order
// "==", "!=", "<=", ">=", ">", "<"; -1 when c and d write none. The
// operator is two bytes long up to `rel_at_least`, one byte after it.
inline int relation_written(int c, int d) {
  const bool then_eq = d == '=';
  if (c == '=') return then_eq ? rel_equal : -1;
  if (c == '!') return then_eq ? rel_unequal : -1;
  if (c == '<') return then_eq ? rel_at_most : rel_below;
  if (c == '>') return then_eq ? rel_at_least : rel_above;
  return -1;
}
inline int relation_length(int op) { return op <= rel_at_least ? 2 : 1; }

// 1 when the relation holds between the signed values a and b, else 0.
inline word relate(relation op, word a, word b) {
  switch (op) {
    case rel_equal: return a == b;
    case rel_unequal: return a != b;
    case rel_at_most: return a <= b;
    case rel_at_least: return a >= b;
    case rel_above: return a > b;
    default: return a < b;
  }
}

// ---- arithmetic ----

// Quotient truncated toward zero and remainder with the sign of the
// dividend; a zero divisor gives -1 and the dividend, and the most
// negative int over -1 wraps to itself (remainder 0).
inline word quotient(word a, word b) { return b == 0 ? -1 : wrap(int64_t{a} / b); }
inline word remainder(word a, word b) { return b == 0 ? a : wrap(int64_t{a} % b); }

// ---- reading a datum through a location ----

// The datum at a location that is no buffer byte's address value, or
// whose int does not lie whole in the buffer (stack).
word load_slow(word loc, bool byte);

// The datum at location `loc` of an lvalue entry of class `cls` and
// element size `size` in the common cases, without a call: a buffer byte,
// or an int whose bytes lie in the buffer. False, with `x` unset, for
// any other location.
[[gnu::always_inline]] inline bool load_direct(word loc, int cls, int size, word& x) {
  const bool byte = cls == 0 && size == 1;
  if (loc <= 0) return false;
  const pos p = pos_of(loc);
  if (byte) {
    if (!inbuf(p)) return false;
    x = chr(vm.pr[p]);
    return true;
  }
  if (!inbuf(p, prof.int_width)) return false;
  uint32_t v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, vm.pr + p, prof.int_width);
  } else {
    for (int i = prof.int_width - 1; i >= 0; --i) v = (v << 8) | vm.pr[p + i];
  }
  x = wrap(static_cast<int64_t>(v));
  return true;
}

// The datum at location `loc` of an lvalue entry of class `cls` and
// element size `size`: one char byte read as the profile reads a char, or
// an int.
[[gnu::always_inline]] inline word load(word loc, int cls, int size) {
  word x;
  if (load_direct(loc, cls, size, x)) return x;
  return load_slow(loc, cls == 0 && size == 1);
}

// ---- array elements ----

// The address value of element `index` of array record r, or 0 when the
// index is out of range (error 6 is the caller's to record): below 0 or
// not below `len` when `len` is 2 or more, or an element that does not
// lie in the program buffer. A `len` below 2 means no bound test.
inline word element_at(const var& r, word index) {
  if (r.len >= 2 && (index < 0 || index >= r.len)) return 0;
  const word a = wrap(int64_t{r.value} + int64_t{index} * r.size);
  return inbuf(pos_of(a), r.size) ? a : 0;
}

// ---- storing through an lvalue ----

// Writes the low `size` bytes of v through location `loc`: the buffer
// bytes of a positive location, the `value` field of the variable record
// a negative one names.
inline void store(word loc, word v, int size) {
  if (loc < 0) {
    const int i = -(loc + 1);
    if (i < prof.var_records) vm.varb[i].value = v;
    return;
  }
  pokeint(pos_of(loc), v, size);
}

// Stores v through the target entry of an assignment: the int width for
// an array name (its address value is replaced), else the target's size.
// False, with nothing written, when the target is no lvalue (error 14 is
// the caller's to record).
inline bool store_through(const entry& target, word v) {
  if (target.lvalue != 'L') return false;
  store(target.value, v, target.cls != 0 ? prof.int_width : target.size);
  return true;
}

// ---- the order of a name's lookup ----

// The frames a lookup searches now, in order, each open frame once: the
// current frame, then the running text's global frame when it lies below
// the current one, then the library frame (frame 0) when neither of the
// others is it. `role` tells which of the three each one is.
enum frame_role : uint8_t { role_current, role_global, role_library };
struct search_order {
  int count = 0;
  int frame[3];
  frame_role role[3];
};

// Whether a lookup goes on past the current frame (which it searches
// whenever a scope is open) to the global frame, and to the library frame.
inline bool searches_global() { return vm.curglobal >= 0 && vm.curglobal < vm.curfun; }
inline bool searches_library() { return vm.curfun > 0 && vm.curglobal != 0; }

inline search_order frames_searched() {
  search_order s;
  const int cur = vm.curfun;
  if (cur < 0) return s;
  s.frame[s.count] = cur;
  s.role[s.count++] = role_current;
  if (searches_global()) {
    s.frame[s.count] = vm.curglobal;
    s.role[s.count++] = role_global;
  }
  if (searches_library()) {
    s.frame[s.count] = 0;
    s.role[s.count++] = role_library;
  }
  return s;
}

// The frame that plays role r in a lookup now, and the role frame f plays.
inline int frame_in_role(frame_role r) { return r == role_current ? vm.curfun : r == role_global ? vm.curglobal : 0; }
inline frame_role role_of(int f) {
  return f == vm.curfun ? role_current : f == vm.curglobal ? role_global : role_library;
}
