// Running decoded statements: a statement's records (statements.h) run as
// `st` would run its text, statement by statement with no scan of the
// text: each expression decoded, each scan's end where the records say,
// the hook one flag test.
//
// Each record runs with `depth` where `st`'s caller has it, as `st` is
// called, and either completes as `st` would, with `cursor` at the
// record's end and no "return", "break" or error under way, the pieces
// of the same generation, or hands back: the text then has finished the
// statement from exactly where the decoded code stopped, with the state
// the text would have there, and the statement around it goes on from the
// text too (unless it finds that the text left everything where its own
// decoded code expects it). A record is read again only while the
// generation it was made in lasts: after anything that can change it (a
// call, a text statement, a hook that acted, an expression that stores),
// nothing is read from the records before the generation is compared.
#include "../analyze.h"
#include "../host.h"
#include "../rules.h"
#include "../scan.h"
#include "../stack.h"
#include "decoded.h"
#include "pools.h"
#include "statements.h"

namespace {
// Times the reading of a statement may find a part the text has not run
// yet before the parts are left to the text.
constexpr int readings_before_settled = 2;

bool run(const statement& s);

// The statement whose hand-back the text finished: true when it left
// everything where the decoded code around it expects it.
[[gnu::always_inline]] inline bool rejoin(pos end, uint32_t generation) {
  return end != nopos && vm.cursor == end && !(vm.leave || vm.brake || vm.err) &&
         generation == pieces_kept.generation;
}

// Counts the level of a statement's run for as long as it lives, as `st`
// counts it: also when a machine call ends the run by unwinding the
// machine stack.
struct level {
  level() { ++vm.depth; }
  ~level() { --vm.depth; }
  level(const level&) = delete;
  level& operator=(const level&) = delete;
};

// Marks the piece whose reading made the records being run (its `st`
// begins at `top`) for reading again, when the text has just skipped,
// from `from`, a statement that the records could not skip (its landing
// was not known when they were read) and that landing is now known, in
// the same generation: the next run of the piece reads it with the
// landing, so that the statement around the skip ends where its records
// say instead of going on from the text.
[[gnu::noinline]] void read_again(pos top, pos from, uint32_t generation) {
  if (vm.err || generation != pieces_kept.generation || !usable(piece_skipst, from)) return;
  piece p{};
  p.reach = top;
  p.ref = -2;
  keep(piece_statement, top, p, false);
}

// The end of a statement's run that the text finished.
[[gnu::always_inline]] inline bool done(pos end, uint32_t generation) { return rejoin(end, generation); }

// The text's end of a statement from `cursor` where the records do not
// know it: the block around a statement that left a "return" or "break"
// under way, its statement's end; the "if" whose branch it is
// (`after_branch`), first an "else" and the branch after it skipped, then
// its end; a "return" statement's end after its value. Kept in k when it
// read nothing but the statement's end from where it began (no "else"
// looked at past its first byte): the next time the statement begins
// there it ends where the text would.
[[gnu::noinline]] void end_text(kept_end& k, uint32_t generation, bool after_branch) {
  const pos from = vm.cursor;
  if (after_branch && lit("else")) skipst();
  const bool plain = vm.cursor == from && (!after_branch || peek(from) != 'e');
  st_end();
  if (!plain || vm.err || generation != pieces_kept.generation) return;
  if (const piece* l = usable(piece_end, from); l && l->ref == vm.cursor) k = kept_end{from, vm.cursor};
}

[[gnu::always_inline]] inline void end_kept(kept_end& k, uint32_t generation, bool after_branch = false) {
  // The records are what they were read as while the generation is the
  // same; the landing's last byte must lie within the text.
  if (generation == pieces_kept.generation && vm.cursor == k.from && k.to < vm.progend) {
    vm.cursor = k.to;
    return;
  }
  end_text(k, generation, after_branch);
}

// True when a statement that did not complete left a "return" or "break"
// under way, and no error.
[[gnu::always_inline]] inline bool exiting() { return (vm.leave || vm.brake) && !vm.err; }

// Runs the hook before the statement whose hook sees `start`; false when
// the text has to go on after it, which it then has done: the statement
// from its form on.
[[gnu::noinline]] bool hook(pos start, uint32_t generation) {
  const int top = vm.top;
  vm.cursor = start;
  statement_hook();
  if (vm.err || vm.leave || vm.brake || generation != pieces_kept.generation || vm.cursor != start ||
      vm.top != top) {
    st_form();
    return false;
  }
  return true;
}

// A member statement: in the checking build a whole one is compared with
// its text as it runs. `leaf` for one that begins with no error recorded.
[[gnu::always_inline]] inline bool member(const statement& s);
[[gnu::always_inline]] inline bool leaf(const statement& s);

// An expression statement whose expression calls functions: as `st`
// runs it after its form, `asgn`, `toptoi` and the statement's end, with
// nothing read from the records after the call before the generation is
// compared.
[[gnu::noinline]] bool run_calling(const statement& s, uint32_t generation) {
  const pos start = s.start, end = s.end, value_end = expression_end(s.expr);
  vm.cursor = start;
  if (!expression_with_calls(s.expr)) {
    st_form();
    return done(end, generation);
  }
  toptoi();
  if (!vm.err && vm.cursor == value_end && generation == pieces_kept.generation)
    vm.cursor = end;
  else
    st_end();
  return done(end, generation);
}

[[gnu::always_inline]] inline bool run_expression(const statement& s, uint32_t generation) {
  const pos start = s.start, end = s.end;
  // An expression statement is whole unless its expression calls functions.
  if (!s.whole) return run_calling(s, generation);
  word v;
  if (!expression_value(s.expr, v)) {
    vm.cursor = start;
    st_form();
    return done(end, generation);
  }
  if (generation != pieces_kept.generation) {
    st_end();
    return done(end, generation);
  }
  vm.cursor = end;
  return !vm.err;
}

// A block after its hook. Each statement begins with no error recorded:
// the one before it completed.
[[gnu::always_inline]] inline bool run_members(const statement& s, uint32_t generation, int from);

[[gnu::always_inline]] inline bool run_block(const statement& s, uint32_t generation) {
  const pos end = s.end;
  // A "break" already under way (one a call in a loop's condition or step
  // left, which also reaches a function called after it) stops `block`
  // before its first statement.
  if (vm.brake || vm.leave) [[unlikely]] {
    vm.cursor = s.start + 1;
    st_end();
    return done(end, generation);
  }
  return run_members(s, generation, 0);
}

// A block's statements from its `from`-th on, after its hook and those
// before it.
[[gnu::always_inline]] inline bool run_members(const statement& s, uint32_t generation, int from) {
  const pos end = s.end, tail = s.tail;
  const int first = s.a, count = s.b;
  for (int i = from; i < count; ++i) {
    const statement& m = statement_record(block_member(first, i));
    if (!leaf(m)) {
      // `block` goes on unless a "return" or "break" is under way.
      if (exiting()) {
        end_kept(m.unwound, generation);
        return false;
      }
      if (!vm.leave && !vm.brake) block();
      st_end();
      return done(end, generation);
    }
  }
  if (tail != nopos) {
    vm.cursor = tail;
    block();
    st_end();
    return done(end, generation);
  }
  vm.cursor = end;
  return true;
}

[[gnu::always_inline]] inline bool if_branch(const statement& s, uint32_t generation, word v);

bool run_if(const statement& s, uint32_t generation) {
  const pos start = s.start, end = s.end, head = s.head;
  word v;
  if (!expression_value(s.expr, v)) {
    vm.cursor = start;
    st_form();
    return done(end, generation);
  }
  if (generation != pieces_kept.generation) {
    vm.cursor = head;
    if (v) {
      st();
      if (lit("else")) skipst();
    } else {
      skipst();
      if (lit("else")) st();
    }
    st_end();
    return done(end, generation);
  }
  return if_branch(s, generation, v);
}

// An "if" statement after its condition gave v, the generation the same.
[[gnu::always_inline]] inline bool if_branch(const statement& s, uint32_t generation, word v) {
  const pos end = s.end, head = s.head;
  if (v) {
    const pos true_end = s.true_end;
    const statement& branch = statement_record(s.a);
    if (!member(branch)) {
      if (exiting()) {
        end_kept(branch.unwound, generation, true);
        return false;
      }
      if (lit("else")) skipst();
      st_end();
      return done(end, generation);
    }
    if (true_end == nopos) {
      if (lit("else")) skipst();
      st_end();
      return done(end, generation);
    }
    vm.cursor = true_end;
  } else {
    const pos false_end = s.false_end;
    if (s.false_else) {
      const statement& branch = statement_record(s.b);
      if (!member(branch)) {
        if (exiting()) {
          end_kept(branch.unwound, generation);
          return false;
        }
        st_end();
        return done(end, generation);
      }
    } else if (false_end == nopos) {
      vm.cursor = head;
      skipst();
      read_again(s.top, head, generation);
      if (lit("else")) st();
      st_end();
      return done(end, generation);
    }
    vm.cursor = false_end;
  }
  return done(end, generation);
}

// Where the text goes on with a loop whose condition failed.
bool loop_ends(pos top, pos body_at, pos false_end, pos end, uint32_t generation) {
  if (false_end == nopos) {
    vm.cursor = body_at;
    skipst();
    read_again(top, body_at, generation);
    st_end();
    return done(end, generation);
  }
  vm.cursor = false_end;
  return done(end, generation);
}

// A loop begun while a "break" is under way (one that a call in the
// condition or step of a loop around it left) runs from the text: its
// first pass ends it, whatever its body, and takes the "break" with it.
[[gnu::noinline]] bool from_text(pos start, pos end, uint32_t generation) {
  vm.cursor = start;
  st_form();
  return done(end, generation);
}

// ---- fast loops ----
//
// A loop marked `fast` (statements.h) runs its passes here for as long as
// its names stay found, with no call of `st`'s own work per statement:
// each expression through `expression_try`; the hook flag tested before
// each statement, where `st` tests it. Nothing the fast run does can
// record an error, store through no lvalue, change a decoded byte, change
// what a name denotes or leave "return" or "break" under way: before any
// of that, it stops with nothing of the statement or expression at hand
// done, `cursor`, `fname` and `lname` set as the last expression left
// them, and the decoded loop goes on from that place.

// Where a fast run stopped: the loop's condition failed, or a "break" in
// the branch of an "if" ended it (the text then ends the loop where the
// condition failing ends it, with no "break" under way); or the decoded
// loop goes on with the condition of a pass, its body (hook included), the
// body block's `member`-th statement after the hook of the block and of
// those before it, the branch of that statement, an "if" whose condition
// held, the rest of the block after that statement ran and did not
// complete, or the step of a "for" loop.
enum class stop_kind : uint8_t { ended, pass, body, member, taken, failed, step };
struct stopped {
  stop_kind at;
  int member;
};

// The quick forms of a fast loop's expressions, taken on its entry.
struct fast_code {
  quick cond, step, single;
  quick member[max_fast_members];
  // An "if" statement's branch, when the fast run runs it.
  quick branch[max_fast_members];
  // What each statement of the body block is: an expression statement,
  // an "if" whose condition the fast run evaluates, or one it runs as a
  // decoded member.
  enum member_kind : uint8_t { expression, condition, other };
  member_kind kind[max_fast_members];
  // A member that is a fast "while" loop, whose passes the fast run runs
  // itself (with the loop's own quick forms) for as long as they can go on.
  bool inner[max_fast_members];
  bool branch_runs[max_fast_members];
  // An "if" statement's branch that is a "break": the loop ends there.
  bool branch_breaks[max_fast_members];
  // The steps of the forms that run as steps.
  quick_step steps[max_quick_steps];
};

// The quick forms taken on a fast loop's entry, kept for its next entry:
// they hold while the pieces, the names, the running text's global scope
// and the highest decoded byte are what they were when they were taken.
struct fast_kept {
  int record = -1;
  // In use by a fast run: a loop within it finds no quick forms here.
  bool busy = false;
  uint32_t generation;
  uint64_t epoch;
  int global;
  pos hi;
  fast_code code;
};
// Takes the quick forms of fast loop s's expressions: false when one the
// fast run evaluates on every pass does not have its names bound now. An
// "if" statement's branch whose names are not bound is left to the
// decoded loop when it runs.
bool fast_entry(const statement& s, fast_code& f) {
  int left = max_quick_steps;
  const auto quick_of = [&f, &left](int node) {
    return expression_quick(node, f.steps + (max_quick_steps - left), left);
  };
  if (s.expr >= 0) {
    if (!expression_bound(s.expr)) return false;
    f.cond = quick_of(s.expr);
  }
  if (s.step >= 0) {
    if (!expression_bound(s.step)) return false;
    f.step = quick_of(s.step);
  }
  const statement& body = statement_record(s.a);
  if (body.kind == statement_expression) {
    if (!expression_bound(body.expr)) return false;
    f.single = quick_of(body.expr);
    return true;
  }
  for (int i = 0; i < body.b; ++i) {
    const statement& m = statement_record(block_member(body.a, i));
    f.inner[i] = m.kind == statement_while && m.fast && m.false_end != nopos;
    if (f.inner[i] || (m.kind != statement_expression && (m.kind != statement_if || !fast_condition(m)))) {
      f.kind[i] = fast_code::other;
      continue;
    }
    if (!expression_bound(m.expr)) return false;
    f.member[i] = quick_of(m.expr);
    f.kind[i] = m.kind == statement_if ? fast_code::condition : fast_code::expression;
    if (m.kind != statement_if) continue;
    const statement& t = statement_record(m.a);
    f.branch_breaks[i] = t.kind == statement_exit && !t.returns;
    f.branch_runs[i] = m.fast && expression_bound(t.expr);
    if (f.branch_runs[i]) f.branch[i] = quick_of(t.expr);
  }
  return true;
}

// Runs expression q as `expression_try` runs it: its value in v, or false
// with nothing done.
[[gnu::always_inline]] inline bool run_quick(const quick& q, word& v) {
  switch (q.form) {
    case quick_name_k: v = operate(q.op, load(q.a, 0, q.size), q.k); break;
    case quick_element: {
      const word a = element_at(*q.array, load(q.a, 0, q.size));
      if (a == 0) return false;
      v = load(a, 0, q.array->size);
      break;
    }
    case quick_name_gets_k:
      v = operate(q.op, load(q.a, 0, q.size), q.k);
      store(q.t, v, q.tsize);
      break;
    case quick_name_gets_names:
      v = operate(q.op, load(q.a, 0, q.size), load(q.b, 0, q.bsize));
      store(q.t, v, q.tsize);
      break;
    case quick_element_gets_k: {
      const word a = element_at(*q.array, load(q.a, 0, q.size));
      if (a == 0 || pos_of(a) <= decoded_hi) return false;
      v = q.k;
      store(a, v, q.array->size);
      break;
    }
    case quick_gets_k:
      v = q.k;
      store(q.t, v, q.tsize);
      break;
    case quick_steps:
      // A step that needs more than the buffer's data and the element in
      // range: the operations one by one do the rest, or stop.
      if (!quick_run(q.steps, v)) return expression_try(q.node, v);
      break;
    default: return expression_try(q.node, v);
  }
  return true;
}

// The scan as the last expression of a fast run left it, where the run
// stops.
[[gnu::always_inline]] inline void fast_left(const quick* last) {
  if (last) expression_finish(last->node);
}

// The passes of fast loop s until one cannot go on; `last` is the last
// expression evaluated.
[[gnu::always_inline]] inline stopped fast_passes(const statement& s, const fast_kept& k, const quick*& last);

// A statement of a fast run's body that it runs as a decoded member, at
// the block's level, after setting the scan as the last expression left
// it: `on` when it completed and what the quick forms rely on holds,
// `rest` when it completed but the decoded loop goes on with the rest of
// the block, `failed` when it did not complete.
enum class member_ran : uint8_t { on, rest, failed };
member_ran fast_member(const statement& m, const fast_kept& k, const quick*& last);

// A fast "while" loop m of a fast run's body, its passes run within the
// pass (`inner` members), as `fast_member` runs it.
[[gnu::noinline]] member_ran fast_inner(const statement& m, const fast_kept& k, const quick*& last);

[[gnu::always_inline]] inline stopped fast_passes(const statement& s, const fast_kept& k, const quick*& last) {
  const fast_code& f = k.code;
  const statement& body = statement_record(s.a);
  const bool cond = s.expr >= 0, step = s.step >= 0, single = body.kind == statement_expression;
  const int members = body.b;
  word v;
  for (;;) {
    if (cond) {
      if (!run_quick(f.cond, v)) return {stop_kind::pass, 0};
      last = &f.cond;
      if (!v) return {stop_kind::ended, 0};
    }
    if (hook_wanted) return {stop_kind::body, 0};
    if (single) {
      if (!run_quick(f.single, v)) return {stop_kind::body, 0};
      last = &f.single;
    } else {
      for (int i = 0; i < members; ++i) {
        if (f.kind[i] == fast_code::other) {
          const statement& m = statement_record(block_member(body.a, i));
          const member_ran r = f.inner[i] ? fast_inner(m, k, last) : fast_member(m, k, last);
          if (r == member_ran::rest) return {stop_kind::member, i + 1};
          if (r == member_ran::failed) return {stop_kind::failed, i};
          continue;
        }
        if (hook_wanted || !run_quick(f.member[i], v)) return {stop_kind::member, i};
        last = &f.member[i];
        if (f.kind[i] == fast_code::condition && v) {
          // A "break" ends the loop where its condition failing would:
          // the text skips the body from where it begins in both cases.
          if (f.branch_breaks[i] && !hook_wanted) return {stop_kind::ended, 0};
          if (!f.branch_runs[i] || hook_wanted || !run_quick(f.branch[i], v)) return {stop_kind::taken, i};
          last = &f.branch[i];
        }
      }
    }
    if (step) {
      if (!run_quick(f.step, v)) return {stop_kind::step, 0};
      last = &f.step;
    }
  }
}

// The rest of the body of a loop whose fast run stopped at k within it,
// as `member` of the body would have run it: true when it completed.
bool resume(const statement& body, stopped k, uint32_t generation) {
  if (k.at == stop_kind::body) return member(body);
  const level block_level;
  if (k.at == stop_kind::member) return run_members(body, generation, k.member);
  if (k.at == stop_kind::failed) {
    if (!vm.leave && !vm.brake) block();
    st_end();
    return done(body.end, generation);
  }
  const statement& m = statement_record(block_member(body.a, k.member));
  bool branch_ran;
  {
    const level if_level;
    branch_ran = if_branch(m, generation, 1);
  }
  if (!branch_ran) {
    if (!vm.leave && !vm.brake) block();
    st_end();
    return done(body.end, generation);
  }
  return run_members(body, generation, k.member + 1);
}

// Runs fast loop s's passes when its names are bound: false when the
// decoded loop goes on with a pass as before. Else `stop` says where.
constexpr int fast_slots = 32;
std::array<fast_kept, fast_slots> fast_codes;

// The quick forms of fast loop s for an entry now, or nullptr.
[[gnu::always_inline]] inline fast_kept* fast_code_for(const statement& s) {
  const int record = static_cast<int>(&s - statement_records.data());
  fast_kept& k = fast_codes[static_cast<size_t>(record % fast_slots)];
  if (k.busy) return nullptr;
  if (k.record == record && k.generation == pieces_kept.generation && k.epoch == vm.names_epoch &&
      k.global == vm.curglobal && k.hi == decoded_hi)
    return &k;
  k.record = -1;
  if (!fast_entry(s, k.code)) return nullptr;
  k.record = record;
  k.generation = pieces_kept.generation;
  k.epoch = vm.names_epoch;
  k.global = vm.curglobal;
  k.hi = decoded_hi;
  return &k;
}

member_ran fast_member(const statement& m, const fast_kept& k, const quick*& last) {
  fast_left(last);
  // The member leaves the scan as its own run leaves it.
  last = nullptr;
  bool completed;
  {
    const level block_level;
    completed = leaf(m);
  }
  if (!completed) return member_ran::failed;
  return vm.names_epoch == k.epoch && vm.curglobal == k.global && decoded_hi == k.hi ? member_ran::on
                                                                                      : member_ran::rest;
}

// Marks a kept code in use for as long as it lives, also when a machine
// call ends the run by unwinding the machine stack.
struct in_use {
  explicit in_use(fast_kept& k) : kept(k) { kept.busy = true; }
  ~in_use() { kept.busy = false; }
  in_use(const in_use&) = delete;
  in_use& operator=(const in_use&) = delete;
  fast_kept& kept;
};

// The passes of while loop s from where its fast run stopped at `first`
// (nullptr: from the start), as `run_while` runs them.
bool while_passes(const statement& s, uint32_t generation, const stopped* first);

[[gnu::noinline]] member_ran fast_inner(const statement& m, const fast_kept& k, const quick*& last) {
  // The hook before the loop, or no quick forms for it now: a decoded
  // member.
  fast_kept* inner = hook_wanted ? nullptr : fast_code_for(m);
  if (!inner) return fast_member(m, k, last);
  stopped stop;
  {
    const in_use running(*inner);
    stop = fast_passes(m, *inner, last);
  }
  fast_left(last);
  last = nullptr;
  if (stop.at == stop_kind::ended) {
    // Where the loop ends when its condition fails.
    vm.cursor = m.false_end;
    return member_ran::on;
  }
  if (stop.at == stop_kind::taken && !inner->code.branch_runs[stop.member] &&
      statement_record(block_member(statement_record(m.a).a, stop.member)).fast)
    inner->record = -1;
  // The rest of the loop's run decoded, at the levels of the block and
  // of the loop's statement.
  bool completed;
  {
    const level block_level;
    const level loop_level;
    completed = while_passes(m, pieces_kept.generation, &stop);
  }
  if (!completed) return member_ran::failed;
  return vm.names_epoch == k.epoch && vm.curglobal == k.global && decoded_hi == k.hi ? member_ran::on
                                                                                      : member_ran::rest;
}

[[gnu::noinline]] bool fast_run(const statement& s, stopped& stop) {
  fast_kept* k = fast_code_for(s);
  if (!k) return false;
  const quick* last = nullptr;
  {
    const in_use running(*k);
    stop = fast_passes(s, *k, last);
  }
  fast_left(last);
  // A branch the fast run could run but found not bound is, once the
  // decoded loop has run it: its quick form is taken at the next entry.
  if (stop.at == stop_kind::taken && !k->code.branch_runs[stop.member] &&
      statement_record(block_member(statement_record(s.a).a, stop.member)).fast)
    k->record = -1;
  return stop.at != stop_kind::pass;
}

[[gnu::always_inline]] inline bool run_fast(const statement& s, stopped& stop) { return s.fast && fast_run(s, stop); }

// ---- the parts of loops whose bodies call functions ----
//
// A "for" loop that is not whole (its body calls functions, say)
// evaluates a condition that calls and stores nothing, and a step that
// calls nothing and stores at most once, in their quick forms once their
// names are bound. (A whole loop's names stay bound from pass to pass,
// and `expression_value` is quicker then; a "while" loop keeps to it,
// the quick forms' setup costing the sieve's inner loops more than they
// save.) A quick form is kept for the loop's next pass while the
// current frame keeps its stamp: a frame gains records only while it is
// the current one, so the calls the body made, each opening and closing
// frames above it, changed nothing the names denote. Whatever else
// `expression_value` relies on (the generation, the global scope, the
// highest decoded byte) is compared too.
struct part_kept {
  quick q;
  // `cursor`, `fname` and `lname` as its evaluation leaves them.
  pos end, fname, lname;
  uint32_t generation;
  int global, frame;
  uint64_t stamp;
  pos hi;
  bool valid = false;
};

// True when expression `node` may run in its quick form as a part of such
// a loop: a condition (`condition`) stores nothing.
bool quick_part(int node, bool condition) {
  return node < 0 || (expression_tryable(node) && !(condition && expression_stores(node)));
}

// The part's value as `expression_value` gives it, its quick form taken
// for the next pass once its names are bound.
[[gnu::noinline]] bool part_first(part_kept& k, int node, word& v) {
  k.valid = false;
  if (!expression_value(node, v)) return false;
  // The general form reads the names' records through the expression,
  // which a call of the same function moves to its own frame: only the
  // forms that hold the storage and records themselves are kept.
  if (vm.curfun >= 0 && expression_bound(node)) {
    // No room for steps: a form of steps is not kept either.
    int no_room = 0;
    k.q = expression_quick(node, nullptr, no_room);
    if (k.q.form == quick_general) return true;
    k.end = vm.cursor;
    k.fname = vm.fname;
    k.lname = vm.lname;
    k.generation = pieces_kept.generation;
    k.global = vm.curglobal;
    k.frame = vm.curfun;
    k.stamp = vm.funb[vm.curfun].stamp;
    k.hi = decoded_hi;
    k.valid = true;
  }
  return true;
}

[[gnu::noinline]] bool part_kept_value(part_kept& k, int node, word& v) {
  if (k.valid && k.generation == pieces_kept.generation && k.frame == vm.curfun && k.global == vm.curglobal &&
      vm.funb[k.frame].stamp == k.stamp && k.hi == decoded_hi && run_quick(k.q, v)) {
    vm.cursor = k.end;
    vm.fname = k.fname;
    vm.lname = k.lname;
    return true;
  }
  // Stopped with nothing done, or not kept: the ordinary way.
  return part_first(k, node, v);
}

[[gnu::always_inline]] inline bool part_value(bool quick_parts, part_kept& k, int node, word& v) {
  return quick_parts ? part_kept_value(k, node, v) : expression_value(node, v);
}

[[gnu::noinline]] bool run_while(const statement& s, uint32_t generation) {
  if (vm.brake) [[unlikely]]
    return from_text(s.start, s.end, generation);
  return while_passes(s, generation, nullptr);
}

bool while_passes(const statement& s, uint32_t generation, const stopped* first) {
  const pos head = s.head, body_at = s.body_at, false_end = s.false_end, end = s.end;
  const int cond = s.expr;
  const statement& body = statement_record(s.a);
  // After the body of a pass: false when the loop has ended, the
  // statement's result in `result`.
  const auto body_ran = [&](bool completed, bool& result) {
    if (completed) return true;
    if (unwinding()) {
      end_loop(body_at);
    } else {
      vm.cursor = head;
      while_loop(head);
    }
    st_end();
    result = done(end, generation);
    return false;
  };
  for (;;) {
    bool result;
    stopped k{};
    const bool fast = first ? (k = *first).at != stop_kind::pass : run_fast(s, k);
    first = nullptr;
    if (fast) {
      if (k.at == stop_kind::ended) return loop_ends(s.top, body_at, false_end, end, generation);
      if (!body_ran(resume(body, k, generation), result)) return result;
      continue;
    }
    word v;
    if (!expression_value(cond, v)) {
      vm.cursor = head;
      while_loop(head);
      st_end();
      return done(end, generation);
    }
    if (generation != pieces_kept.generation) {
      vm.cursor = body_at;
      if (while_pass(head, v)) while_loop(head);
      st_end();
      return done(end, generation);
    }
    if (!v) return loop_ends(s.top, body_at, false_end, end, generation);
    if (!body_ran(member(body), result)) return result;
  }
}

[[gnu::noinline]] bool run_for(const statement& s, uint32_t generation) {
  const pos start = s.start, head = s.head, body_at = s.body_at, step_at = s.step_at, cond_end = s.cond_end,
            false_end = s.false_end, end = s.end;
  const int cond = s.expr, step = s.step;
  const statement& body = statement_record(s.a);
  word v;
  if (vm.brake) [[unlikely]]
    return from_text(start, end, generation);
  const bool quick_parts = !s.whole && quick_part(cond, true) && quick_part(step, false);
  part_kept cond_kept, step_kept;
  if (s.init >= 0) {
    const pos init_end = expression_end(s.init);
    if (!expression_value(s.init, v)) {
      vm.cursor = start;
      st_form();
      return done(end, generation);
    }
    if (generation != pieces_kept.generation) {
      vm.cursor = init_end;
      for_rest();
      st_end();
      return done(end, generation);
    }
  }
  // After the body of a pass: the step, then false when the loop has
  // ended, the statement's result in `result`.
  const auto body_ran = [&](bool completed, bool& result) {
    word w;
    if (!completed || (step >= 0 && !part_value(quick_parts, step_kept, step, w))) {
      // The step, or the body's end, from the text.
      if (for_step(head, step_at, body_at)) for_loop(head);
      st_end();
      result = done(end, generation);
      return false;
    }
    if (generation != pieces_kept.generation) {
      vm.cursor = head;
      for_loop(head);
      st_end();
      result = done(end, generation);
      return false;
    }
    return true;
  };
  for (;;) {
    bool result;
    if (stopped k{}; run_fast(s, k)) {
      if (k.at == stop_kind::ended) return loop_ends(s.top, body_at, false_end, end, generation);
      if (!body_ran(k.at == stop_kind::step || resume(body, k, generation), result)) return result;
      continue;
    }
    v = 1;
    if (cond >= 0 && !part_value(quick_parts, cond_kept, cond, v)) {
      vm.cursor = head;
      for_loop(head);
      st_end();
      return done(end, generation);
    }
    if (generation != pieces_kept.generation) {
      // The text takes the condition's value after its ";" and the step.
      pushint(v);
      vm.cursor = cond_end;
      if (for_pass(head)) for_loop(head);
      st_end();
      return done(end, generation);
    }
    if (!v) return loop_ends(s.top, body_at, false_end, end, generation);
    if (!body_ran(member(body), result)) return result;
  }
}

// "return" and "break", as the text runs them after their keyword: they
// always unwind. A value is evaluated from its decoded form when it has
// one.
[[gnu::always_inline]] inline bool run_exit(const statement& s, uint32_t generation) {
  const pos end = s.false_end;
  if (!s.returns) {
    vm.brake = 1;
    vm.cursor = end;
    return false;
  }
  if (s.none) {
    pushint(0);
    vm.cursor = end;
  } else {
    const pos value_end = s.cond_end;
    const int value = s.expr;
    vm.cursor = s.head;
    if (value < 0 || !expression_with_calls(value)) asgn();
    // A call in the value may have rewritten the text.
    if (value_end != nopos && vm.cursor == value_end && generation == pieces_kept.generation)
      vm.cursor = end;
    else if (!vm.err)
      end_kept(s.ended, generation);
    else
      st_end();
  }
  vm.leave = 1;
  return false;
}

bool run(const statement& s) {
  // `st` does nothing while an error is recorded.
  if (vm.err) return false;
  if (s.kind == statement_text) {
    const pos end = s.end;
    const uint32_t generation = pieces_kept.generation;
    vm.cursor = s.at;
    st();
    return rejoin(end, generation);
  }
  const uint32_t generation = pieces_kept.generation;
  const level counted;
  if (hook_wanted) {
    const pos end = s.end;
    if (!hook(s.start, generation)) return done(end, generation);
  }
  switch (s.kind) {
    case statement_expression: return run_expression(s, generation);
    case statement_block: return run_block(s, generation);
    case statement_if: return run_if(s, generation);
    case statement_while: return run_while(s, generation);
    case statement_for: return run_for(s, generation);
    case statement_empty: vm.cursor = s.end; return true;
    default: return run_exit(s, generation);
  }
}

// In the checking build: runs s, a whole statement compared with its
// text from the same state.
bool run_compared(const statement& s) {
  const pos at = s.at;
  bool completed = false;
  use_piece(
      [at] {
        vm.cursor = at;
        st();
      },
      [&] {
        vm.cursor = at;
        completed = run(s);
      },
      "a statement", at);
  return completed;
}

[[gnu::always_inline]] inline bool leaf(const statement& s) {
  if constexpr (checking_build) {
    if (s.whole) return run_compared(s);
  }
  // An expression statement, the most common one, without a call; the
  // "if" and "return" statements of a function's body without `run`.
  if (s.kind == statement_expression && !hook_wanted) {
    const level counted;
    return run_expression(s, pieces_kept.generation);
  }
  if (s.kind == statement_if && !hook_wanted) {
    const level counted;
    return run_if(s, pieces_kept.generation);
  }
  if (s.kind == statement_exit && !hook_wanted) {
    const level counted;
    return run_exit(s, pieces_kept.generation);
  }
  return run(s);
}

[[gnu::always_inline]] inline bool member(const statement& s) {
  if (vm.err) return false;
  if constexpr (checking_build) {
    if (s.whole) return run_compared(s);
  }
  // A loop's body, an "if" statement's branch or a function's body: an
  // expression statement, a "return" or "break", or a block, without a
  // call of `run`.
  if (!hook_wanted && s.kind <= statement_block) {
    const level counted;
    if (s.kind == statement_expression) return run_expression(s, pieces_kept.generation);
    return run_block(s, pieces_kept.generation);
  }
  if (s.kind == statement_exit && !hook_wanted) {
    const level counted;
    return run_exit(s, pieces_kept.generation);
  }
  return run(s);
}
}  // namespace

