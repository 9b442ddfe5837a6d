// Decoded loops: a "while" or "for" loop whose body is one expression
// statement or "if" statement or a block of them, run pass after pass as
// flat code. Every
// scan of the loop's text is replaced by where it ended when the loop was
// decoded, every expression runs decoded, and the statements' hook is one
// flag test. Where the flat code cannot go on (the text changed under it,
// a name no longer denotes what it did, the hook acted, an error), the
// text takes over from exactly that point with the state it would have.
#include <array>

#include "../analyze.h"
#include "../host.h"
#include "../scan.h"
#include "../stack.h"
#include "decoded.h"
#include "pools.h"

namespace {
constexpr int max_body = 16;       // statements of one body
constexpr int max_loops = 4096;
constexpr int max_statements = 16384;

// One expression statement of a loop's body.
struct body_statement {
  pos at;       // where `st` begins
  pos start;    // after its `rem`: where the hook sees `cursor`
  int node;     // its decoded expression, or an "if" statement's condition
  pos end;      // after its optional ";" and the `rem` after that (for an
                // "if", where it ended when its condition was false)
  bool is_if;
  pos cond_done;  // an "if": after its condition's ")"
};

struct loop {
  bool is_for;
  int cond;          // the condition's decoded expression
  pos cond_done;     // "while": after its ")"; "for": after its ";", where
                     // the step begins
  pos body;          // where the body statement begins
  int step;          // "for": the step's decoded expression, -1 when empty
  bool block;        // the body is a block
  pos block_start;   // a block body: its "[", after the `rem`
  pos block_end;     // after the block's "]", its optional ";" and `rem`
  int first, count;  // the body's statements
};

std::array<loop, max_loops> loops;
std::array<body_statement, max_statements> statements;
int loops_used, statements_used;

// ---- decoding ----
//
// The decoder reads the loop's text with the scanner's own functions from
// positions it sets, and gives `cursor` back; the expressions and the
// landing of the "for" header's ")" must have been decoded by an earlier
// pass of the text (then a later pass decodes the loop).

enum class outcome { ok, never, later };

struct decoder {
  outcome failed = outcome::ok;
  pos reach = 0;
  int nesting = 0, entries = 0;

