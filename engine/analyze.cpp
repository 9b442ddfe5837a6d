// The expression evaluator and the statement executor: recursive descent
// straight over the program text, results on the value stack.
#include "analyze.h"

#include "decoded/decoded.h"
#include "enter.h"
#include "host.h"
#include "rules.h"
#include "scan.h"
#include "stack.h"
#include "state.h"
#include "symbol.h"
#include "utility.h"

namespace {
// Counts one level of the recursive descent for as long as it lives.
struct nest {
  nest() { ++vm.depth; }
  ~nest() { --vm.depth; }
  nest(const nest&) = delete;
  nest& operator=(const nest&) = delete;
  // Records error 16 when the text nests deeper than the descent may go.
  bool too_deep() const {
    if (vm.depth <= max_depth) return false;
    error(errcode::overflow);
    return true;
  }
};

// The comparison operator at `cursor` after the blanks, tried in the order
// "==", "!=", "<=", ">=", ">", "<": its `relation`, with `cursor` moved
// past it, or -1.
int relation_at() {
  int c = next();
  if (!begins_relation(c)) return -1;
  const int op = relation_written(c, peek(vm.cursor + 1));
  if (op >= 0) vm.cursor += relation_length(op);
  return op;
}

// The value of the digits between `fname` and `lname`, modulo 2 to the
// power of the int width.
word number() {
  uint32_t v = 0;
  for (pos p = vm.fname; p <= vm.lname; ++p) v = v * 10u + static_cast<uint32_t>(peek(p) - '0');
  return wrap(static_cast<int64_t>(v));
}

// An array element: pushes the location of element `index` of record r,
// or records error 6 when the index is out of range or the element does
// not lie in the program buffer.
void element(const var& r, word index) {
  const word a = element_at(r, index);
  if (a == 0) {
    error(errcode::range);
    pushint(0);
    return;
  }
  push(0, 'L', r.size, a);
}

// A name in an expression: a machine call, a function call, an array
// element, or a variable.
void name_factor() {
  if (peek(vm.fname) == 'M' && peek(vm.lname) == 'C') {
    enter(nopos);
    return;
  }
  int ri = addrval();
  if (ri < 0) return;
  const var& r = vm.varb[ri];
  if (r.cls == fun_class) {
    enter(pos_of(r.value));
    return;
  }
  if (lit("(")) {
    if (r.cls == 0) {
      error(errcode::not_array);
      return;
    }
    asgn();
    element_close(ri);
    return;
  }
  if (r.cls == 0)
    push(0, 'L', r.size, r.value);
  else
    push(1, 'L', r.size, -(ri + 1));
}

// "++" or "--" applied to the factor that follows.
void step(int delta) {
  factor();
  dupe();
  pushint(wrap(int64_t{toptoi()} + delta));
  eq();
}
}  // namespace

// Assignment: reln, then "=" and an assignment, stored right to left.
void asgn() {
  if (decoded_asgn()) return;
  asgn_text();
}

void asgn_text() {
  reln();
  asgn_rest();
}

void asgn_rest() {
  if (!lit("=")) return;
  // "a = b = c ..." recurses once per "=" without passing through factor.
  nest n;
  if (n.too_deep()) return;
  asgn();
  eq();
}

// One comparison of two exprs: "==", "!=", "<=", ">=", ">", "<".
void reln() {
  expr();
  reln_rest();
}

void reln_rest() {
  int op = relation_at();
  if (op < 0) return;
  word a = toptoi();
  expr();
  reln_finish(op, a);
}

void reln_finish(int op, word a) {
  word b = toptoi();
  pushint(relate(static_cast<relation>(op), a, b));
}

// Terms joined by "+" and "-", left to right.
void expr() {
  term();
  expr_loop();
}

void expr_loop() {
  for (;;) {
    int c = next();
    if (c != '+' && c != '-') return;
    ++vm.cursor;
    term();
    expr_finish(c == '+' ? 1 : -1);
  }
}

void expr_finish(int sign) {
  word b = toptoi();
  word a = toptoi();
  pushint(wrap(int64_t{a} + sign * int64_t{b}));
}

// Factors joined by "*", "/" and "%", left to right.
void term() {
  factor();
  term_loop();
}

void term_loop() {
  for (;;) {
    // "*", then "/" unless it begins a comment, then "%".
    int op = next();
    if (op != '*' && op != '%' && (op != '/' || peek(vm.cursor + 1) == '*')) return;
    ++vm.cursor;
    word a = toptoi();
    factor();
    term_finish(op, a);
  }
}

void term_finish(int op, word a) {
  word b = toptoi();
  if (op == '*')
    pushint(wrap(int64_t{a} * b));
  else if (op == '/')
    pushint(quotient(a, b));
  else
    pushint(remainder(a, b));
}

