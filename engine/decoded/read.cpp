// Reading statements: the text of a statement read into records
// (statements.h) with the scanner's own functions from positions set
// here, its expressions and the landings of its scans taken from the
// store. Nothing runs and nothing but the pools changes: `cursor` is
// given back, and names, errors and the buffer are not touched.
#include <array>
#include <cstring>

#include "../analyze.h"
#include "../scan.h"
#include "decoded.h"
#include "pools.h"
#include "statements.h"

std::array<statement, max_statement_records> statement_records;
std::array<int, max_block_members> block_members;

namespace {
constexpr int max_block = 256;     // statements of one block read as records
constexpr int max_levels = 128;    // statements read within each other

auto& records = statement_records;
auto& members = block_members;
constexpr int max_records = max_statement_records;
constexpr int max_members = max_block_members;
int records_used, members_used;

// What a reading gives back besides a record.
constexpr int read_later = -1;   // a part the text has not run yet
constexpr int read_full = -2;    // the pools are full

struct reader {
  bool settled;
  pos reach;
  int nesting = 0, entries = 0;

  void read(pos p) {
    if (p > reach) reach = p;
  }
  void need(int levels) {
    if (levels > nesting) nesting = levels;
  }
  // The landing of kind k from p, when usable; its reach is read.
  const piece* landing(piece_kind k, pos p) {
    const piece* l = usable(k, p);
    if (l) read(l->reach);
    return l;
  }
  // The decoded expression at p evaluated `level` levels below `st`'s
  // caller: its node; -1 when it is left to the text (or calls a function
  // and `calls` is not set: it runs through `asgn` alone), -2 when it was
  // never scanned.
  int expression(pos p, int level, bool calls = false) {
    const piece* e = usable(piece_expression, p);
    if (!e) return -2;
    if (e->ref < 0 || (!calls && expression_calls(e->ref))) return -1;
    need(level + e->nesting);
    if (e->entries > entries) entries = e->entries;
    read(e->reach);
    return e->ref;
  }
  // `cursor` after `rem` from p: the byte there was read, and after a "/"
  // the one after it.
  pos rem_from(pos p) {
    vm.cursor = p;
    rem();
    read(peek(vm.cursor) == '/' ? vm.cursor + 1 : vm.cursor);
    return vm.cursor;
  }
  // `lit(w)` from `cursor`, with the bytes it read: after the blanks, the
  // word and the byte after it.
  bool word(const char* w) {
    const pos at = next() == static_cast<uint8_t>(w[0]) ? vm.cursor : nopos;
    read(vm.cursor);
    if (at == nopos) return false;
    if (lit(w)) {
      read(vm.cursor);
      return true;
    }
    read(at + static_cast<pos>(std::strlen(w)));
    return false;
  }
  // `cursor` after a statement's end from p: the optional ";", then `rem`.
  pos end_from(pos p) {
    vm.cursor = p;
    lit(";");
    return rem_from(vm.cursor);
  }
  // `skipst` from p, `level` levels below `st`'s caller: where it lands,
  // or nopos when no landing is known.
  pos skipped(pos p, int level) {
    const piece* l = landing(piece_skipst, p);
    if (!l) return nopos;
    // `skipst` counts a level of its own.
    need(level + 1 + l->nesting);
    return l->ref;
  }

  // The condition of an "if" or a "while" whose keyword ends at `after`,
  // read as the text's `condition` reads it: "(" if present, the
  // expression, ")" if present. Its node goes into `s.expr` and `cursor`
  // after it; false when the statement cannot be read so, `unreadable`
  // then being what reading it gives.
  bool condition(statement& s, pos after, int level, int& unreadable) {
    vm.cursor = after;
    lit("(");
    const int e = expression(vm.cursor, level);
    if (e < 0) {
      unreadable = e == -2 ? unread(s) : text(s);
      return false;
    }
    s.expr = e;
    vm.cursor = expression_end(e);
    lit(")");
    return true;
  }

  int statement_at(pos at, int level);
  int keep(const statement& s);
  int text(statement& s);
  int unread(statement& s);
  int block(statement& s, pos after, int level);
  int if_statement(statement& s, pos after, int level);
  int while_statement(statement& s, pos after, int level);
  int for_statement(statement& s, pos after, int level);
};

// A statement a fast loop runs itself: an expression statement whose
// expression calls nothing and stores at most once.
bool fast_expression(const statement& s) {
  return s.kind == statement_expression && s.whole && s.end != nopos && expression_tryable(s.expr);
}

}  // namespace

bool fast_condition(const statement& s) {
  return !s.false_else && s.end != nopos && s.false_end == s.end && (!s.fast || s.true_end == s.end) &&
         expression_tryable(s.expr) && !expression_stores(s.expr);
}