  void fail(outcome o) {
    if (failed == outcome::ok) failed = o;
  }
  void read(pos p) {
    if (p > reach) reach = p;
  }
  // The decoded expression at p, with the room it needs from `depth`
  // levels below the loop statement; -1 after failing.
  int expression(pos p, int depth) {
    const piece* e = usable(piece_expression, p);
    if (!e) {
      fail(outcome::later);
      return -1;
    }
    if (e->ref < 0) {
      fail(outcome::never);
      return -1;
    }
    if (depth + e->nesting > nesting) nesting = depth + e->nesting;
    if (e->entries > entries) entries = e->entries;
    read(expression_end(e->ref));
    return e->ref;
  }
  // `cursor` after `rem` from p.
  pos rem_from(pos p) {
    vm.cursor = p;
    rem();
    read(vm.cursor + 1);
    return vm.cursor;
  }
  // `cursor` after the optional ";" and `rem` from p: a statement's end.
  pos end_from(pos p) {
    vm.cursor = p;
    lit(";");
    return rem_from(vm.cursor);
  }
  // The expression statement at p, `depth` levels below the loop.
  void statement(pos p, int depth, body_statement& s) {
    s.at = p;
    s.start = rem_from(p);
    s.is_if = false;
    if (depth > nesting) nesting = depth;
    pos after_if;
    if (if_form(s.start, after_if)) return if_statement(after_if, depth, s);
    if (!expression_form(s.start)) return fail(outcome::never);
    s.node = expression(s.start, depth);
    if (s.node < 0) return;
    s.end = end_from(expression_end(s.node));
  }
  // An "if" whose condition, decoded, stores nothing; its branches run
  // from the text. Its end is where the text's passes left it when the
  // condition was false (both branches skipped by their landings).
  void if_statement(pos after_if, int depth, body_statement& s) {
    s.is_if = true;
    vm.cursor = after_if;
    lit("(");
    s.node = expression(vm.cursor, depth);
    if (s.node < 0) return;
    if (expression_stores(s.node)) return fail(outcome::never);
    vm.cursor = expression_end(s.node);
    lit(")");
    s.cond_done = vm.cursor;
    const piece* first = usable(piece_skipst, s.cond_done);
    if (!first) return fail(outcome::later);
    vm.cursor = first->ref;
    read(vm.cursor + 8);
    if (lit("else")) {
      const piece* second = usable(piece_skipst, vm.cursor);
      if (!second) return fail(outcome::later);
      vm.cursor = second->ref;
      read(vm.cursor + 8);
    }
    s.end = end_from(vm.cursor);
  }
  void body(loop& l);
};

void decoder::body(loop& l) {
  body_statement list[max_body];
  int n = 0;
  const pos start = rem_from(l.body);
  l.block = peek(start) == '[';
  if (!l.block) {
    statement(l.body, 1, list[n++]);
  } else {
    l.block_start = start;
    if (2 > nesting) nesting = 2;
    vm.cursor = start + 1;
    // The block's statements up to its "]", as `block` finds them.
    while (failed == outcome::ok && !lit("]")) {
      if (n == max_body) return fail(outcome::never);
      statement(vm.cursor, 2, list[n]);
      if (failed != outcome::ok) return;
      vm.cursor = list[n++].end;
    }
    if (failed != outcome::ok) return;
    l.block_end = end_from(vm.cursor);
  }
  if (failed != outcome::ok) return;
  if (statements_used + n > max_statements) return fail(outcome::never);
  l.first = statements_used;
  l.count = n;
  for (int i = 0; i < n; ++i) statements[static_cast<size_t>(statements_used++)] = list[i];
}

// Decodes the loop whose condition begins at `head` ("for") or whose
// "while" keyword ends there; keeps it, or keeps that it is left to the
// text, or keeps nothing when an earlier pass has not decoded its parts.
void decode(pos head, bool is_for) {
  if (loops_used >= max_loops) return;
  const pos back = vm.cursor;
  decoder d;
  d.reach = head;
  loop l{};
  l.is_for = is_for;
  l.step = -1;
  pos cond_at = head;
  if (!is_for) {
    vm.cursor = head;
    lit("(");
    cond_at = vm.cursor;
  } else if (peek(head) == ';') {
    d.fail(outcome::never);
  }
  if (d.failed == outcome::ok) l.cond = d.expression(cond_at, 0);
  // A condition that stores nothing leaves the text and the names as
  // they were.
  if (d.failed == outcome::ok && expression_stores(l.cond)) d.fail(outcome::never);
  if (d.failed == outcome::ok) {
    vm.cursor = expression_end(l.cond);
    if (!is_for) {
      lit(")");
      l.cond_done = l.body = vm.cursor;
    } else if (!lit(";")) {
      d.fail(outcome::never);
    } else {
      l.cond_done = vm.cursor;
      const piece* close = usable(piece_paren, l.cond_done);
      if (!close) d.fail(outcome::later);
      if (d.failed == outcome::ok) {
        l.body = close->ref;
        d.read(l.body);
        vm.cursor = l.cond_done;
        blanks();
        if (peek(vm.cursor) != ')') l.step = d.expression(vm.cursor, 0);
      }
    }
  }
  if (d.failed == outcome::ok) d.body(l);
  vm.cursor = back;
  // The keywords and brackets tried past the last position read.
  const pos reach = d.reach + 8;
  if (d.failed == outcome::later) return;
  if (d.failed == outcome::never || reach > vm.progend) {
    keep(piece_loop, head, piece{0, head, -1, 0, 0}, false);
    return;
  }
  const int i = loops_used++;
  loops[static_cast<size_t>(i)] = l;
  keep(piece_loop, head, piece{0, reach, i, static_cast<int16_t>(d.nesting), static_cast<int16_t>(d.entries)});
}

// ---- running ----

// What the flat code relies on: the generation of the pieces, the names
// and the global scope as they were when the loop began. The value stack
// is back at `top` at the start of every statement and pass.
struct guard {
  uint32_t generation = pieces_kept.generation;
  uint64_t epoch = vm.names_epoch;
  int global = vm.curglobal;
  int depth = vm.depth;
  int top = vm.top;
  bool changed() const {
    return generation != pieces_kept.generation || epoch != vm.names_epoch || global != vm.curglobal;
  }
};

// Runs the hook before statement s as `st` runs it, at `depth`; false
// when the text has to go on after it, which it then has done: the
// statement at `depth` (its form, execution and end).
bool hook(const body_statement& s, int depth, const guard& g) {
  vm.cursor = s.start;
  vm.depth = depth;
  statement_hook();
  if (vm.err || vm.leave || vm.brake || g.changed() || vm.cursor != s.start || vm.top != g.top) {
    st_form();
    vm.depth = g.depth;
    return false;
  }
  vm.depth = g.depth;
  return true;
}

// Executes statement s as `st` does at `depth`; false when the flat code
// cannot go on after it (the text has then finished the statement, or it
// recorded an error).
bool statement(const body_statement& s, int depth, const guard& g) {
  if (hook_wanted && !hook(s, depth, g)) return false;
  word v;
  if (!expression_value(s.node, v)) {
    vm.cursor = s.start;
    vm.depth = depth;
    st_form();
    vm.depth = g.depth;
    return false;
  }
  if (s.is_if) {
    // `if_st` after its condition, and the statement's end.
    vm.cursor = s.cond_done;
    vm.depth = depth;
    if (v) {
      st();
      if (lit("else")) skipst();
    } else {
      skipst();
      if (lit("else")) st();
    }
    st_end();
    vm.depth = g.depth;
    return !(unwinding() || g.changed() || vm.top != g.top);
  }
  if (g.changed()) {
    vm.depth = depth;
    st_end();
    vm.depth = g.depth;
    return false;
  }
  vm.cursor = s.end;
  return !vm.err;
}

// Executes the body statement as `st` does one level below the loop
// statement; false when the flat code cannot go on after it (the text has
// then finished the body).
bool body(const loop& l, const guard& g) {
  const body_statement* list = &statements[static_cast<size_t>(l.first)];
  if (!l.block) return statement(list[0], g.depth + 1, g);
  if (hook_wanted) {
    const body_statement block{l.body, l.block_start, -1, 0, false, 0};
    if (!hook(block, g.depth + 1, g)) return false;
  }
  for (int i = 0; i < l.count; ++i) {
    // An "if" may end elsewhere than its passes found; the block then
    // goes on from the text.
    if (!statement(list[i], g.depth + 2, g) || vm.cursor != list[i].end) {
      // The rest of the block, then its end, from the text.
      vm.depth = g.depth + 1;
      block();
      st_end();
      vm.depth = g.depth;
      return false;
    }
  }
  vm.cursor = l.block_end;
  return true;
}

// The loop at `head` from the text, from its condition on.
void text_loop(const loop& l, pos head) {
  vm.cursor = head;
  if (l.is_for)
    for_loop(head, false);
  else
    while_loop(head, false);
}

// Runs a "while" (from its condition, `head`) or a "for" (from its
// condition, after the first ";") until it ends, handing the rest to the
// text as soon as the flat code cannot go on. A "while" body starts
// right after its condition.
void run_loop(const loop& l, pos head) {
  const guard g;
  for (;;) {
    word v;
    if (!expression_value(l.cond, v)) return text_loop(l, head);
    vm.cursor = l.body;
    if (!v) {
      skipst();
      return;
    }
    // A body begun with an error recorded returns at once.
    if (vm.err) return end_loop(l.body);
    const bool flat = body(l, g);
    if (unwinding()) return end_loop(l.body);
    // The step from the text when the flat code cannot go on, or when its
    // names are not what they were (the lookups a failed try made are
    // made again by the text, in the same order).
    if (l.is_for && (!flat || g.changed() || (l.step >= 0 && !expression_value(l.step, v)))) {
      if (for_step(head, l.cond_done, l.body)) for_loop(head, false);
      return;
    }
    if (!flat || g.changed()) return text_loop(l, head);
    vm.cursor = head;
  }
}

// The loop kept for `head`, decoding it first when nothing is kept.
const loop* usable_loop(pos head, bool is_for) {
  // A pass begun while a "return", a "break" or an error is under way is
  // the text's.
  if (reference_run || unwinding() || !inbuf(head)) return nullptr;
  const piece* p = usable(piece_loop, head);
  if (!p) {
    decode(head, is_for);
    p = usable(piece_loop, head);
  }
  if (!p || p->ref < 0) return nullptr;
  const loop& l = loops[static_cast<size_t>(p->ref)];
  return l.is_for == is_for ? &l : nullptr;
}
}  // namespace

void loops_forget() { loops_used = statements_used = 0; }

bool decoded_while(pos again) {
  const loop* l = usable_loop(again, false);
  if (!l) return false;
  use_piece([again] { while_loop(again, false); }, [l, again] { run_loop(*l, again); }, "a while loop", again);
  return true;
}

bool decoded_for(pos cond) {
  const loop* l = usable_loop(cond, true);
  if (!l) return false;
  use_piece([cond] { for_loop(cond, false); }, [l, cond] { run_loop(*l, cond); }, "a for loop", cond);
  return true;
}