void element_close(int ri) {
  if (!lit(")")) error(errcode::no_paren);
  element(vm.varb[ri], toptoi());
}

void paren_close() {
  if (!lit(")")) error(errcode::no_paren);
}

// An operand: "(" asgn ")", a prefix "++", "--", "-", "+" or "!" and a
// factor, a constant, or a name (variable, element, function, machine call).
void factor() {
  nest n;
  if (n.too_deep()) return;
  // "(", "++", "--", "-", "+", "!" in this order: the first byte tells.
  int c = next();
  switch (c) {
    case '(':
      ++vm.cursor;
      asgn();
      paren_close();
      return;
    case '+':
      if (peek(vm.cursor + 1) == '+') {
        vm.cursor += 2;
        return step(1);
      }
      ++vm.cursor;
      return factor();
    case '-':
      if (peek(vm.cursor + 1) == '-') {
        vm.cursor += 2;
        return step(-1);
      }
      ++vm.cursor;
      factor();
      pushint(wrap(-int64_t{toptoi()}));
      return;
    case '!':
      ++vm.cursor;
      factor();
      pushint(toptoi() == 0);
      return;
    default: break;
  }
  // A name cannot begin a constant: only other bytes are tried as one.
  switch (in_class(c, cc_name_start) ? 0 : match_const()) {
    case 1: pushint(number()); return;
    case 2: push(1, 'A', 1, addr_of(vm.fname)); return;
    case 3: push(0, 'A', 1, chr(peek(vm.fname))); return;
    default: break;
  }
  if (!symname()) {
    error(errcode::syntax);
    return;
  }
  name_factor();
}

// ---- statements ----

namespace {
// Declarators of one "char" or "int" declaration, separated by ",".
void declare(int type) {
  do var_alloc(type, 0);
  while (!vm.err && lit(","));
  lit(";");
}

// A condition: "(" if present, the expression, ")" if present; its value.
word condition() {
  lit("(");
  asgn();
  lit(")");
  return toptoi();
}

}  // namespace

bool unwinding() { return vm.leave || vm.brake || vm.err; }

namespace {

// Recognises the form of the statement at `cursor` and moves past its
// keyword or bracket. Only the literals that begin with the byte at
// `cursor` can match, so only those are tried, in the order above.
statement_form form() {
  switch (next()) {
    case 'c':
      if (lit("char")) return form_char;
      break;
    case 'i':
      if (peek(vm.cursor + 1) == 'n' && lit("int")) return form_int;
      if (peek(vm.cursor + 1) == 'f' && lit("if")) return form_if;
      break;
    case '[': ++vm.cursor; return form_block;
    case 'w':
      if (lit("while")) return form_while;
      break;
    case 'f':
      if (lit("for")) return form_for;
      break;
    case ';': ++vm.cursor; return form_empty;
    case 'r':
      if (lit("return")) return form_return;
      break;
    case 'b':
      if (lit("break")) return form_break;
      break;
    default: break;
  }
  return form_expression;
}

// The first ";", "]" or line feed from `cursor` up to `progend`, or nopos.
pos statement_end() {
  pos from;
  int64_t n;
  if (const uint8_t* b = text_bytes(vm.cursor, from, n)) {
    for (int64_t i = 0; i < n; ++i)
      if (b[i] == ';' || b[i] == ']' || b[i] == '\n') return from + static_cast<pos>(i);
  }
  return nopos;
}

}  // namespace

void end_loop(pos body) {
  vm.cursor = body;
  skipst();
  vm.brake = 0;
}

void block() {
  for (;;) {
    if (vm.leave || vm.brake) return;
    if (lit("]")) return;
    if (vm.err) return;
    st();
  }
}

namespace {

void if_st() {
  if (condition()) {
    st();
    if (lit("else")) skipst();
  } else {
    skipst();
    if (lit("else")) st();
  }
}

}  // namespace

void while_loop(pos again) {
  for (;;) {
    if (!while_pass(again, condition())) return;
  }
}

bool while_pass(pos again, word v) {
  if (!v) {
    skipst();
    return false;
  }
  pos body = vm.cursor;
  st();
  if (unwinding()) {
    end_loop(body);
    return false;
  }
  vm.cursor = again;
  return true;
}

bool for_step(pos cond, pos stepat, pos body) {
  if (unwinding()) {
    end_loop(body);
    return false;
  }
  vm.cursor = stepat;
  blanks();
  if (peek(vm.cursor) != ')') {
    asgn();
    toptoi();
  }
  vm.cursor = cond;
  return true;
}

bool for_pass(pos cond) {
  if (!lit(";")) {
    error(errcode::syntax);
    return false;
  }
  pos stepat = vm.cursor;
  if (!skip('(', ')')) return false;
  if (!toptoi()) {
    skipst();
    return false;
  }
  pos body = vm.cursor;
  st();
  return for_step(cond, stepat, body);
}

