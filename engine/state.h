// The interpreter's global state: the program buffer and its positions,
// the run flags, the value stack, the variable table and the frame table.
// All of it lives for the whole process in one instance, `vm`; `reset`
// sets it as a run begins.
//
// The system's short names, and where each thing happens:
//
//   vm         the interpreter's state, below; `mem` its fixed blocks
//   context    the part of `vm` a nested run gives back to its caller
//   run_top    run the loaded text as the IPL file runs; `run_nested`
//              run a second text for service 11 (enter)
//   pr         the program buffer: the text, then variable storage
//   prused     last byte in use of the buffer (text, then storage)
//   progend    last character of the text being run
//   cursor     the scan position: the next byte of text to read
//   fname      first byte of the last name or constant scanned
//   lname      last byte of it
//   err        first error code of the run (utility: `error`)
//   errat      `cursor` when `err` was recorded; `errcall` the call in
//              the running text that led there
//   leave      set by "return"; `brake` set by "break"
//   applvl     depth of nested runs (service 11)
//   stackb     the value stack (stack: `push`, `pop`, `toptoi`, `eq`)
//   top        its top entry; `bottom` the lowest one a nested run's
//              text may take
//   toptoi     pop the top entry as an int datum ("top to int")
//   dupe, eq   duplicate the top entry; assign through the one below
//   varb       the variable table: variables, arrays and functions
//   nxtvar     its next free record
//   funb       the frame table: one frame record per open scope
//   curfun     the innermost open scope; `curglobal` the running text's
//              global scope; frame 0 is the library
//   newvar     enter a name in the current scope (symbol)
//   newfun     open a scope; `fundon` closes it ("function done")
//   addrval    look a name up: current, global, library frame (symbol)
//   canon      a name's canonical 8-byte form (symbol)
//   st         execute one statement (analyze); `skipst` pass over one
//   asgn       an expression: assignment, the top level (analyze);
//              below it `reln` (comparisons), `expr` ("+" "-"),
//              `term` ("*" "/" "%") and `factor` (operands, prefixes)
//   var_alloc  declare one declarator of "int" or "char" (analyze)
//   rem, lit   skip blanks, line ends, comments; match a literal (scan)
//   symname    scan a name; `match_const` a constant; `skip` a bracket
//   link       record a text's globals and functions (enter)
//   enter      call a function or a machine call (enter); `setarg`
//              binds one parameter
//   MC         a machine call (host.h); `machine_call` the service table
//              (mc/mc)
//   usermc     a user machine call, 1000 on (mc/custom)
//   stbegin    hook at every statement; `prbegin`, `prdone` around a
//              nested run's statement (mc/custom)
//   ipl        load the IPL file, the initial program (mc/custom)
//   device     console, keyboard, files, speaker (mc/device.h: lnx, dos)
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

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
  // The record of the last hit, tried first by the next lookup, or -1
  // (the empty record). Only a hint: it is -1 or the first record of the
  // frame with that record's name, so trying it first finds what the
  // search in order finds, and no program can tell what it holds
  // (symbol: `search`).
  int cache;
  pos mark;         // `prused` when the scope was opened
  int shape;        // the names and classes of its records (decode)
  // Changes whenever the frame is opened or gains a record, to a value no
  // frame has had before in this run: while a frame's stamp is the same,
  // its records are the same.
  uint64_t stamp;
};

inline constexpr uint8_t fun_class = 'E';

// ---- the fixed blocks, allocated once with the process ----
struct blocks {
  uint8_t buffer[prof.buffer_size];
  entry stack[prof.stack_entries];
  var vars[prof.var_records];
  frame frames[prof.frame_records];
};
extern blocks mem;

// What a run of a text changes and a nested run gives back to its caller
// whole, as one value: the scan positions, the running text's global
// scope, the ends of the value stack and the early-exit flags.
struct context {
  pos progend = 0;          // last character of the text being run
  // Not the first field: at offset 0 the compiler takes the address of
  // `vm` for it and holds that in a register across every call of the
  // descent (2 to 3% more instructions on the benchmarks).
  pos cursor = 0;           // next byte to read
  pos prused = 0;           // last byte in use (text, then storage)
  int curglobal = 1;        // the global scope of the running text
  int top = -1;             // index of the top entry, -1 when empty
  int bottom = 0;           // lowest entry the running text may take
  word leave = 0;           // set by return, cleared by the call it ends
  word brake = 0;           // set by break, cleared by the loop it ends
  pos first = 0;            // first character of the text being run
};

// ---- the interpreter's state: one struct, one instance, `vm` ----
//
// Everything the engine knows lives here or in the blocks it points to,
// for the whole process: the program buffer with its positions, the run
// flags, the value stack, the variable table and the frame table.
// `reset` assigns a fresh value to both.
struct state : context {
  pos fname = nopos;        // first byte of the last name or constant
  pos lname = nopos;        // last byte of it
  word err = 0;             // first error code of the run, 0 none
  pos errat = nopos;        // `cursor` when `err` was recorded
  // The name of the innermost call that the error unwound and that
  // stands in the text being run (from `first` to `progend`): for an
  // error in a library function, the program's call that led there.
  pos errcall = nopos;
  word applvl = 0;          // depth of nested runs (service 11)
  int depth = 0;            // nesting of the recursive descent
  bool nested_report = true;  // errors of nested runs are reported
  int nxtvar = 0;           // next free variable record
  int curfun = -1;          // innermost open scope, -1 when none
  // Scope opens that failed with error 17, still to be paired with their
  // `fundon`, and the `nxtvar` and `prused` the first of them found.
  int failed_opens = 0;
  int failed_nxtvar = 0;
  pos failed_prused = 0;
  // Counts the changes that can change what a name denotes: every
  // declaration and every scope opened or closed (symbol). While it and
  // `curglobal` stay the same, a lookup finds what it found before.
  uint64_t names_epoch = 1;
  // The last stamp given to a frame (symbol).
  uint64_t frame_stamps = 0;
  // The last byte variable storage may take: the storage limit, lower
  // while the debugger keeps an expression typed at a stop above it.
  pos storage_top = prof.storage_limit;
  // Set while the debugger waits for a call to return: `enter` then calls
  // `returned` as each function call ends.
  bool returns_watched = false;