void statement_ran(pos at) {
  if (reference_run || !inbuf(at)) return;
  piece p{};
  p.reach = at;
  p.ref = vm.cursor;
  keep(piece_ran, at, p, false);
}

namespace {

// The statement at `at` with no usable record: read it when it may be
// read now, and run it when that gave one.
[[gnu::noinline]] bool read_and_run(pos at) {
  if (reference_run || !inbuf(at)) return false;
  const piece& kept = pieces_kept.pieces[piece_statement][static_cast<size_t>(at)];
  // A record of this generation that may not be used now (the descent or
  // the value stack lacks the room) is not read again; one that found a
  // part the text had not run is, up to a few times.
  if (kept.generation != pieces_kept.generation || kept.ref < -1) {
    const int readings = kept.generation == pieces_kept.generation ? -1 - kept.ref : 0;
    pos reach = at;
    int nesting = 0, entries = 0;
    const int i = read_statement(at, readings >= readings_before_settled, reach, nesting, entries);
    if (i == -2) {
      decoded_forget();
      return false;
    }
    piece p{};
    if (i == -1) {
      p.reach = at;
      p.ref = -2 - readings;
      keep(piece_statement, at, p, false);
      return false;
    }
    if (i < 0 || reach > vm.progend) {
      p.reach = at;
      p.ref = -1;
      keep(piece_statement, at, p, false);
      return false;
    }
    p.reach = reach;
    p.ref = i;
    p.nesting = static_cast<int16_t>(nesting);
    p.entries = static_cast<int16_t>(entries);
    keep(piece_statement, at, p);
  }
  const piece* p = usable(piece_statement, at);
  if (!p || p->ref < 0) return false;
  member(statement_record(p->ref));
  return true;
}
}  // namespace

bool decoded_statement() {
  const pos at = vm.cursor;
  if (const piece* p = usable(piece_statement, at); p && p->ref >= 0) [[likely]] {
    member(statement_record(p->ref));
    return true;
  }
  return read_and_run(at);
}
