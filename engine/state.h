// The interpreter's global state: the program buffer and its positions,
// the run flags, the value stack, the variable table and the frame table.
// All of it lives for the whole process; `reset` sets it as a run begins.
#pragma once

#include <cstdint>

#include "profile.h"

// A position in the program buffer: the offset of a byte from `pr`.
// The byte at position p has the address value p + 1, so no byte has the
// address value 0 and every address value is positive in 16 bits.
using pos = int32_t;
inline constexpr pos nopos = -1;

constexpr word addr_of(pos p) { return p + 1; }
// The most negative address value names no byte: its position wraps to
// the largest one, which lies outside the buffer like every other such.
constexpr pos pos_of(word a) { return static_cast<pos>(static_cast<uint32_t>(a) - 1u); }

// A stack entry. `value` holds the datum of an actual entry ('A'), or the
// location of an lvalue entry ('L'): a positive location is the address
// value of a buffer byte, a negative one -(i + 1) names the `value` field
// of variable record i.
struct entry {
  uint8_t cls;      // 0 plain, 1 array or address
  char lvalue;      // 'A' or 'L'
  uint8_t size;     // 1 or the int width
  word value;
};

// A variable record: a variable, an array or (class 'E') a function.
struct var {
  char name[8];     // canonical name, zero-padded
  uint8_t cls;      // 0 scalar, 1 array, 'E' function
  uint8_t size;     // bytes per element
  word len;         // elements: 1, or declared size + 1
  word value;       // address value of the storage, or of a function's text
};

// A frame record: one open scope.
struct frame {
  int first;        // first variable record of the scope
  int last;         // last one; first - 1 while the scope is empty
  int cache;        // record of the last hit, or -1 (the empty record)
  pos mark;         // `prused` when the scope was opened
};

inline constexpr uint8_t fun_class = 'E';

// ---- the global state, one instance per process ----
extern uint8_t* pr;        // the program buffer
extern pos prused;         // last byte in use (text, then storage)
extern pos progend;        // last character of the text being run
extern pos cursor;         // next byte to read
extern pos fname, lname;   // first and last byte of the last name or constant
extern word err;           // first error code of the run, 0 none
extern pos errat;          // `cursor` when `err` was recorded
extern word leave;         // set by return
extern word brake;         // set by break
extern word applvl;        // depth of nested runs
extern entry* stackb;      // the value stack
extern int top;            // index of the top entry, -1 when empty
extern int bottom;         // lowest entry the running text may take
extern var* varb;          // the variable table
extern int nxtvar;         // next free variable record
extern frame* funb;        // the frame table
extern int curfun;         // innermost open scope, -1 when none
extern int curglobal;      // the global scope of the running text
extern int depth;          // nesting of the recursive descent

// Deepest nesting of statements, skipped statements and factors; deeper
// text records error 16, so the descent never exhausts the machine stack.
inline constexpr int max_depth = 3000;

// Sets the whole state as `main` leaves it before loading: the buffer,
// the stack and both tables zeroed, every position and flag at its start.
void reset();

// ---- the program buffer, read and written only through these ----

// True when position p is a byte of the program buffer.
inline bool inbuf(pos p) { return static_cast<uint32_t>(p) < static_cast<uint32_t>(prof.buffer_size); }

// True when the n bytes from position p all lie in the program buffer.
inline bool inbuf(pos p, int64_t n) {
  return p >= 0 && n >= 0 && p + n <= prof.buffer_size;
}

// The n bytes from position p, for a block transfer: their address when
// they all lie in the buffer, else nullptr.
inline uint8_t* bytes(pos p, int64_t n) { return inbuf(p, n) ? pr + p : nullptr; }

// The byte at position p; a position outside the buffer reads as 0.
inline int peek(pos p) { return inbuf(p) ? pr[p] : 0; }

// Stores the low byte of b at position p; outside the buffer, nothing.
inline void poke(pos p, int b) {
  if (inbuf(p)) pr[p] = static_cast<uint8_t>(b);
}

// A byte read as a char datum of the profile.
inline word chr(int b) { return prof.char_signed ? static_cast<int8_t>(b) : static_cast<uint8_t>(b); }

// The int stored at position p, least significant byte first.
word peekint(pos p);

// Stores the low `size` bytes of v at position p, least significant first.
void pokeint(pos p, word v, int size);