  // The blocks, reached through pointers that never change: with the
  // blocks inside this struct the compiler holds the struct's address in
  // a register across every call of the descent, and the hot paths ran
  // about a tenth slower.
  uint8_t* pr = mem.buffer;        // the program buffer
  entry* stackb = mem.stack;       // the value stack
  var* varb = mem.vars;            // the variable table
  frame* funb = mem.frames;        // the frame table
};

extern state vm;

// Deepest nesting of statements, skipped statements and factors; deeper
// text records error 16, so the descent never exhausts the machine stack.
// A build whose machine stack is smaller (the browser's, about 1 MiB for
// all of a worker's calls) sets a lower limit with MORVIK_MAX_DEPTH.
#ifndef MORVIK_MAX_DEPTH
#define MORVIK_MAX_DEPTH 3000
#endif
inline constexpr int max_depth = MORVIK_MAX_DEPTH;

// Sets the whole state as `main` leaves it before loading: the buffer,
// the stack and both tables zeroed, every position and flag at its start.
void reset();

// ---- the program buffer, read and written only through these ----

// True when position p is a byte of the program buffer.
[[gnu::always_inline]] inline bool inbuf(pos p) { return static_cast<uint32_t>(p) < static_cast<uint32_t>(prof.buffer_size); }

// True when the n bytes from position p all lie in the program buffer.
[[gnu::always_inline]] inline bool inbuf(pos p, int64_t n) {
  return p >= 0 && n >= 0 && p + n <= prof.buffer_size;
}

// The n bytes from position p, to be read: their address when they all
// lie in the buffer, else nullptr. Writes go through the functions below.
inline const uint8_t* bytes(pos p, int64_t n) { return inbuf(p, n) ? vm.pr + p : nullptr; }

// The byte at position p; a position outside the buffer reads as 0.
inline int peek(pos p) { return inbuf(p) ? vm.pr[p] : 0; }

// ---- the one path by which bytes of the buffer are written ----
//
// Decoded pieces (decoded/) were read from no byte past `decoded_hi`. A
// write that may change a byte at or below it calls `decoded_changed`
// for the n bytes from p, which forgets the pieces when any was read from
// them. In the checking build, while `logging_writes` is set, every byte
// is logged before it is written, so that a run can be undone.
extern pos decoded_hi;
void decoded_changed(pos p, int64_t n);

#ifdef MORVIK_SHADOW
inline constexpr bool checking_build = true;
#else
inline constexpr bool checking_build = false;
#endif
extern bool logging_writes;
void log_write(pos p);

// Stores the low byte of b at position p; outside the buffer, nothing.
// Rewriting a byte with what it holds forgets nothing (a string literal's
// closing quote, zeroed again on every reading).
inline void poke(pos p, int b) {
  if (!inbuf(p)) return;
  const auto v = static_cast<uint8_t>(b);
  if (checking_build && logging_writes) log_write(p);
  if (p <= decoded_hi && vm.pr[p] != v) decoded_changed(p, 1);
  vm.pr[p] = v;
}

// Copies n bytes from `src` (outside the buffer) to position p; the n
// bytes from p must lie in the buffer.
void write_bytes(pos p, const uint8_t* src, int64_t n);

// Moves the n bytes at position `from` to position `to`, as memmove
// does; both ranges must lie in the buffer.
void move_bytes(pos to, pos from, int64_t n);

// A byte read as a char datum of the profile.
inline word chr(int b) { return prof.char_signed ? static_cast<int8_t>(b) : static_cast<uint8_t>(b); }

// The int stored at position p, least significant byte first.
word peekint(pos p);

// `pokeint` byte by byte through `poke`.
void pokeint_bytes(pos p, word v, int size);

// `pokeint` in one piece, without a call, where the bytes lie in the
// buffer behind every decoded piece and no write is being logged; false,
// with nothing written, anywhere else.
inline bool pokeint_direct(pos p, word v, int size) {
  if (!(inbuf(p, size) && p > decoded_hi && !(checking_build && logging_writes))) return false;
  uint8_t* b = vm.pr + p;
  if (size == 1) {
    *b = static_cast<uint8_t>(v);
  } else if (std::endian::native == std::endian::little && size == 4) {
    const auto u = static_cast<uint32_t>(v);
    std::memcpy(b, &u, 4);
  } else if (std::endian::native == std::endian::little && size == 2) {
    const auto u = static_cast<uint16_t>(v);
    std::memcpy(b, &u, 2);
  } else {
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < size; ++i, u >>= 8) b[i] = static_cast<uint8_t>(u & 0xff);
  }
  return true;
}

// Stores the low `size` bytes of v at position p, least significant first:
// in one piece where `pokeint_direct` can, else through `poke`.
inline void pokeint(pos p, word v, int size) {
  if (!pokeint_direct(p, v, size)) pokeint_bytes(p, v, size);
}
