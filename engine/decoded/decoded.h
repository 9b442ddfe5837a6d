// The decoded form: what scanning a piece of the text found, kept beside
// the text and used instead of scanning it again.
//
// What always holds:
//
// 1. The text is the program and the text interpreter defines what it
//    does. A decoded piece does exactly what scanning its text would do
//    from the same state: the same value stack, variables, frames,
//    `cursor`, `fname`, `lname`, and the same error at the same place.
//    The frames' lookup caches are left as they are: they decide no
//    lookup's result (state.h, `frame`). The rules both follow are written once, in rules.h.
// 2. Every piece lives in one store, keyed by its kind and the position
//    where its scan begins, and is used only when `usable` says so: it
//    was made in the current generation, the text still reaches the last
//    byte it read (`progend`), and the descent and the value stack have
//    the room it needs from where they stand.
// 3. Every byte of the program buffer is written through one path
//    (state.h: `poke`, `pokeint`, `write_bytes`, `move_bytes`). A write
//    that changes a byte some piece was read from starts a new
//    generation, which forgets every piece; in the checking build the
//    path also logs each byte before it is written.
// 4. A piece is read only from bytes at or below `progend`: the variable
//    storage behind the text, written all the time, is never decoded.
// 5. Nothing is allocated while a program runs: the store, the pools and
//    the shapes are fixed blocks; a full pool forgets everything.
// 6. In the checking build (MORVIK_SHADOW) every use of a piece runs the
//    piece first, its calls above the engine made and recorded, then
//    undoes everything it did and runs the text from the same state, with
//    its error report held back and each call taken from the record; any
//    difference ends the process with the piece's kind and position
//    (check.cpp).
#pragma once

#include <array>
#include <cstdint>

#include "../state.h"

// ---- the store ----

// The kinds of piece: decoded expressions, the landings of the scans
// that end where the text alone decides (`rem` past line ends and
// comments, `skip` over a block or a parenthesis, `skipst`, and the end
// of a statement: its optional ";", then `rem`), a function's parameter
// declarations, decoded statements, and where the text's last run of a
// statement ended (only ever expected, never relied on: it covers no
// bytes).
enum piece_kind : uint8_t {
  piece_expression,
  piece_rem,
  piece_block,
  piece_paren,
  piece_skipst,
  piece_end,
  piece_params,
  piece_statement,
  piece_ran,
  piece_kinds
};

// What the store keeps of one piece.
struct piece {
  uint32_t generation;  // made in this generation of the store
  pos reach;            // the last byte its scan read
  // A landing: where its scan leaves `cursor`. An expression or a
  // parameter list: its record in the pool of its kind (-1: an expression
  // left to the text).
  int32_t ref;
  int16_t nesting;      // levels of the descent it goes below its own
  int16_t entries;      // value stack entries it takes
};

// The store: every piece of every kind, and the generation the pieces
// that may be used belong to (store.cpp).
struct piece_store {
  uint32_t generation = 1;
  std::array<std::array<piece, prof.buffer_size>, piece_kinds> pieces;
};
extern piece_store pieces_kept;

// True while the checking build runs the text for comparison (and while
// the debugger evaluates a typed expression): error reports are not
// printed then, and no decoded piece is used or kept.
extern bool reference_run;

// The piece of kind k whose scan begins at `from`, when it may be used
// now; else nullptr. Never while the checking build runs the text.
inline const piece* usable(piece_kind k, pos from) {
  if (reference_run || !inbuf(from)) return nullptr;
  const piece& p = pieces_kept.pieces[k][static_cast<size_t>(from)];
  // A text that now ends before the bytes the scan read is scanned again;
  // so is one whose descent or value stack lacks the room it needs.
  if (p.generation != pieces_kept.generation || p.reach > vm.progend || vm.depth + p.nesting > max_depth ||
      vm.top + p.entries > prof.stack_entries - 1)
    return nullptr;
  return &p;
}

// Keeps piece p of kind k for the scan that began at `from`, in the
// current generation, and marks the bytes from `from` to its reach as
// read, unless it does not `cover` them (a piece that only says the text
// must be scanned). Nothing is kept for a scan that read past `progend`.
void keep(piece_kind k, pos from, piece p, bool cover = true);

// Forgets every decoded piece (a new run, a full pool, or bytes they were
// read from changed).
void decoded_forget();

// ---- using a piece ----

// A callable without its type, for the comparison of the checking build.
struct action {
  void (*call)(void*);
  void* self;
  template <class F>
  static action of(F& f) {
    return action{[](void* s) { (*static_cast<F*>(s))(); }, &f};
  }
};