namespace {
// Whether the loop's passes can run with the names found once: its
// condition stores nothing, its step and body are what the fast loop
// runs (statements.h: `fast`). The loop is whole: so is every statement
// of its body.
bool fast_loop(const statement& s) {
  if (!s.whole || (s.expr >= 0 && (!expression_tryable(s.expr) || expression_stores(s.expr))) ||
      (s.step >= 0 && !expression_tryable(s.step)))
    return false;
  const statement& body = records[static_cast<size_t>(s.a)];
  if (fast_expression(body)) return true;
  if (body.kind != statement_block || body.tail != nopos || body.end == nopos || body.b > max_fast_members)
    return false;
  for (int i = 0; i < body.b; ++i) {
    const statement& m = records[static_cast<size_t>(members[static_cast<size_t>(body.a + i)])];
    if (fast_expression(m)) continue;
    // Any other statement that completes where the block goes on runs
    // as a decoded member, the fast loop going on after it.
    if (m.kind == statement_if && fast_condition(m)) continue;
    if (m.kind == statement_exit || m.end == nopos) return false;
  }
  return true;
}

int reader::keep(const statement& s) {
  if (records_used == max_records) return read_full;
  records[static_cast<size_t>(records_used)] = s;
  return records_used++;
}

// A statement that runs from the text: where the text's last run of it
// ended, or else where skipping it lands, is where it is expected to end.
int reader::text(statement& s) {
  s.kind = statement_text;
  s.whole = false;
  s.end = nopos;
  if (const piece* r = usable(piece_ran, s.at))
    s.end = r->ref;
  else if (const piece* l = usable(piece_skipst, s.at))
    s.end = l->ref;
  return keep(s);
}

// A statement with a part the text has not run yet.
int reader::unread(statement& s) { return settled ? text(s) : read_later; }

int reader::statement_at(pos at, int level) {
  statement s{};
  s.at = at;
  s.end = s.true_end = s.false_end = s.tail = nopos;
  s.unwound = s.ended = kept_end{nopos, nopos};
  s.expr = s.init = s.step = s.a = s.b = -1;
  s.start = rem_from(at);
  if (level > max_levels) return text(s);
  need(level);
  pos after;
  const statement_form f = form_at(s.start, after);
  // The keywords tried past the form's first byte.
  read(s.start + 8);
  s.whole = true;
  switch (f) {
    case form_expression: {
      const int e = expression(s.start, level, true);
      if (e == -2) return unread(s);
      if (e == -1) return text(s);
      s.kind = statement_expression;
      s.expr = e;
      // The checking build runs an expression with calls from the text.
      if (expression_calls(e)) s.whole = false;
      s.end = end_from(expression_end(e));
      return keep(s);
    }
    case form_block: return block(s, after, level);
    case form_if: return if_statement(s, after, level);
    case form_while: return while_statement(s, after, level);
    case form_for: return for_statement(s, after, level);
    case form_empty:
      s.kind = statement_empty;
      s.end = end_from(after);
      return keep(s);
    case form_return: {
      // Its value from where it begins (whole when decoded), or none.
      s.kind = statement_exit;
      s.returns = true;
      vm.cursor = after;
      s.head = blanks();
      s.none = lit(";") || peek(vm.cursor) == '\n';
      s.body_at = vm.cursor;
      s.cond_end = nopos;
      if (s.none) {
        s.false_end = end_from(s.body_at);
      } else {
        const int e = expression(s.head, level);
        // A value never scanned is read once the text has run it: its end
        // is then known.
        if (e == -2 && !settled) return read_later;
        s.whole = e >= 0;
        // Where its end lands when its value ends where it was read to.
        if (const piece* e = usable(piece_expression, s.head); e && e->ref >= 0) {
          s.cond_end = expression_end(e->ref);
          s.false_end = end_from(s.cond_end);
          // A value with calls runs from its node, through `asgn`'s checks.
          if (expression_calls(e->ref)) s.expr = e->ref;
        }
      }
      return keep(s);
    }
    case form_break:
      s.kind = statement_exit;
      s.head = after;
      s.false_end = end_from(after);
      return keep(s);
    case form_char:
    case form_int: break;
  }
  return text(s);
}

int reader::block(statement& s, pos after, int level) {
  s.kind = statement_block;
  int list[max_block];
  int n = 0;
  // The block's statements up to its "]", as `block` finds them.
  for (pos p = after;;) {
    vm.cursor = p;
    if (word("]")) {
      s.end = end_from(vm.cursor);
      break;
    }
    if (n == max_block) {
      s.tail = p;
      break;
    }
    const int c = statement_at(p, level + 1);
    if (c < 0) return c;
    list[n++] = c;
    const statement& member = records[static_cast<size_t>(c)];
    if (!member.whole) s.whole = false;
    // After a statement whose end is not known the text goes on, at once
    // after a "return" or "break".
    if (member.end == nopos) {
      if (member.kind != statement_exit) s.whole = false;
      break;
    }
    p = member.end;
  }
  if (s.tail != nopos) s.whole = false;
  if (members_used + n > max_members) return read_full;
  s.a = members_used;
  s.b = n;
  for (int i = 0; i < n; ++i) members[static_cast<size_t>(members_used++)] = list[i];
  return keep(s);
}

int reader::if_statement(statement& s, pos after, int level) {
  s.kind = statement_if;
  int unreadable;
  if (!condition(s, after, level, unreadable)) return unreadable;
  s.head = vm.cursor;
  // The condition holds: the branch runs, and an "else" after it is
  // skipped.
  const int t = statement_at(s.head, level + 1);
  if (t < 0) return t;
  s.a = t;
  const statement& then = records[static_cast<size_t>(t)];
  if (!then.whole) s.whole = false;
  // A fast loop runs such a branch itself.
  s.fast = fast_expression(then);
  if (then.end != nopos) {
    vm.cursor = then.end;
    if (!word("else")) {
      s.true_end = end_from(vm.cursor);
    } else {
      const pos l = skipped(vm.cursor, level);
      if (l != nopos) s.true_end = end_from(l);
    }
  }
  // It does not: the branch is skipped, and an "else" after it runs.
  const pos l = skipped(s.head, level);
  if (l != nopos) {
    vm.cursor = l;
    if (!word("else")) {
      s.false_end = end_from(vm.cursor);
    } else {
      s.false_else = true;
      const int f = statement_at(vm.cursor, level + 1);
      if (f < 0) return f;
      s.b = f;
      const statement& other = records[static_cast<size_t>(f)];
      if (!other.whole) s.whole = false;
      if (other.end != nopos) s.false_end = end_from(other.end);
    }
  } else {
    s.whole = false;
  }
  s.end = s.true_end != nopos ? s.true_end : s.false_end;
  return keep(s);
}

int reader::while_statement(statement& s, pos after, int level) {
  s.kind = statement_while;
  s.head = after;
  int unreadable;
  if (!condition(s, after, level, unreadable)) return unreadable;
  s.body_at = vm.cursor;
  const int b = statement_at(s.body_at, level + 1);
  if (b < 0) return b;
  s.a = b;
  if (!records[static_cast<size_t>(b)].whole) s.whole = false;
  const pos l = skipped(s.body_at, level);
  if (l != nopos) s.false_end = s.end = end_from(l);
  s.fast = fast_loop(s);
  return keep(s);
}

int reader::for_statement(statement& s, pos after, int level) {
  s.kind = statement_for;
  vm.cursor = after;
  if (!lit("(")) return text(s);
  if (peek(vm.cursor) != ';') {
    const int e = expression(vm.cursor, level);
    if (e == -2) return unread(s);
    if (e == -1) return text(s);
    s.init = e;
    vm.cursor = expression_end(e);
  }
  if (!lit(";")) return text(s);
  s.head = vm.cursor;
  s.cond_end = s.head;
  if (peek(s.head) != ';') {
    const int e = expression(s.head, level);
    if (e == -2) return unread(s);
    // A condition that stores nothing changes nothing between its value
    // and the loop's use of it.
    if (e == -1 || expression_stores(e)) return text(s);
    s.expr = e;
    s.cond_end = expression_end(e);
  }
  vm.cursor = s.cond_end;
  if (!lit(";")) return text(s);
  s.step_at = vm.cursor;
  const piece* close = landing(piece_paren, s.step_at);
  if (!close) return unread(s);
  s.body_at = close->ref;
  vm.cursor = s.step_at;
  blanks();
  if (peek(vm.cursor) != ')') {
    const int e = expression(vm.cursor, level);
    if (e == -2) return unread(s);
    if (e == -1) return text(s);
    s.step = e;
  }
  const int b = statement_at(s.body_at, level + 1);
  if (b < 0) return b;
  s.a = b;
  if (!records[static_cast<size_t>(b)].whole) s.whole = false;
  const pos l = skipped(s.body_at, level);
  if (l != nopos) s.false_end = s.end = end_from(l);
  s.fast = fast_loop(s);
  return keep(s);
}
}  // namespace

void statements_forget() { records_used = members_used = 0; }


int read_statement(pos at, bool settled, pos& reach, int& nesting, int& entries) {
  const pos back = vm.cursor;
  reader r;
  r.settled = settled;
  r.reach = at;
  const int used = records_used, members_before = members_used;
  const int i = r.statement_at(at, 1);
  vm.cursor = back;
  if (i >= 0 && records[static_cast<size_t>(i)].kind == statement_text) {
    records_used = used;
    members_used = members_before;
    return -3;
  }
  if (i < 0) {
    // Nothing of a failed reading stays in the pools.
    records_used = used;
    members_used = members_before;
    return i;
  }
  for (int k = used; k < records_used; ++k) records[static_cast<size_t>(k)].top = at;
  reach = r.reach;
  nesting = r.nesting;
  entries = r.entries;
  return i;
}