void for_loop(pos cond) {
  for (;;) {
    if (peek(vm.cursor) == ';')
      pushint(1);
    else
      asgn();
    if (!for_pass(cond)) return;
  }
}

void for_rest() {
  if (!lit(";")) {
    error(errcode::syntax);
    return;
  }
  for_loop(vm.cursor);
}

namespace {
void while_st() { while_loop(vm.cursor); }

void for_st() {
  if (!lit("(")) {
    error(errcode::syntax);
    return;
  }
  if (peek(vm.cursor) != ';') {
    asgn();
    toptoi();
  }
  for_rest();
}

// The rest of a statement: its optional ";", then up to the next one.
void statement_rest() {
  lit(";");
  rem();
}

void return_st() {
  blanks();
  if (lit(";") || peek(vm.cursor) == '\n')
    pushint(0);
  else
    asgn();
  vm.leave = 1;
}
}  // namespace

void st() {
  if (vm.err) return;
  if (decoded_statement()) return;
  nest n;
  if (n.too_deep()) return;
  const pos at = vm.cursor;
  const uint32_t generation = pieces_kept.generation;
  rem();
  if (hook_wanted) statement_hook();
  st_form();
  // Where the statement ended, for the decoded code around it to expect
  // the next time the text runs it.
  if (!unwinding() && generation == pieces_kept.generation) statement_ran(at);
}

void st_form() {
  switch (form()) {
    case form_char: declare('C'); break;
    case form_int: declare('I'); break;
    case form_block: block(); break;
    case form_if: if_st(); break;
    case form_while: while_st(); break;
    case form_for: for_st(); break;
    case form_empty: break;
    case form_return: return_st(); break;
    case form_break: vm.brake = 1; break;
    case form_expression:
      asgn();
      toptoi();
      break;
  }
  st_end();
}

void st_end() {
  // The optional ";", then up to the next statement: where that ends
  // depends on the text alone.
  const pos from = vm.cursor;
  if (const piece* l = usable(piece_end, from)) {
    use_piece([] { statement_rest(); }, [l] { vm.cursor = l->ref; }, "the end of a statement", from);
    return;
  }
  statement_rest();
  // `rem` looks at the byte after a "/".
  landed(piece_end, from, vm.cursor + 1);
}

statement_form form_at(pos start, pos& after) {
  const pos back = vm.cursor;
  vm.cursor = start;
  const statement_form f = form();
  after = vm.cursor;
  vm.cursor = back;
  return f;
}

namespace {
// The deepest level a `skipst` under way has reached.
int deepest;

void skipst_text() {
  rem();
  if (lit("[")) {
    skip('[', ']');
  } else if (lit("if")) {
    if (lit("(")) skip('(', ')');
    skipst();
    if (lit("else")) skipst();
  } else if (lit("while") || lit("for")) {
    if (lit("(")) skip('(', ')');
    skipst();
  } else {
    pos p = statement_end();
    if (p == nopos) {
      error(errcode::text_end);
      return;
    }
    vm.cursor = peek(p) == ']' ? p : p + 1;
  }
  rem();
}

// `skipst_text`, keeping `deepest` as the deepest level any skip under
// way has reached; returns how many levels below its own this one went.
int skipst_measured() {
  const int deepest_before = deepest;
  deepest = vm.depth;
  skipst_text();
  const int below = deepest - vm.depth;
  if (deepest_before > deepest) deepest = deepest_before;
  return below;
}
}  // namespace

void skipst() {
  nest n;
  if (n.too_deep()) return;
  // Where a statement ends depends on its text alone, and on how deep the
  // skip of its inner statements goes.
  const pos from = vm.cursor;
  if (const piece* l = usable(piece_skipst, from)) {
    const int reached = vm.depth + l->nesting;
    use_piece([] { skipst_measured(); },
              [l, reached] {
                vm.cursor = l->ref;
                if (reached > deepest) deepest = reached;
              },
              "the landing of skipst", from);
    return;
  }
  const word err_before = vm.err;
  const int below = skipst_measured();
  // The reach covers the keywords and the "else" tried past the end.
  // With an error recorded before, a new one would go unseen.
  if (!err_before) landed(piece_skipst, from, vm.cursor + 8, below, !vm.err);
}

void var_alloc(int type, int value) {
  if (!symname()) {
    error(errcode::no_name);
    return;
  }
  var tmpl{};
  tmpl.cls = 0;
  tmpl.len = 1;
  if (lit("(")) {
    pos first = vm.fname, last = vm.lname;
    tmpl.cls = 1;
    asgn();
    vm.fname = first;
    vm.lname = last;
    lit(")");
    tmpl.len = wrap(int64_t{toptoi()} + 1);
  }
  tmpl.size = static_cast<uint8_t>(type == 'C' ? 1 : prof.int_width);
  tmpl.value = value;
  newvar(tmpl);
}