// In the checking build: runs `use`, making and recording its calls above
// the engine, and undoes what it did; then runs `text` from the same
// state with its error report held back and its calls taken from the
// record, and ends the process, naming `what` at `at`, when the two make
// different calls or leave anything different. A piece used while `use`
// runs is compared a level deeper; the text's run uses none.
void compare_runs(action text, action use, const char* what, pos at);

// Ends every comparison under way: a new run begins (a harness may have
// left one by unwinding through it).
void comparisons_reset();

// In the checking build: ends the process, the decoded form and the text
// disagreeing about `what`, the piece at position `at`.
[[noreturn]] void disagree(const char* what, pos at);

// Does what a usable piece does: `use` runs it. In the checking build the
// text it stands for then runs from the same state and the two are
// compared (`compare_runs`): `use` runs before `text`, so a result of
// `text` to compare is looked at after use_piece returns.
template <class Text, class Use>
inline void use_piece(Text&& text, Use&& use, const char* what, pos at) {
  if constexpr (checking_build)
    compare_runs(action::of(text), action::of(use), what, at);
  else
    use();
}

// Calls the statement hook, `stbegin`. In the checking build it is a call
// above the engine like a machine call (host.h: `checked_call`): while a
// comparison runs, the piece's run makes and records it, and the text's
// run takes the record at the same `cursor` instead of calling it again.
void statement_hook();

// ---- landings ----

// Records that the scan of kind k from `from` ended at `cursor` having
// read no byte past `reach`, `nesting` levels deeper than its own; a scan
// that was not `clean` (it recorded an error, or could have) is not kept.
void landed(piece_kind k, pos from, pos reach, int nesting = 0, bool clean = true);

// ---- expressions ----

// Evaluates the expression at `cursor` from its decoded form, decoding it
// first when it has none: one entry is left on the value stack and
// `cursor`, `fname` and `lname` are where scanning would leave them.
// Decoded are expressions without calls whose assignments all stand at the
// end (a = b = c + d(i)), and expressions that call functions (not machine
// calls), run on the value stack as the text runs them: where such a run
// cannot go on after a call or a failed operation, the text goes on from
// there, so that after it returns true the state is the text's in every
// case. False, with nothing changed, when the expression at `cursor`
// cannot be run that way now.
bool decoded_asgn();

// ---- statements ----

// Runs the statement at `cursor` as `st` does, from its decoded form
// (statements.h), decoding it first when it has none; false, with nothing
// changed, when it has no decoded form that may be used now.
bool decoded_statement();

// Notes that the text's run of the statement that began at `at` ended,
// completed and in the generation it began in, at `cursor`.
void statement_ran(pos at);

// ---- parameter lists ----

// A function's parameter declarations as binding read them from its text:
// for each declarator without a size ("int a", not "int a(9)") the size of
// its type, its name and where `cursor` stood when it was entered; once
// kept, also its canonical name, and the shape of a fresh frame and the
// storage taken after the parameters up to it are entered, so that a call
// enters them all at once.
constexpr int max_params = 16;
struct parameter {
  int size;
  pos fname, lname, at;
  uint64_t key;
  int shape;
  int room;
};

// The kept parameter lists: each list's first record in the pool, its
// number of parameters and where its scan left `cursor` (params.cpp).
constexpr int max_param_records = 4096;
struct param_list {
  int first, count;
  pos end;
};
struct param_store {
  std::array<parameter, max_param_records> pool;
  std::array<param_list, max_param_records> lists;
};
extern param_store params_kept;

// The parameters read from the text at `where` the last time, all of them
// declarators without a size, and in `end` where that scan left `cursor`;
// nullptr when they may not be used now. `count` is set to their number.
inline const parameter* params_known(pos where, int& count, pos& end) {
  const piece* p = usable(piece_params, where);
  if (!p) return nullptr;
  const param_list& l = params_kept.lists[static_cast<size_t>(p->ref)];
  count = l.count;
  end = l.end;
  return &params_kept.pool[static_cast<size_t>(l.first)];
}

// Records the `count` parameters read from `where` to `end`, the scan
// having read no byte past end + 4 (the longest type keyword and the byte
// after it).
void params_read(pos where, const parameter* list, int count, pos end);

// ---- frame shapes ----

// The shape of a frame: a number that stands for the canonical names and
// classes of its records in order, the same number for the same sequence
// within a run. 0 is the empty frame; -1 a frame whose shape is not kept,
// which no shape equals. The shape after one more record.
int shape_after(int shape, uint64_t key, int cls);

// Forgets every shape (a new run).
void shapes_forget();

