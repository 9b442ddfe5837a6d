// Decoded expressions: an expression without calls read once into
// operations on two small stacks of its own, one that calls functions
// into operations on the value stack itself; their names bound to records
// for as long as nothing can change what they denote.
#include <array>
#include <bit>

#include "../analyze.h"
#include "../enter.h"
#include "../host.h"
#include "../rules.h"
#include "../scan.h"
#include "../stack.h"
#include "../symbol.h"
#include "../utility.h"
#include "decoded.h"
#include "pools.h"

namespace {

// The operations of a decoded expression. They work on two stacks of
// their own: values, and the entries the text's evaluation leaves unread
// (assignment targets and the expression's result). An operand that the
// text pushes and then reads is read at once: nothing an expression
// without calls can do changes a variable before its last byte is read,
// and every store comes after that.
enum opcode : uint8_t {
  // values
  op_const,         // the value k: a number, a character code, the
                    // address value of a string literal
  op_load,          // the datum of the variable of `slot`: a scalar's
                    // storage, an array name's address value
  op_load_element,  // the index on top becomes the datum of the element
  op_negate,
  op_not,
  op_add,
  op_subtract,
  op_multiply,
  op_divide,
  op_remainder,
  op_equal,         // relations in the order of the text's operators
  op_unequal,
  op_at_most,
  op_at_least,
  op_above,
  op_below,
  op_assign,        // the value on top stored through the entry on top;
                    // the assigned value, or the target's datum, is a value
  // entries
  op_entry,         // the actual entry {cls, 'A', size, k}
  op_ref,           // the lvalue entry of the variable of `slot`
  op_ref_element,   // the index on top: the lvalue entry of the element
  op_box,           // the value on top as a plain int entry
  op_assign_entry,  // op_assign whose result stays an entry
  // an operation whose right operand is the constant k, in the order of
  // the operations above
  op_add_k,
  op_subtract_k,
  op_multiply_k,
  op_divide_k,
  op_remainder_k,
  op_equal_k,
  op_unequal_k,
  op_at_most_k,
  op_at_least_k,
  op_above_k,
  op_below_k,
  // Runs of the operations above fused into one, chosen once an
  // expression without calls is decoded (`fuse`); each does what its run
  // does, in the same order. The second name's slot is held in `cls`,
  // the operation op_add to op_below in `size`.
  op_names,         // op_load, op_load, then the operation `size`
  op_name_k,        // op_load, then the operation `size` with constant k
  op_element_name,  // op_load of the name of `cls`, op_load_element
  op_element_names, // op_names of the names of `cls` and `size` under the
                    // operation k, then op_load_element
  op_element_name_k,  // op_name_k of the name of `cls`, op_load_element
  // An expression with calls runs on the value stack itself, entry for
  // entry as the text evaluates it: a callee may change any variable and
  // sees how many entries are in use, so every operand is read when the
  // text reads it. These operations do what the text's levels do there.
  s_push,           // pushes the actual entry {cls, 'A', size, k}
  s_ref,            // looks up the name of `slot` and pushes its lvalue
  s_begin,          // looks up the function of `slot`; its argument list
                    // begins at the next entry
  s_element,        // pops the index: pushes the element of `slot`
  s_hold,           // pops the left operand of "*", "/", "%" or a relation
  s_term,           // pops the right one: pushes held k right (k: the operator)
  s_expr,           // pops two, pushes their sum (k = 1) or difference (-1)
  s_rel,            // pops the right one: pushes relation k of held and it
  s_negate,
  s_not,
  s_eq,             // `eq`: stores the top through the entry below
  s_call,           // calls the function of `slot` with the arguments
  s_name_k,         // pushes the plain int: the datum of the name of
                    // `slot` and k under the operation `cls` (op_add_k...)
  s_segment,        // the next k operations (of those above s_push) make
                    // one entry on stacks of their own: an argument that
                    // reads no element, stores nothing and calls nothing
};

// Whether x is one of the binary operations op_add to op_below, or one
// of those with a constant right operand, op_add_k to op_below_k.
constexpr bool binary_op(int x) { return x >= op_add && x <= op_below; }
constexpr bool binary_k_op(int x) { return x >= op_add_k && x <= op_below_k; }

// The operation that takes constant k as its right operand.
constexpr opcode with_constant(opcode c) { return static_cast<opcode>(c - op_add + op_add_k); }
static_assert(with_constant(op_below) == op_below_k && with_constant(op_equal) == op_equal_k);

// The relations stand in the order of `relation`.
static_assert(op_below - op_equal == rel_below && op_unequal - op_equal == rel_unequal);

struct op {
  opcode code;
  uint8_t cls, size;  // op_entry
  uint16_t slot;      // the name slot of a variable or an array
  pos at;             // where `cursor` stands when the operation can fail
  word k;             // op_const, op_entry
};

// A name the expression looks up: its canonical name, whether an index
// follows it (then it must name an array), and the record it was bound to.
struct name_slot {
  uint64_t key;
  bool indexed;
  bool called;      // a function's name before its argument list
  int record;
  // Where the record lay: the frame's role in the lookup and its place
  // there.
  frame_role role;
  int offset;
  int moves;        // -1 when it lay in the current frame, else 0
};

// One decoded expression: its operations and names, where scanning it
// leaves `cursor`, `fname` and `lname`, the last byte it reads, and the
// nesting and the value stack entries its evaluation needs.
// Whole expressions of a few common shapes, run without the loop over
// their operations; each does what its operations do, in their order.
enum combined : uint8_t {
  run_ops,               // any other: the operations one by one
  run_name_k,            // x < 9, i + 1: a name and a constant
  run_element,           // a(i): an element indexed by a name
  run_name_gets_name_k,  // k = k + 1: a name gets a name and a constant
  run_name_gets_names,   // k = k + p: a name gets two names
  run_element_gets_k,    // a(i) = 0: an element indexed by a name gets a constant
  run_name_gets_k,       // m = 0: a name gets a constant
  run_name,              // n: a name alone, its lvalue the result
  run_names,             // a + b: two names, or a name and a constant, fused
  // Shapes of fused operations (`fuse`), whose operands are each one
  // operation that reads names and elements only (`operand_op`): on the
  // general path they run through the loop over their operations.
  run_pair,              // s(i + m) != s(p + m): two operands and an operation
  run_name_gets_operand, // x = a(i), k = i + p: a name gets one operand
  run_name_gets_pair,    // x = a(i) + b(j): a name gets two operands and an operation
};

struct expression {
  pos start;
  combined shape_run;
  bool calls;       // runs on the value stack: it calls a function
  bool known_end;   // the last scan of a name or constant sets fname, lname
  int first_op, ops;
  int first_slot, slots;
  pos end, fname, lname, reach;
  int nesting;      // levels of the recursive descent below `asgn`
  int entries;      // value stack entries the text's evaluation takes
  // The names' records hold while `names_epoch` and `curglobal` are as
  // they were when they were looked up.
  // They also hold while the current frame keeps `frame_stamp`: no
  // frame a lookup searches then gained or lost a record.
  uint64_t epoch;
  uint64_t frame_stamp;
  int global;
  // The same records are found in frames of the same shapes, searched in
  // the same roles, at the same places.
  bool shaped;
  bool searched_global, searched_library;
  int shape[3];     // by role
  // The current frame's shape when the names were found in a frame
  // searched with the global and the library frames, else -2, which no
  // frame's shape equals: the shape a fresh frame must have for its
  // records to be found at the same places.
  int fresh_shape;
  // A call opens a fresh frame of the same shape for each call of one
  // function: the names found in the current frame then lie at the same
  // places from its first record on (`bound_first` when they were bound;
  // `current_slots` the slots found there, each slot's `moves` too), and
  // those found in the global and library frames are the same records
  // while those frames keep their stamps.
  int bound_first;
  uint64_t current_slots;
  uint64_t global_stamp, library_stamp;
};

constexpr int max_expressions = 8192;
constexpr int max_ops = 65536;
constexpr int max_slots = 16384;
constexpr int max_names = 64;      // name slots of one expression
constexpr int max_length = 256;    // operations of one expression
constexpr int max_nesting = 64;    // levels of the descent in one expression
constexpr int max_own = 32;        // each of its own stacks

// Where the text goes on from when an expression with calls cannot: the
// levels of the descent still open there, innermost first, each one the
// rest of a level of the text (analyze: `term_loop` and the like).
enum resume_kind : uint8_t {
  k_level,          // a factor or an assignment of a chain returns
  k_negate,
  k_not,
  k_paren,          // `paren_close`
  k_element,        // `element_close` for the array of `slot`
  k_term_loop,
  k_term_finish,    // `term_finish` of operator k and a held operand
  k_expr_loop,
  k_expr_finish,    // `expr_finish` of sign k
  k_reln_rest,
  k_reln_finish,    // `reln_finish` of relation k and a held operand
  k_asgn_rest,
  k_chain_eq,       // the `eq` of an assignment in a chain
  k_args,           // `enter_args` of the function of `slot`: `count`
                    // arguments so far, its name at `name`
};

struct resume_frame {
  resume_kind kind;
  int8_t k;
  uint16_t slot;
  int16_t count;
  pos name;
};

// An operation after which the text may have to go on (a call, an
// element, a store): the levels open there, how many of them are levels
// of the descent, and the scan as the text leaves it there (`known`:
// unless a call made since left it as its callee did).
struct stop {
  int first_frame, frames;
  int nest;
  int count;        // s_call: its arguments
  pos name;         // s_call: where its name begins
  pos fname, lname;
  bool known;
};

constexpr int max_frames = 32768;
constexpr int max_stops = 8192;
constexpr int max_open = 192;      // levels open at one place

// The pools, allocated with the process; a full pool forgets everything.
struct pools {
  std::array<expression, max_expressions> nodes;
  std::array<op, max_ops> code;
  std::array<name_slot, max_slots> names;
  std::array<resume_frame, max_frames> frames;
  std::array<stop, max_stops> stops;
  int nodes_used = 0, ops_used = 0, slots_used = 0, frames_used = 0, stops_used = 0;
};

pools dec;
}  // namespace

// Expressions with calls still running: the resume frames and stops they
// may need after their callee returns are kept until none is.
int calls_running;

void expressions_forget() {
  dec.nodes_used = dec.ops_used = dec.slots_used = 0;
  if (calls_running == 0) dec.frames_used = dec.stops_used = 0;
}

void calls_reset() { calls_running = 0; }

// ---- decoding an expression ----
//
// The decoder reads the text as the evaluator does (analyze: `asgn` down
// to `factor`, and the scanner's `next`, `lit`, `symname`, `match_const`),
// position for position, and writes down what the evaluation would do.
// It changes nothing: names are resolved without touching the frames'
// caches, and a text it does not decode is left to the evaluator.
//
// An expression that calls a function is decoded a second time, on the
// value stack (`stacked`): its operations then push and pop what the
// text's do, and every place after which the text may have to go on
// records the levels open there.

namespace {
// `calls`: the expression calls a function, to be decoded on the stack.
enum class outcome { ok, never, later, calls };

// An operand the text has pushed and not yet read: the operation that
// makes it as an entry (op_entry, op_ref, op_ref_element,
// op_assign_entry), which becomes its value form when a reader takes it;
// or -1 for a value (an operator's result).
struct operand {
  int op;
};

struct decoder {
  pos p;              // the evaluator's `cursor`
  pos reach;          // the last byte read
  pos fname = nopos, lname = nopos;
  bool known = true;  // fname and lname are the decoder's (no call since)
  int nest = 0, nesting = 0;
  int entries = 0, entries_max = 0;   // the text's value stack
  int first_op, first_slot;
  operand pending[max_own * 2];
  int npending = 0;
  outcome failed = outcome::ok;
  bool stacked = false;
  bool pure = false;  // not stacked: no element, no store
  // The levels open at `p`, outermost first.
  resume_frame open[max_open];
  int nopen = 0;

  int at(pos q) {
    if (q > reach) reach = q;
    return peek(q);
  }
  // `next`: the byte after the blanks.
  int next() {
    while (in_class(at(p), cc_blank)) ++p;
    return at(p);
  }
  void fail(outcome o) {
    if (failed == outcome::ok) failed = o;
  }
  // Appends an operation; `grow` is what it does to the text's stack.
  int emit(opcode c, int grow, word k = 0, int slot = 0, int cls = 0, int size = 0) {
    if (dec.ops_used >= max_ops || dec.ops_used - first_op >= max_length) {
      fail(outcome::never);
      return -1;
    }
    const int i = dec.ops_used++;
    dec.code[static_cast<size_t>(i)] =
        op{c, static_cast<uint8_t>(cls), static_cast<uint8_t>(size), static_cast<uint16_t>(slot), p, k};
    entries += grow;
    if (entries > entries_max) entries_max = entries;
    return i;
  }
  // An operation after which the text may go on: its stop records the
  // levels open now, innermost first.
  void emit_stop(opcode c, int grow, int slot = 0, int count = 0, pos name = nopos) {
    if (failed != outcome::ok) return;
    if (dec.stops_used >= max_stops || dec.frames_used + nopen > max_frames) return fail(outcome::later);
    const int si = dec.stops_used++;
    stop& s = dec.stops[static_cast<size_t>(si)];
    s.first_frame = dec.frames_used;
    s.frames = nopen;
    s.nest = 0;
    for (int i = nopen - 1; i >= 0; --i) {
      dec.frames[static_cast<size_t>(dec.frames_used++)] = open[i];
      if (open[i].kind == k_level) ++s.nest;
    }
    s.count = count;
    s.name = name;
    s.fname = fname;
    s.lname = lname;
    s.known = known;
    emit(c, grow, si, slot);
  }
  void enter_level(resume_kind kind, int k = 0, int slot = 0, int count = 0, pos name = nopos) {
    if (nopen >= max_open) return fail(outcome::never);
    open[nopen++] = resume_frame{kind, static_cast<int8_t>(k), static_cast<uint16_t>(slot), static_cast<int16_t>(count), name};
  }
  void leave_level() { --nopen; }
  void push(int op) {
    if (stacked) return;
    if (npending >= max_own * 2) return fail(outcome::never);
    pending[npending++] = operand{op};
  }
  // A reader takes the operand on top as a value.
  void read() {
    if (stacked) return;
    if (npending == 0) return fail(outcome::never);
    const int i = pending[--npending].op;
    if (i < 0) return;
    op& o = dec.code[static_cast<size_t>(i)];
    switch (o.code) {
      case op_entry: o.code = op_const; break;
      case op_ref: o.code = op_load; break;
      case op_ref_element: o.code = op_load_element; break;
      case op_assign_entry: o.code = op_assign; break;
      default: fail(outcome::never);
    }
  }
  // The operand on top stays an entry: a value is boxed.
  void keep() {
    if (npending == 0) return fail(outcome::never);
    if (pending[npending - 1].op < 0) pending[npending - 1].op = emit(op_box, 0);
  }
  // One level deeper. Deeply nested text is left to the evaluator: its
  // inner expressions are tried one by one, and each try stops here.
  void down() {
    if (++nest > nesting) nesting = nest;
    if (nest > max_nesting) fail(outcome::never);
  }
  void up() { --nest; }

  // The right operand just decoded from operation `first` on, folded into
  // the operation c that takes it when it is one constant.
  bool fold(int first, opcode c) {
    if (stacked || failed != outcome::ok || dec.ops_used != first + 1 || dec.code[static_cast<size_t>(first)].code != op_const)
      return false;
    dec.code[static_cast<size_t>(first)].code = with_constant(c);
    return true;
  }

  void asgn(bool chain);
  void reln();
  void expr();
  void term();
  void factor();
  void constant(int c);
  void name();
  void call(int slot, pos name);
  void argument();
};

bool fits(int first, int count);

// An assignment chain is decoded only at the top: every store then comes
// after the last byte is read. On the stack a store is made where the
// text makes it, so a chain may stand anywhere.
void decoder::asgn(bool chain) {
  if (stacked) enter_level(k_asgn_rest);
  reln();
  if (stacked) leave_level();
  if (failed != outcome::ok || next() != '=') return;
  if (!chain && !stacked) return fail(outcome::never);
  ++p;
  if (stacked) {
    down();
    enter_level(k_level);
    enter_level(k_chain_eq);
    asgn(true);
    leave_level();
    emit_stop(s_eq, -1);
    leave_level();
    up();
    return;
  }
  keep();
  down();
  if (failed == outcome::ok) asgn(true);
  up();
  if (failed != outcome::ok) return;
  // eq: the value read (one entry less), the target removed, the value pushed.
  read();
  --npending;
  push(emit(op_assign_entry, -1));
}

void decoder::reln() {
  if (stacked) enter_level(k_reln_rest);
  expr();
  if (stacked) leave_level();
  if (failed != outcome::ok) return;
  const int c = next();
  if (!begins_relation(c)) return;
  const int rel = relation_written(c, at(p + 1));
  if (rel < 0) return;
  const auto code = static_cast<opcode>(op_equal + rel);
  p += relation_length(rel);
  if (stacked) {
    emit(s_hold, -1);
    enter_level(k_reln_finish, rel);
    expr();
    leave_level();
    emit(s_rel, 0, rel);
    return;
  }
  // The left operand is read before the right one is evaluated.
  read();
  --entries;
  const int first = dec.ops_used;
  expr();
  read();
  if (!fold(first, code)) emit(code, 0);
  push(-1);
}

void decoder::expr() {
  if (stacked) enter_level(k_expr_loop);
  term();
  while (failed == outcome::ok) {
    const int c = next();
    if (c != '+' && c != '-') break;
    ++p;
    if (stacked) {
      enter_level(k_expr_finish, c == '+' ? 1 : -1);
      term();
      leave_level();
      emit(s_expr, -1, c == '+' ? 1 : -1);
      continue;
    }
    const int first = dec.ops_used;
    term();
    read();
    read();
    const opcode code = c == '+' ? op_add : op_subtract;
    if (fold(first, code))
      --entries;
    else
      emit(code, -1);
    push(-1);
  }
  if (stacked) leave_level();
}

void decoder::term() {
  if (stacked) enter_level(k_term_loop);
  factor();
  while (failed == outcome::ok) {
    const int c = next();
    if (c != '*' && c != '%' && (c != '/' || at(p + 1) == '*')) break;
    ++p;
    if (stacked) {
      emit(s_hold, -1);
      enter_level(k_term_finish, c);
      factor();
      leave_level();
      emit(s_term, 0, c);
      continue;
    }
    read();
    --entries;
    const int first = dec.ops_used;
    factor();
    read();
    const opcode code = c == '*' ? op_multiply : c == '/' ? op_divide : op_remainder;
    if (!fold(first, code)) emit(code, 0);
    push(-1);
  }
  if (stacked) leave_level();
}

void decoder::factor() {
  down();
  if (failed != outcome::ok) return up();
  if (stacked) enter_level(k_level);
  const int c = next();
  switch (c) {
    case '(':
      ++p;
      if (stacked) enter_level(k_paren);
      asgn(false);
      if (stacked) leave_level();
      if (failed == outcome::ok && next() != ')') fail(outcome::never);
      ++p;
      break;
    case '+':
      if (at(p + 1) == '+') {
        fail(outcome::never);
        break;
      }
      ++p;
      factor();
      break;
    case '-':
    case '!':
      if (c == '-' && at(p + 1) == '-') {
        fail(outcome::never);
        break;
      }
      ++p;
      if (stacked) {
        enter_level(c == '-' ? k_negate : k_not);
        factor();
        leave_level();
        emit(c == '-' ? s_negate : s_not, 0);
        break;
      }
      factor();
      read();
      emit(c == '-' ? op_negate : op_not, 0);
      push(-1);
      break;
    default:
      if (in_class(c, cc_name_start))
        name();
      else
        constant(c);
  }
  if (stacked) leave_level();
  up();
}

void decoder::constant(int c) {
  const opcode make = stacked ? s_push : op_entry;
  if (in_class(c, cc_digit)) {
    fname = p;
    known = true;
    uint32_t v = 0;
    while (in_class(at(p), cc_digit)) v = v * 10u + static_cast<uint32_t>(at(p++) - '0');
    lname = p - 1;
    return push(emit(make, 1, wrap(static_cast<int64_t>(v)), 0, 0, prof.int_width));
  }
  if (c == '"') {
    pos q = p + 1;
    while (q <= vm.progend && at(q) != 0 && at(q) != '"') ++q;
    if (q > vm.progend) return fail(outcome::never);
    // Its first reading turns the closing quote into a zero byte: the
    // text does that, and the literal is decoded from then on.
    if (at(q) != 0) return fail(outcome::later);
    fname = p + 1;
    lname = q - 1;
    known = true;
    p = q + 1;
    return push(emit(make, 1, addr_of(fname), 0, 1, 1));
  }
  if (c == '\'') {
    pos q = p + 1;
    while (q <= vm.progend && at(q) != '\'') ++q;
    if (q > vm.progend) return fail(outcome::never);
    fname = p + 1;
    lname = q - 1;
    known = true;
    p = q + 1;
    return push(emit(make, 1, chr(at(fname)), 0, 0, 1));
  }
  fail(outcome::never);
}

void decoder::name() {
  const pos first = p;
  while (in_class(at(p), cc_name)) ++p;
  fname = first;
  lname = p - 1;
  known = true;
  // A machine call stays with the text.
  if (at(fname) == 'M' && at(lname) == 'C') return fail(outcome::never);
  const uint64_t key = name_key(fname, lname);
  const int ri = resolve(key);
  if (ri < 0) return fail(outcome::never);
  const bool function = vm.varb[ri].cls == fun_class;
  if (function && !stacked) return fail(outcome::calls);
  const int slot = dec.slots_used - first_slot;
  if (slot >= max_names || dec.slots_used >= max_slots) return fail(outcome::never);
  name_slot& s = dec.names[static_cast<size_t>(dec.slots_used++)];
  s.key = key;
  s.indexed = false;
  s.called = function;
  if (function) return call(slot, first);
  if (next() != '(') return push(emit(stacked ? s_ref : op_ref, 1, 0, slot));
  if (vm.varb[ri].cls == 0 || pure) return fail(outcome::never);
  s.indexed = true;
  ++p;
  if (stacked) {
    enter_level(k_element, 0, slot);
    asgn(false);
    leave_level();
    if (failed != outcome::ok) return;
    if (next() != ')') return fail(outcome::never);
    ++p;
    // the index popped, the element pushed
    return emit_stop(s_element, 0, slot);
  }
  asgn(false);
  if (failed != outcome::ok) return;
  if (next() != ')') return fail(outcome::never);
  ++p;
  // the index is read (one entry less), the element pushed (one more)
  read();
  push(emit(op_ref_element, 0, 0, slot));
}

// A call of the function of `slot`, named at `name`: its lookup, its
// arguments each an assignment pushed as the text pushes it, the call.
// An argument list the text ends early (at "]", ";", "/" or a line end)
// or leaves without ")" stays with the text.
void decoder::call(int slot, pos name) {
  emit(s_begin, 0, 0, slot);
  if (next() != '(') return fail(outcome::never);
  ++p;
  int count = 0;
  if (next() == ')') {
    ++p;
  } else {
    const int c = at(p);
    if (c == ']' || c == ';' || c == '/' || c == '\n') return fail(outcome::never);
    for (;;) {
      enter_level(k_args, 0, slot, count + 1, name);
      argument();
      leave_level();
      ++count;
      if (failed != outcome::ok) return;
      if (next() != ',') break;
      ++p;
    }
    if (next() != ')') return fail(outcome::never);
    ++p;
  }
  emit_stop(s_call, 1 - count, slot, count, name);
  known = false;
}

// An argument: on stacks of the run's own when it reads no element,
// stores nothing and calls nothing, since nothing in it can then fail and
// no callee sees the entries it pushes and pops; else on the value stack.
void decoder::argument() {
  const decoder before = *this;
  const int ops_before = dec.ops_used, slots_before = dec.slots_used;
  const int segment = emit(s_segment, 0);
  stacked = false;
  pure = true;
  npending = 0;
  asgn(false);
  if (failed == outcome::ok) keep();
  const int n = dec.ops_used - segment - 1;
  if (segment >= 0 && failed == outcome::ok && npending == 1 && fits(segment + 1, n)) {
    op* c = &dec.code[static_cast<size_t>(segment)];
    c->k = n;
    // The commonest arguments as one operation: a name, a constant, a
    // name and a constant.
    if (n == 1 && c[1].code == op_ref) {
      c[0] = c[1];
      c[0].code = s_ref;
      dec.ops_used = segment + 1;
    } else if (n == 1 && c[1].code == op_entry) {
      c[0] = c[1];
      c[0].code = s_push;
      dec.ops_used = segment + 1;
    } else if (n == 3 && c[1].code == op_load && binary_k_op(c[2].code) && c[3].code == op_box) {
      c[0] = op{s_name_k, static_cast<uint8_t>(c[2].code), 0, c[1].slot, c[1].at, c[2].k};
      dec.ops_used = segment + 1;
    }
    stacked = true;
    pure = false;
    npending = before.npending;
    return;
  }
  *this = before;
  dec.ops_used = ops_before;
  dec.slots_used = slots_before;
  asgn(false);
}

// How deep the two stacks of the operations go, or -1 past max_own.
bool fits(int first, int count) {
  int values = 0, kept = 0;
  for (int i = 0; i < count; ++i) {
    switch (dec.code[static_cast<size_t>(first + i)].code) {
      case op_const:
      case op_load: ++values; break;
      case op_load_element:
      case op_negate:
      case op_not: break;
      case op_entry:
      case op_ref: ++kept; break;
      case op_ref_element: --values, ++kept; break;
      case op_box: --values, ++kept; break;
      case op_assign: --kept; break;
      case op_assign_entry: --values; break;
      case op_add_k:
      case op_subtract_k:
      case op_multiply_k:
      case op_divide_k:
      case op_remainder_k:
      case op_equal_k:
      case op_unequal_k:
      case op_at_most_k:
      case op_at_least_k:
      case op_above_k:
      case op_below_k: break;
      default: --values; break;
    }
    if (values > max_own || kept > max_own) return false;
  }
  return true;
}

// The combined run of operations c[0..n), or run_ops.
combined combine(const op* c, int n) {
  if (n == 3 && c[0].code == op_load && binary_k_op(c[1].code) && c[2].code == op_box) return run_name_k;
  if (n == 3 && c[0].code == op_load && c[1].code == op_load_element && c[2].code == op_box) return run_element;
  if (n == 4 && c[0].code == op_ref && c[1].code == op_load && binary_k_op(c[2].code) && c[3].code == op_assign_entry)
    return run_name_gets_name_k;
  if (n == 5 && c[0].code == op_ref && c[1].code == op_load && c[2].code == op_load && binary_op(c[3].code) &&
      c[4].code == op_assign_entry)
    return run_name_gets_names;
  if (n == 4 && c[0].code == op_load && c[1].code == op_ref_element && c[2].code == op_const &&
      c[3].code == op_assign_entry)
    return run_element_gets_k;
  if (n == 3 && c[0].code == op_ref && c[1].code == op_const && c[2].code == op_assign_entry) return run_name_gets_k;
  if (n == 1 && c[0].code == op_ref) return run_name;
  return run_ops;
}

// Fuses the commonest runs of c[0..n) in place, leftmost first: a name's
// datum read and at once taken by an operation with a second name or a
// constant, or as an element's index, and the element whose index is
// such an operation. Returns the operations left. The
// value stack's room was counted before: a fused run never needs more.
static_assert(max_names <= 256, "a second slot is held in a byte");
int fuse(op* c, int n) {
  int out = 0;
  for (int i = 0; i < n; ++out) {
    op o = c[i];
    if (o.code == op_load && i + 3 < n && c[i + 1].code == op_load && binary_op(c[i + 2].code) &&
        c[i + 3].code == op_load_element) {
      o = c[i + 3];
      o.code = op_element_names;
      o.cls = static_cast<uint8_t>(c[i].slot);
      o.size = static_cast<uint8_t>(c[i + 1].slot);
      o.k = c[i + 2].code;
      i += 4;
    } else if (o.code == op_load && i + 2 < n && binary_k_op(c[i + 1].code) && c[i + 2].code == op_load_element) {
      o = c[i + 2];
      o.code = op_element_name_k;
      o.cls = static_cast<uint8_t>(c[i].slot);
      o.size = static_cast<uint8_t>(c[i + 1].code - op_add_k + op_add);
      o.k = c[i + 1].k;
      i += 3;
    } else if (o.code == op_load && i + 2 < n && c[i + 1].code == op_load && binary_op(c[i + 2].code)) {
      o.code = op_names;
      o.cls = static_cast<uint8_t>(c[i + 1].slot);
      o.size = c[i + 2].code;
      i += 3;
    } else if (o.code == op_load && i + 1 < n && binary_k_op(c[i + 1].code)) {
      o.code = op_name_k;
      o.size = static_cast<uint8_t>(c[i + 1].code - op_add_k + op_add);
      o.k = c[i + 1].k;
      i += 2;
    } else if (o.code == op_load && i + 1 < n && c[i + 1].code == op_load_element) {
      o = c[i + 1];
      o.code = op_element_name;
      o.cls = static_cast<uint8_t>(c[i].slot);
      i += 2;
    } else {
      ++i;
    }
    c[out] = o;
  }
  return out;
}

// An operation that fusing leaves as a whole operand: it pushes one value
// and reads only names and elements.
bool operand_op(opcode x) {
  return x == op_load || x == op_names || x == op_name_k || x == op_element_name || x == op_element_names ||
         x == op_element_name_k;
}

// The combined run of the fused operations c[0..n), or run_ops.
combined combine_fused(const op* c, int n) {
  if (n == 2 && (c[0].code == op_names || c[0].code == op_name_k) && c[1].code == op_box) return run_names;
  if (n == 4 && operand_op(c[0].code) && operand_op(c[1].code) && binary_op(c[2].code) && c[3].code == op_box)
    return run_pair;
  if (n == 3 && c[0].code == op_ref && operand_op(c[1].code) && c[2].code == op_assign_entry)
    return run_name_gets_operand;
  if (n == 5 && c[0].code == op_ref && operand_op(c[1].code) && operand_op(c[2].code) && binary_op(c[3].code) &&
      c[4].code == op_assign_entry)
    return run_name_gets_pair;
  return run_ops;
}

// Decodes the expression at position `start` into node n, on the value
// stack when `stacked`.
outcome decode_into(expression& e, pos start, bool stacked) {
  decoder d;
  d.stacked = stacked;
  d.p = start;
  d.reach = start;
  d.first_op = dec.ops_used;
  d.first_slot = dec.slots_used;
  const int first_stop = dec.stops_used, first_frame = dec.frames_used;
  d.asgn(true);
  // The result stays an entry.
  if (d.failed == outcome::ok && !stacked) d.keep();
  e.start = start;
  e.calls = stacked;
  e.first_op = d.first_op;
  e.ops = dec.ops_used - d.first_op;
  e.first_slot = d.first_slot;
  e.slots = dec.slots_used - d.first_slot;
  e.end = d.p;
  e.fname = d.fname;
  e.lname = d.lname;
  e.known_end = d.known;
  e.reach = d.reach;
  e.nesting = d.nesting;
  e.entries = d.entries_max;
  // Nothing is bound yet.
  e.epoch = 0;
  e.frame_stamp = 0;
  e.shaped = false;
  e.fresh_shape = -2;
  // What reads past the text's end depends on the storage behind it.
  if (d.failed == outcome::ok && d.reach > vm.progend) d.failed = outcome::never;
  if (d.failed == outcome::ok && !stacked && (d.npending != 1 || !fits(e.first_op, e.ops))) d.failed = outcome::never;
  if (d.failed == outcome::ok && stacked && d.entries != 1) d.failed = outcome::never;
  if (d.failed != outcome::ok) {
    dec.ops_used = d.first_op;
    dec.slots_used = d.first_slot;
    if (stacked) {
      dec.stops_used = first_stop;
      dec.frames_used = first_frame;
    }
  }
  return d.failed;
}

// Decodes the expression at position `start` into a new node.
int decode(pos start) {
  if (dec.nodes_used >= max_expressions || dec.ops_used > max_ops - 1024 || dec.slots_used > max_slots - 256 ||
      (calls_running == 0 && (dec.stops_used > max_stops - 256 || dec.frames_used > max_frames - 2048)))
    decoded_forget();
  const int n = dec.nodes_used++;
  expression& e = dec.nodes[static_cast<size_t>(n)];
  outcome failed = decode_into(e, start, false);
  if (failed == outcome::calls) failed = decode_into(e, start, true);
  if (failed == outcome::ok) {
    e.shape_run = e.calls ? run_ops : combine(&dec.code[static_cast<size_t>(e.first_op)], e.ops);
    if (e.shape_run == run_ops && !e.calls) {
      e.ops = fuse(&dec.code[static_cast<size_t>(e.first_op)], e.ops);
      dec.ops_used = e.first_op + e.ops;
      e.shape_run = combine_fused(&dec.code[static_cast<size_t>(e.first_op)], e.ops);
    }
    keep(piece_expression, start, piece{0, e.reach, n, static_cast<int16_t>(e.nesting), static_cast<int16_t>(e.entries)});
    return n;
  }
  --dec.nodes_used;
  // An expression that is never decoded is left to the text from now on;
  // it reads nothing a write could make decodable but the names' classes,
  // which are taken as they are now.
  if (failed == outcome::never) keep(piece_expression, start, piece{0, start, -1, 0, 0}, false);
  return -1;
}

// ---- running a decoded expression ----

entry plain(word v) { return entry{0, 'A', static_cast<uint8_t>(prof.int_width), v}; }

word value_of(const entry& e) { return e.lvalue == 'L' ? load(e.value, e.cls, e.size) : e.value; }

// Notes the current frame's first record, which slots were found in it,
// and the stamps of the global and library frames when they are searched.
void note_frames(expression& e) {
  const int cur = vm.curfun;
  e.bound_first = cur >= 0 ? vm.funb[cur].first : 0;
  e.current_slots = 0;
  for (int i = 0; i < e.slots; ++i) {
    name_slot& s = dec.names[static_cast<size_t>(e.first_slot + i)];
    s.moves = s.role == role_current ? -1 : 0;
    if (s.role == role_current) e.current_slots |= uint64_t{1} << i;
  }
  e.global_stamp = e.searched_global ? vm.funb[vm.curglobal].stamp : 0;
  e.library_stamp = e.searched_library ? vm.funb[0].stamp : 0;
}

// Finds the expression's names in the order the text names them, as the
// evaluator finds them, touching no cache; false when one is missing or
// is not what the expression was decoded for. The records, and the
// caches the text's lookups would leave, are kept for as long as no name
// can change.
bool bind(expression& e) {
  e.epoch = 0;
  e.shaped = false;
  e.fresh_shape = -2;
  for (int i = 0; i < e.slots; ++i) {
    name_slot& s = dec.names[static_cast<size_t>(e.first_slot + i)];
    int in;
    const int ri = resolve_in(s.key, in);
    if (ri < 0) return false;
    const uint8_t cls = vm.varb[ri].cls;
    if ((cls == fun_class) != s.called || (s.indexed && cls != 1)) return false;
    s.record = ri;
    s.role = role_of(in);
    s.offset = ri - vm.funb[in].first;
  }
  e.epoch = vm.names_epoch;
  e.global = vm.curglobal;
  const int cur = vm.curfun;
  e.frame_stamp = cur >= 0 ? vm.funb[cur].stamp : 0;
  e.searched_global = searches_global();
  e.searched_library = searches_library();
  e.shape[role_current] = cur >= 0 ? vm.funb[cur].shape : -1;
  e.shape[role_global] = e.searched_global ? vm.funb[vm.curglobal].shape : 0;
  e.shape[role_library] = e.searched_library ? vm.funb[0].shape : 0;
  e.shaped = e.shape[role_current] >= 0 && e.shape[role_global] >= 0 && e.shape[role_library] >= 0;
  e.fresh_shape = e.shaped && e.searched_global && e.searched_library ? e.shape[role_current] : -2;
  note_frames(e);
  return true;
}

// True when the frames a lookup searches now play the same roles as when
// the expression's names were bound, and have the same shapes.
bool same_shapes(const expression& e) {
  const int cur = vm.curfun;
  if (!e.shaped || cur < 0 || vm.funb[cur].shape != e.shape[role_current]) return false;
  const bool global = searches_global(), library = searches_library();
  return global == e.searched_global && library == e.searched_library &&
         (!global || vm.funb[vm.curglobal].shape == e.shape[role_global]) &&
         (!library || vm.funb[0].shape == e.shape[role_library]);
}

// The names' records, touching no cache: from the lookups made before
// when nothing has changed since, or found again at the same places of
// frames of the same shapes.
bool names_again(expression& e);

[[gnu::always_inline]] inline bool names_found(expression& e) {
  return (e.epoch == vm.names_epoch && e.global == vm.curglobal) || names_again(e);
}

bool names_in_roles(expression& e);

bool names_again(expression& e) {
  // A frame gains records only while it is the current one, so while the
  // current frame keeps its stamp the frames below it that a lookup
  // searches keep theirs too: the calls made since, each of which opened
  // and closed frames above it, changed nothing the names denote.
  const int cur = vm.curfun;
  if (cur < 0) return bind(e);
  const frame& f = vm.funb[cur];
  if (e.epoch != 0 && e.global == vm.curglobal && e.frame_stamp == f.stamp) {
    e.epoch = vm.names_epoch;
    return true;
  }
  // Another frame of the same shape in the current role (the next call of
  // the same function), searched with the global and library frames, both
  // unchanged: only the names found in the current frame move, all by the
  // same distance. With the same global frame as at binding, which lay
  // above the library frame, a current frame above it searches both.
  const int global = vm.curglobal;
  if (f.shape == e.fresh_shape && e.global == global && cur > global && vm.funb[global].stamp == e.global_stamp &&
      vm.funb[0].stamp == e.library_stamp) {
    // An expression with calls reads its records through a copy of its
    // own, made as it runs, which moves them there: kept as they are,
    // they still lie at the same places from `bound_first` on.
    if (e.calls) {
      e.epoch = vm.names_epoch;
      e.frame_stamp = f.stamp;
      return true;
    }
    const int shift = f.first - e.bound_first;
    name_slot* names = &dec.names[static_cast<size_t>(e.first_slot)];
    if (e.current_slots == 1)
      names[0].record += shift;
    else
      for (uint64_t m = e.current_slots; m != 0; m &= m - 1) names[std::countr_zero(m)].record += shift;
    e.bound_first = f.first;
    e.epoch = vm.names_epoch;
    e.frame_stamp = f.stamp;
    return true;
  }
  return names_in_roles(e);
}

// `names_again` past its first two tests: the names found again at the
// same places of frames of the same shapes in the same roles, or looked
// up again. Out of line, so that the common paths above keep a short
// entry and exit.
[[gnu::noinline]] bool names_in_roles(expression& e) {
  if (!same_shapes(e)) return bind(e);
  // Each role's first record, found once.
  int first[3];
  for (int r = role_current; r <= role_library; ++r) {
    const int f = frame_in_role(static_cast<frame_role>(r));
    first[r] = f >= 0 ? vm.funb[f].first : 0;
  }
  for (int i = 0; i < e.slots; ++i) {
    name_slot& s = dec.names[static_cast<size_t>(e.first_slot + i)];
    s.record = first[s.role] + s.offset;
  }
  e.epoch = vm.names_epoch;
  e.global = vm.curglobal;
  e.frame_stamp = vm.funb[vm.curfun].stamp;
  note_frames(e);
  return true;
}

// The location of an element as the evaluator's `element` finds it, or 0
// after recording error 6 at `at`.
word element(const var& r, word index, pos at) {
  const word a = element_at(r, index);
  if (a != 0) return a;
  vm.cursor = at;
  error(errcode::range);
  return 0;
}

// Stores v through the target entry as `eq` does; false, after recording
// error 14 at `at`, when the target is no lvalue.
[[gnu::always_inline]] inline bool assign(const entry& target, word v, pos at) {
  if (store_through(target, v)) return true;
  vm.cursor = at;
  error(errcode::not_lvalue);
  return false;
}

// Evaluates the expression, its names found: the entry the text's
// evaluation leaves, with `cursor`, `fname` and `lname` where it leaves
// them.
// The datum of a name's variable as op_load reads it: a scalar's
// storage, an array name's address value.
word name_value(const var& r) { return r.cls == 0 ? load(r.value, 0, r.size) : r.value; }

// The lvalue entry of record ri as op_ref makes it.
entry name_entry(int ri) {
  const var& r = vm.varb[ri];
  return r.cls == 0 ? entry{0, 'L', r.size, r.value} : entry{1, 'L', r.size, -(ri + 1)};
}

// The binary operation c (op_add to op_below) on a and b.
[[gnu::always_inline]] inline word binary(opcode c, word a, word b) { return operate(c - op_add, a, b); }
static_assert(op_equal - op_add == operate_relation && op_remainder - op_add == operate_remainder);

// The value of op_names or op_name_k, and the index of op_element_name,
// op_element_names or op_element_name_k: what their runs compute from
// the names' data.
[[gnu::always_inline]] inline word fused_value(const op& o, const name_slot* names) {
  const auto datum = [names](int slot) { return name_value(vm.varb[names[slot].record]); };
  switch (o.code) {
    case op_names: return binary(static_cast<opcode>(o.size), datum(o.slot), datum(o.cls));
    case op_name_k: return binary(static_cast<opcode>(o.size), datum(o.slot), o.k);
    case op_element_name: return datum(o.cls);
    case op_element_names: return binary(static_cast<opcode>(o.k), datum(o.cls), datum(o.size));
    default: return binary(static_cast<opcode>(o.size), datum(o.cls), o.k);
  }
}

// Where the text's evaluation leaves the scan, and its entry.
entry finished(const expression& e, const entry& result) {
  vm.cursor = e.end;
  vm.fname = e.fname;
  vm.lname = e.lname;
  return result;
}

// Stores x through `target` as op_assign_entry does: the entry it leaves.
[[gnu::always_inline]] inline entry assigned(entry target, word x, pos at) { return assign(target, x, at) ? plain(x) : target; }

// The combined runs: what their operations do, without the loop.
[[gnu::always_inline]] inline entry evaluate_combined(const expression& e, const op* c, const name_slot* names) {
  const auto record = [names](const op& o) -> const var& { return vm.varb[names[o.slot].record]; };
  switch (e.shape_run) {
    case run_name_k:
      return finished(e, plain(binary(static_cast<opcode>(c[1].code - op_add_k + op_add), name_value(record(c[0])), c[1].k)));
    case run_element: {
      const var& r = record(c[1]);
      const word a = element(r, name_value(record(c[0])), c[1].at);
      return finished(e, plain(a == 0 ? 0 : load(a, 0, r.size)));
    }
    case run_name_gets_name_k: {
      const entry target = name_entry(names[c[0].slot].record);
      const word x = binary(static_cast<opcode>(c[2].code - op_add_k + op_add), name_value(record(c[1])), c[2].k);
      return finished(e, assigned(target, x, c[3].at));
    }
    case run_name_gets_names: {
      const entry target = name_entry(names[c[0].slot].record);
      const word x = binary(c[3].code, name_value(record(c[1])), name_value(record(c[2])));
      return finished(e, assigned(target, x, c[4].at));
    }
    case run_element_gets_k: {
      const var& r = record(c[1]);
      const word a = element(r, name_value(record(c[0])), c[1].at);
      const entry target = a == 0 ? plain(0) : entry{0, 'L', r.size, a};
      return finished(e, assigned(target, c[2].k, c[3].at));
    }
    case run_name: return finished(e, name_entry(names[c[0].slot].record));
    case run_names: return finished(e, plain(fused_value(c[0], names)));
    default: return finished(e, assigned(name_entry(names[c[0].slot].record), c[1].k, c[2].at));
  }
}

// The operations one by one. Kept out of line: its stacks would cost the
// combined runs a frame of their own.
[[gnu::noinline]] entry evaluate_ops(const expression& e, const op* code, const name_slot* names) {
  word v[max_own];
  entry s[max_own];
  int vp = -1, sp = -1;
  for (const op *next = code, *end = code + e.ops; next != end; ++next) {
    const op& o = *next;
    switch (o.code) {
      case op_const: v[++vp] = o.k; break;
      case op_load: {
        const var& r = vm.varb[names[o.slot].record];
        v[++vp] = r.cls == 0 ? load(r.value, 0, r.size) : r.value;
        break;
      }
      case op_load_element: {
        const var& r = vm.varb[names[o.slot].record];
        const word a = element(r, v[vp], o.at);
        v[vp] = a == 0 ? 0 : load(a, 0, r.size);
        break;
      }
      case op_negate: v[vp] = wrap(-int64_t{v[vp]}); break;
      case op_not: v[vp] = v[vp] == 0; break;
      case op_add: --vp, v[vp] = wrap(int64_t{v[vp]} + v[vp + 1]); break;
      case op_subtract: --vp, v[vp] = wrap(int64_t{v[vp]} - v[vp + 1]); break;
      case op_multiply: --vp, v[vp] = wrap(int64_t{v[vp]} * v[vp + 1]); break;
      case op_divide: --vp, v[vp] = quotient(v[vp], v[vp + 1]); break;
      case op_remainder: --vp, v[vp] = remainder(v[vp], v[vp + 1]); break;
      case op_equal:
      case op_unequal:
      case op_at_most:
      case op_at_least:
      case op_above:
      case op_below: --vp, v[vp] = relate(static_cast<relation>(o.code - op_equal), v[vp], v[vp + 1]); break;
      case op_assign: {
        const word x = v[vp];
        // A failed assignment leaves its target, which is read instead.
        if (!assign(s[sp], x, o.at)) v[vp] = value_of(s[sp]);
        --sp;
        break;
      }
      case op_entry: s[++sp] = entry{o.cls, 'A', o.size, o.k}; break;
      case op_ref: {
        const int ri = names[o.slot].record;
        const var& r = vm.varb[ri];
        s[++sp] = r.cls == 0 ? entry{0, 'L', r.size, r.value} : entry{1, 'L', r.size, -(ri + 1)};
        break;
      }
      case op_ref_element: {
        const var& r = vm.varb[names[o.slot].record];
        const word a = element(r, v[vp--], o.at);
        s[++sp] = a == 0 ? plain(0) : entry{0, 'L', r.size, a};
        break;
      }
      case op_box: s[++sp] = plain(v[vp--]); break;
      case op_add_k: v[vp] = wrap(int64_t{v[vp]} + o.k); break;
      case op_subtract_k: v[vp] = wrap(int64_t{v[vp]} - o.k); break;
      case op_multiply_k: v[vp] = wrap(int64_t{v[vp]} * o.k); break;
      case op_divide_k: v[vp] = quotient(v[vp], o.k); break;
      case op_remainder_k: v[vp] = remainder(v[vp], o.k); break;
      case op_equal_k:
      case op_unequal_k:
      case op_at_most_k:
      case op_at_least_k:
      case op_above_k:
      case op_below_k: v[vp] = relate(static_cast<relation>(o.code - op_equal_k), v[vp], o.k); break;
      case op_assign_entry: {
        const word x = v[vp--];
        if (assign(s[sp], x, o.at)) s[sp] = plain(x);
        break;
      }
      case op_names:
      case op_name_k: v[++vp] = fused_value(o, names); break;
      case op_element_name:
      case op_element_names:
      case op_element_name_k: {
        const var& r = vm.varb[names[o.slot].record];
        const word a = element(r, fused_value(o, names), o.at);
        v[++vp] = a == 0 ? 0 : load(a, 0, r.size);
        break;
      }
      default: break;  // the operations on the value stack
    }
  }
  vm.cursor = e.end;
  vm.fname = e.fname;
  vm.lname = e.lname;
  return s[0];
}

[[gnu::always_inline]] inline entry evaluate(const expression& e) {
  const op* code = &dec.code[static_cast<size_t>(e.first_op)];
  const name_slot* names = &dec.names[static_cast<size_t>(e.first_slot)];
  if (e.shape_run != run_ops && e.shape_run < run_pair) return evaluate_combined(e, code, names);
  return evaluate_ops(e, code, names);
}

// `evaluate`, its entry pushed on the value stack.
void run(const expression& e) { vm.stackb[++vm.top] = evaluate(e); }

// ---- expressions with calls ----

// The text goes on from a stop: the levels open there, innermost first,
// each doing the rest of its level of the text. `records` are the names'
// records, `held` the left operands taken off the stack and `bases` the
// first entries of the argument lists still open, innermost last.
void resume(const resume_frame* f, int n, const int* records, const word* held, int nheld, const int* bases,
            int nbases) {
  for (int i = 0; i < n; ++i) {
    const resume_frame& r = f[i];
    switch (r.kind) {
      case k_level: --vm.depth; break;
      case k_negate: pushint(wrap(-int64_t{toptoi()})); break;
      case k_not: pushint(toptoi() == 0); break;
      case k_paren: paren_close(); break;
      case k_element: element_close(records[r.slot]); break;
      case k_term_loop: term_loop(); break;
      case k_term_finish: term_finish(r.k, held[--nheld]); break;
      case k_expr_loop: expr_loop(); break;
      case k_expr_finish: expr_finish(r.k); break;
      case k_reln_rest: reln_rest(); break;
      case k_reln_finish: reln_finish(r.k, held[--nheld]); break;
      case k_asgn_rest: asgn_rest(); break;
      case k_chain_eq: eq(); break;
      case k_args: enter_args(r.name, pos_of(vm.varb[records[r.slot]].value), bases[--nbases], r.count); break;
    }
  }
}

// Pops the top entry's datum as `toptoi` does.
[[gnu::always_inline]] inline word take() {
  if (vm.top < vm.bottom) return toptoi();
  const entry& t = vm.stackb[vm.top--];
  return t.lvalue == 'L' ? load(t.value, t.cls, t.size) : t.value;
}

[[gnu::always_inline]] inline void put(word v) { vm.stackb[++vm.top] = plain(v); }

// The entry an argument's n operations from `code` on leave, on stacks of
// their own.
entry segment(const op* code, int n, const int* records) {
  word v[max_own];
  entry s[max_own];
  int vp = -1, sp = -1;
  for (const op *o = code, *end = code + n; o != end; ++o) {
    switch (o->code) {
      case op_const: v[++vp] = o->k; break;
      case op_load: v[++vp] = name_value(vm.varb[records[o->slot]]); break;
      case op_negate: v[vp] = wrap(-int64_t{v[vp]}); break;
      case op_not: v[vp] = v[vp] == 0; break;
      case op_add:
      case op_subtract:
      case op_multiply:
      case op_divide:
      case op_remainder:
      case op_equal:
      case op_unequal:
      case op_at_most:
      case op_at_least:
      case op_above:
      case op_below: --vp, v[vp] = binary(o->code, v[vp], v[vp + 1]); break;
      case op_add_k:
      case op_subtract_k:
      case op_multiply_k:
      case op_divide_k:
      case op_remainder_k:
      case op_equal_k:
      case op_unequal_k:
      case op_at_most_k:
      case op_at_least_k:
      case op_above_k:
      case op_below_k: v[vp] = binary(static_cast<opcode>(o->code - op_add_k + op_add), v[vp], o->k); break;
      case op_entry: s[++sp] = entry{o->cls, 'A', o->size, o->k}; break;
      case op_ref: s[++sp] = name_entry(records[o->slot]); break;
      case op_box: s[++sp] = plain(v[vp--]); break;
      default: break;
    }
  }
  return s[0];
}

// Runs an expression with calls, its names found, on the value stack as
// the text does: the descent is as deep at each call as the text's is there.
// After a call that recorded an error, wrote into bytes some piece was
// read from, or left the frames otherwise, and after an operation that
// recorded an error, the text goes on from there.
void run_stacked(const expression& e) {
  const op* code = &dec.code[static_cast<size_t>(e.first_op)];
  const name_slot* slots = &dec.names[static_cast<size_t>(e.first_slot)];
  // A call of the same function may find this expression's names again
  // in a frame of its own: the records of this run are kept here, those
  // of the current frame moved from the frame they were found in to this
  // one (a frame of the same shape, `names_again`).
  int records[max_names];
  const int cur = vm.curfun;
  const int shift = vm.funb[cur].first - e.bound_first;
  for (int i = 0; i < e.slots; ++i) records[i] = slots[i].record + (shift & slots[i].moves);
  // A comparison and a term may each hold a left operand at every level.
  word held[2 * max_nesting + 2];
  int bases[max_nesting + 1];
  int nheld = 0, nbases = 0;
  const int depth = vm.depth;
  // The descent's depth as the text's levels give it back, however the
  // run ends: a harness may end it by unwinding through a callee.
  struct depth_back {
    int depth;
    ~depth_back() { vm.depth = depth; }
  } const back{depth};
  const uint32_t generation = pieces_kept.generation;
  const int global = vm.curglobal;
  const uint64_t stamp = vm.funb[cur].stamp;
  const auto go_on = [&](const stop& st) {
    vm.depth = depth + st.nest;
    ++calls_running;
    resume(&dec.frames[static_cast<size_t>(st.first_frame)], st.frames, records, held, nheld, bases, nbases);
    --calls_running;
  };
  const auto scanned = [](const stop& st) {
    if (!st.known) return;
    vm.fname = st.fname;
    vm.lname = st.lname;
  };
  for (const op *o = code, *end = code + e.ops; o != end; ++o) {
    switch (o->code) {
      case s_push: vm.stackb[++vm.top] = entry{o->cls, 'A', o->size, o->k}; break;
      case s_ref: vm.stackb[++vm.top] = name_entry(records[o->slot]); break;
      case s_begin: bases[nbases++] = vm.top + 1; break;
      case s_name_k:
        put(binary(static_cast<opcode>(o->cls - op_add_k + op_add), name_value(vm.varb[records[o->slot]]), o->k));
        break;
      case s_element: {
        const var& r = vm.varb[records[o->slot]];
        const word a = element_at(r, toptoi());
        if (a != 0) {
          vm.stackb[++vm.top] = entry{0, 'L', r.size, a};
          break;
        }
        const stop& st = dec.stops[static_cast<size_t>(o->k)];
        vm.cursor = o->at;
        scanned(st);
        error(errcode::range);
        pushint(0);
        return go_on(st);
      }
      case s_hold: held[nheld++] = take(); break;
      case s_term: {
        const word b = take(), a = held[--nheld];
        put(o->k == '*' ? wrap(int64_t{a} * b) : o->k == '/' ? quotient(a, b) : remainder(a, b));
        break;
      }
      case s_expr: {
        const word b = take(), a = take();
        put(wrap(int64_t{a} + o->k * int64_t{b}));
        break;
      }
      case s_rel: {
        const word b = take();
        put(relate(static_cast<relation>(o->k), held[--nheld], b));
        break;
      }
      case s_negate: put(wrap(-int64_t{take()})); break;
      case s_not: put(take() == 0); break;
      case s_segment:
        vm.stackb[++vm.top] = segment(o + 1, o->k, records);
        o += o->k;
        break;
      case s_eq: {
        const stop& st = dec.stops[static_cast<size_t>(o->k)];
        vm.cursor = o->at;
        scanned(st);
        eq();
        if (vm.err) return go_on(st);
        break;
      }
      case s_call: {
        const stop& st = dec.stops[static_cast<size_t>(o->k)];
        vm.cursor = o->at;
        scanned(st);
        vm.depth = depth + st.nest;
        const int base = bases[--nbases];
        // The stops stay while a call is under way, whatever it forgets.
        ++calls_running;
        enter_call(st.name, pos_of(vm.varb[records[o->slot]].value), base, st.count);
        if (vm.err || pieces_kept.generation != generation || vm.curfun != cur || vm.curglobal != global ||
            vm.funb[cur].stamp != stamp) {
          resume(&dec.frames[static_cast<size_t>(st.first_frame)], st.frames, records, held, nheld, bases, nbases);
          --calls_running;
          return;
        }
        --calls_running;
        break;
      }
      default: break;
    }
  }
  vm.cursor = e.end;
  if (e.known_end) {
    vm.fname = e.fname;
    vm.lname = e.lname;
  }
}

// `decoded_asgn` for an expression with calls: from a state with no error
// recorded, for the text's evaluation with one would call nothing.
bool stacked_asgn(expression& e, pos start) {
  if (vm.err || vm.curfun < 0 || !names_found(e)) return false;
  use_piece([] { asgn_text(); },
            [&e] {
              if (checking_build && !names_found(e)) disagree("names of an expression", e.start);
              run_stacked(e);
            },
            "an expression with calls", start);
  return true;
}
}  // namespace


namespace {
// `expression_value` in every case: the names found or found again, the
// operations run through the helpers that may call out.
[[gnu::noinline]] bool value_general(expression& e, word& v) {
  if (!names_found(e)) return false;
  // The entry is taken at once as `toptoi` takes it: it need not pass
  // through the value stack, which has room for it.
  const entry r = evaluate(e);
  v = r.lvalue == 'L' ? load(r.value, r.cls, r.size) : r.value;
  return true;
}

// The datum of a name's variable as op_load reads it, where that needs no
// call.
[[gnu::always_inline]] inline bool name_direct(const var& r, word& x) {
  if (r.cls != 0) {
    x = r.value;
    return true;
  }
  return load_direct(r.value, 0, r.size, x);
}

// The value of an operand operation (`operand_op`) as the loop over the
// operations computes it, where that needs no call.
[[gnu::always_inline]] inline bool operand_direct(const op& o, const name_slot* names, word& x) {
  const auto record = [names](int slot) -> const var& { return vm.varb[names[slot].record]; };
  word a, b;
  switch (o.code) {
    case op_load: return name_direct(record(o.slot), x);
    case op_names:
      if (!name_direct(record(o.slot), a) || !name_direct(record(o.cls), b)) return false;
      x = binary(static_cast<opcode>(o.size), a, b);
      return true;
    case op_name_k:
      if (!name_direct(record(o.slot), a)) return false;
      x = binary(static_cast<opcode>(o.size), a, o.k);
      return true;
    case op_element_name:
      if (!name_direct(record(o.cls), a)) return false;
      break;
    case op_element_names:
      if (!name_direct(record(o.cls), a) || !name_direct(record(o.size), b)) return false;
      a = binary(static_cast<opcode>(o.k), a, b);
      break;
    case op_element_name_k:
      if (!name_direct(record(o.cls), a)) return false;
      a = binary(static_cast<opcode>(o.size), a, o.k);
      break;
    default: return false;
  }
  const var& r = record(o.slot);
  const word at = element_at(r, a);
  return at != 0 && load_direct(at, 0, r.size, x);
}

// Stores x into the variable r as op_ref and op_assign_entry do, where
// that needs no call: a scalar whose storage lies behind every piece.
[[gnu::always_inline]] inline bool store_name_direct(const var& r, word x) {
  return r.cls == 0 && r.value > 0 && pokeint_direct(pos_of(r.value), x, r.size);
}

// `expression_value` for the shapes of fused operations, their names
// known; kept out of line so that the shapes before them need no frame.
[[gnu::noinline]] bool value_fused(expression& e, const op* c, const name_slot* names, word& v) {
  word x, a, b;
  switch (e.shape_run) {
    case run_pair:
      if (!operand_direct(c[0], names, a) || !operand_direct(c[1], names, b)) return value_general(e, v);
      x = binary(c[2].code, a, b);
      break;
    case run_name_gets_operand:
      if (!operand_direct(c[1], names, x) || !store_name_direct(vm.varb[names[c[0].slot].record], x))
        return value_general(e, v);
      break;
    default:
      if (!operand_direct(c[1], names, a) || !operand_direct(c[2], names, b)) return value_general(e, v);
      x = binary(c[3].code, a, b);
      if (!store_name_direct(vm.varb[names[c[0].slot].record], x)) return value_general(e, v);
      break;
  }
  vm.cursor = e.end;
  vm.fname = e.fname;
  vm.lname = e.lname;
  v = x;
  return true;
}
}  // namespace

namespace {
// The combined runs, their names known, where every step needs no call:
// the first step that would call out (a datum outside the buffer, an
// element out of range, a store the decoded pieces must see) starts over
// on the general path before anything has changed.
[[gnu::always_inline]] inline bool value_direct(expression& e, word& v) {
  const op* c = &dec.code[static_cast<size_t>(e.first_op)];
  const name_slot* names = &dec.names[static_cast<size_t>(e.first_slot)];
  const auto record = [names](const op& o) -> const var& { return vm.varb[names[o.slot].record]; };
  word x, a, b;
  switch (e.shape_run) {
    case run_name_k:
      if (!name_direct(record(c[0]), a)) return value_general(e, v);
      x = binary(static_cast<opcode>(c[1].code - op_add_k + op_add), a, c[1].k);
      break;
    case run_element: {
      const var& r = record(c[1]);
      if (!name_direct(record(c[0]), a)) return value_general(e, v);
      const word at = element_at(r, a);
      if (at == 0 || !load_direct(at, 0, r.size, x)) return value_general(e, v);
      break;
    }
    case run_name_gets_name_k:
      if (!name_direct(record(c[1]), a)) return value_general(e, v);
      x = binary(static_cast<opcode>(c[2].code - op_add_k + op_add), a, c[2].k);
      if (!store_name_direct(record(c[0]), x)) return value_general(e, v);
      break;
    case run_name_gets_names:
      if (!name_direct(record(c[1]), a) || !name_direct(record(c[2]), b)) return value_general(e, v);
      x = binary(c[3].code, a, b);
      if (!store_name_direct(record(c[0]), x)) return value_general(e, v);
      break;
    case run_element_gets_k: {
      const var& r = record(c[1]);
      if (!name_direct(record(c[0]), a)) return value_general(e, v);
      const word at = element_at(r, a);
      x = c[2].k;
      if (at == 0 || !pokeint_direct(pos_of(at), x, r.size)) return value_general(e, v);
      break;
    }
    case run_name_gets_k:
      x = c[1].k;
      if (!store_name_direct(record(c[0]), x)) return value_general(e, v);
      break;
    case run_name:
      if (!name_direct(record(c[0]), x)) return value_general(e, v);
      break;
    case run_names:
      if (!operand_direct(c[0], names, x)) return value_general(e, v);
      break;
    case run_pair:
    case run_name_gets_operand:
    case run_name_gets_pair: return value_fused(e, c, names, v);
    default: return value_general(e, v);
  }
  vm.cursor = e.end;
  vm.fname = e.fname;
  vm.lname = e.lname;
  v = x;
  return true;
}

// `expression_value` whose names have to be found again first (a fresh
// frame of the same function): then the same path as when they are known.
[[gnu::noinline]] bool value_names_first(expression& e, word& v) {
  if (!names_found(e)) return false;
  return value_direct(e, v);
}
}  // namespace

// Runs in a function that needs no frame of its own while the names are
// known and no step calls out.
bool expression_value(int node, word& v) {
  expression& e = dec.nodes[static_cast<size_t>(node)];
  if (e.epoch != vm.names_epoch || e.global != vm.curglobal) [[unlikely]]
    return value_names_first(e, v);
  return value_direct(e, v);
}

bool expression_calls(int node) { return dec.nodes[static_cast<size_t>(node)].calls; }

// ---- expressions of loops run with their names found once ----

namespace {
// A store through location `loc` that changes no byte a decoded piece was
// read from: a variable record's field, or buffer bytes past every piece.
[[gnu::always_inline]] inline bool store_safe(word loc) { return loc < 0 || pos_of(loc) > decoded_hi; }

// A scalar target whose store `store_safe` allows.
[[gnu::always_inline]] inline bool scalar_target(const var& t) { return t.cls == 0 && store_safe(t.value); }

// The operations one by one, as `evaluate_ops` runs them, stopping with
// nothing done before anything that could record an error or change a
// decoded byte. At most one operation stores, and it comes last of the
// operations that can stop the run, so a stop leaves everything as it was.
// Each binary operation has a case of its own, which the compiler reduces
// to that operation alone.
[[gnu::noinline]] bool try_ops(const expression& e, const op* code, const name_slot* names, word& result) {
  word v[max_own];
  entry s[max_own];
  int vp = -1, sp = -1;
  for (const op *next = code, *end = code + e.ops; next != end; ++next) {
    const op& o = *next;
    switch (o.code) {
      case op_const: v[++vp] = o.k; break;
      case op_load: v[++vp] = name_value(vm.varb[names[o.slot].record]); break;
      case op_load_element: {
        const var& r = vm.varb[names[o.slot].record];
        const word a = element_at(r, v[vp]);
        if (a == 0) return false;
        v[vp] = load(a, 0, r.size);
        break;
      }
      case op_negate: v[vp] = wrap(-int64_t{v[vp]}); break;
      case op_not: v[vp] = v[vp] == 0; break;
      case op_add: --vp, v[vp] = binary(op_add, v[vp], v[vp + 1]); break;
      case op_subtract: --vp, v[vp] = binary(op_subtract, v[vp], v[vp + 1]); break;
      case op_multiply: --vp, v[vp] = binary(op_multiply, v[vp], v[vp + 1]); break;
      case op_divide: --vp, v[vp] = binary(op_divide, v[vp], v[vp + 1]); break;
      case op_remainder: --vp, v[vp] = binary(op_remainder, v[vp], v[vp + 1]); break;
      case op_equal: --vp, v[vp] = binary(op_equal, v[vp], v[vp + 1]); break;
      case op_unequal: --vp, v[vp] = binary(op_unequal, v[vp], v[vp + 1]); break;
      case op_at_most: --vp, v[vp] = binary(op_at_most, v[vp], v[vp + 1]); break;
      case op_at_least: --vp, v[vp] = binary(op_at_least, v[vp], v[vp + 1]); break;
      case op_above: --vp, v[vp] = binary(op_above, v[vp], v[vp + 1]); break;
      case op_below: --vp, v[vp] = binary(op_below, v[vp], v[vp + 1]); break;
      case op_assign:
      case op_assign_entry: {
        const entry& t = s[sp];
        if (t.lvalue != 'L' || !store_safe(t.value)) return false;
        const word x = v[vp];
        store_through(t, x);
        if (o.code == op_assign) {
          --sp;
        } else {
          --vp;
          s[sp] = plain(x);
        }
        break;
      }
      case op_entry: s[++sp] = entry{o.cls, 'A', o.size, o.k}; break;
      case op_ref: s[++sp] = name_entry(names[o.slot].record); break;
      case op_ref_element: {
        const var& r = vm.varb[names[o.slot].record];
        const word a = element_at(r, v[vp--]);
        if (a == 0) return false;
        s[++sp] = entry{0, 'L', r.size, a};
        break;
      }
      case op_box: s[++sp] = plain(v[vp--]); break;
      case op_add_k: v[vp] = binary(op_add, v[vp], o.k); break;
      case op_subtract_k: v[vp] = binary(op_subtract, v[vp], o.k); break;
      case op_multiply_k: v[vp] = binary(op_multiply, v[vp], o.k); break;
      case op_divide_k: v[vp] = binary(op_divide, v[vp], o.k); break;
      case op_remainder_k: v[vp] = binary(op_remainder, v[vp], o.k); break;
      case op_equal_k: v[vp] = binary(op_equal, v[vp], o.k); break;
      case op_unequal_k: v[vp] = binary(op_unequal, v[vp], o.k); break;
      case op_at_most_k: v[vp] = binary(op_at_most, v[vp], o.k); break;
      case op_at_least_k: v[vp] = binary(op_at_least, v[vp], o.k); break;
      case op_above_k: v[vp] = binary(op_above, v[vp], o.k); break;
      case op_below_k: v[vp] = binary(op_below, v[vp], o.k); break;
      case op_names:
      case op_name_k: v[++vp] = fused_value(o, names); break;
      case op_element_name:
      case op_element_names:
      case op_element_name_k: {
        const var& r = vm.varb[names[o.slot].record];
        const word a = element_at(r, fused_value(o, names));
        if (a == 0) return false;
        v[++vp] = load(a, 0, r.size);
        break;
      }
      default: return false;  // the operations on the value stack
    }
  }
  result = value_of(s[0]);
  return true;
}
}  // namespace

bool expression_tryable(int node) {
  const expression& e = dec.nodes[static_cast<size_t>(node)];
  if (e.calls) return false;
  int stores = 0;
  for (int i = 0; i < e.ops; ++i) {
    const opcode c = dec.code[static_cast<size_t>(e.first_op + i)].code;
    if (c == op_assign || c == op_assign_entry) ++stores;
  }
  return stores <= 1;
}

bool expression_bound(int node) {
  const expression& e = dec.nodes[static_cast<size_t>(node)];
  return e.epoch == vm.names_epoch && e.global == vm.curglobal;
}

bool expression_try(int node, word& v) {
  const expression& e = dec.nodes[static_cast<size_t>(node)];
  const op* c = &dec.code[static_cast<size_t>(e.first_op)];
  const name_slot* names = &dec.names[static_cast<size_t>(e.first_slot)];
  const auto record = [names](const op& o) -> const var& { return vm.varb[names[o.slot].record]; };
  switch (e.shape_run) {
    case run_name_k:
      v = binary(static_cast<opcode>(c[1].code - op_add_k + op_add), name_value(record(c[0])), c[1].k);
      break;
    case run_element: {
      const var& r = record(c[1]);
      const word a = element_at(r, name_value(record(c[0])));
      if (a == 0) return false;
      v = load(a, 0, r.size);
      break;
    }
    case run_name_gets_name_k: {
      const var& t = record(c[0]);
      if (!scalar_target(t)) return false;
      v = binary(static_cast<opcode>(c[2].code - op_add_k + op_add), name_value(record(c[1])), c[2].k);
      store(t.value, v, t.size);
      break;
    }
    case run_name_gets_names: {
      const var& t = record(c[0]);
      if (!scalar_target(t)) return false;
      v = binary(c[3].code, name_value(record(c[1])), name_value(record(c[2])));
      store(t.value, v, t.size);
      break;
    }
    case run_element_gets_k: {
      const var& r = record(c[1]);
      const word a = element_at(r, name_value(record(c[0])));
      if (a == 0 || !store_safe(a)) return false;
      v = c[2].k;
      store(a, v, r.size);
      break;
    }
    case run_pair: {
      word a, b;
      if (operand_direct(c[0], names, a) && operand_direct(c[1], names, b)) {
        v = binary(c[2].code, a, b);
        break;
      }
      if (!try_ops(e, c, names, v)) return false;
      break;
    }
    case run_name_gets_operand:
    case run_name_gets_pair: {
      const var& t = record(c[0]);
      word a, b = 0;
      const bool pair = e.shape_run == run_name_gets_pair;
      if (scalar_target(t) && operand_direct(c[1], names, a) && (!pair || operand_direct(c[2], names, b))) {
        v = pair ? binary(c[3].code, a, b) : a;
        store(t.value, v, t.size);
        break;
      }
      if (!try_ops(e, c, names, v)) return false;
      break;
    }
    default:
      if (!try_ops(e, c, names, v)) return false;
      break;
  }
  return true;
}

namespace {
// What a `quick_step` does. The value steps push one value each (or
// replace the top); the last step ends the program. A binary operation
// has a code of its own for each operation, `quick_binary` + op and so
// on, which the run reduces to that operation alone.
constexpr int quick_operations = operate_relation + 6;
enum quick_code : uint8_t {
  q_const,            // k
  q_scalar,           // the scalar at a
  q_array_value,      // the address value of `array`, its name as a value
  q_scalars,          // the scalars at a and b under operation `op`
  q_scalar_k,         // the scalar at a and k under `op`
  q_element,          // the index on top becomes the datum of its element
  q_element_scalar,   // the element of the scalar at a
  q_element_scalars,  // the element of the scalars at a and b under `op`
  q_element_scalar_k, // the element of the scalar at a and k under `op`
  q_negate,
  q_not,
  q_target_scalar,    // the store's target: the scalar at a
  q_target_element,   // the store's target: the element of the index on top
  q_target_element_scalar,  // the store's target: the element of the scalar at a
  q_value,            // the value on top is the expression's
  q_target_value,     // the target's datum is the expression's value
  q_store,            // the value on top stored into the target, and the
                      // expression's
  q_binary,           // + op: the two on top
  q_binary_k = q_binary + quick_operations,            // + op: the top and k
  q_binary_scalar = q_binary_k + quick_operations,     // + op: the top and the scalar at a
  q_codes = q_binary_scalar + quick_operations,
};
static_assert(q_codes <= 256);

// The datum of the scalar at buffer position p of `size`, which lies in
// the buffer, as `load` reads it.
[[gnu::always_inline]] inline word scalar_datum(pos p, int size) {
  if (size == 1) return chr(vm.pr[p]);
  uint32_t v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, vm.pr + p, prof.int_width);
  } else {
    for (int i = prof.int_width - 1; i >= 0; --i) v = (v << 8) | vm.pr[p + i];
  }
  return wrap(static_cast<int64_t>(v));
}

// The datum of element `index` of r where that needs no call.
[[gnu::always_inline]] inline bool element_direct(const var& r, word index, word& x) {
  const word at = element_at(r, index);
  return at != 0 && load_direct(at, 0, r.size, x);
}

// Translates the operations c[0..n) of e, their names bound, into steps
// at `out`, at most `room` of them: their number, or 0 when the
// operations are not all of the kinds steps do (at most one store, of a
// scalar or an element, at the end) or a scalar read does not lie in the
// buffer. A scalar read is held as its buffer position, one written as
// its location.
int quick_translate(const op* c, int n, const name_slot* names, quick_step* out, int room) {
  const auto record = [names](int slot) -> const var& { return vm.varb[names[slot].record]; };
  int used = 0;
  bool target = false;
  const auto emit = [&](int code, const var* r = nullptr, int op = 0, word k = 0) {
    if (used == room) return false;
    quick_step& q = out[used++];
    q = quick_step{};
    q.code = static_cast<uint8_t>(code);
    q.array = r;
    q.op = static_cast<uint8_t>(op);
    q.k = k;
    return true;
  };
  // Whether the scalar of `slot` is read straight from the buffer.
  const auto scalar = [&](int slot) {
    const var& r = record(slot);
    return r.cls == 0 && r.value > 0 && inbuf(pos_of(r.value), r.size == 1 ? 1 : prof.int_width);
  };
  // The scalar's position into the step just emitted.
  const auto scalar_into = [&](int slot, bool second) {
    const var& r = record(slot);
    quick_step& q = out[used - 1];
    (second ? q.b : q.a) = pos_of(r.value);
    (second ? q.bsize : q.size) = r.size;
  };
  // The step reading a name's datum; false for a scalar not in the buffer.
  const auto push_name = [&](int slot) {
    const var& r = record(slot);
    if (r.cls != 0) return emit(q_array_value, &r);
    if (!scalar(slot) || !emit(q_scalar)) return false;
    scalar_into(slot, false);
    return true;
  };
  for (int i = 0; i < n; ++i) {
    const op& o = c[i];
    const bool last = i == n - 1;
    bool ok = true;
    switch (o.code) {
      case op_const: ok = emit(q_const, nullptr, 0, o.k); break;
      case op_load:
        // A binary operation whose right operand is this scalar.
        if (i + 1 < n && binary_op(c[i + 1].code) && scalar(o.slot) && used > 0) {
          ok = emit(q_binary_scalar + (c[i + 1].code - op_add));
          if (ok) scalar_into(o.slot, false);
          ++i;
          break;
        }
        ok = push_name(o.slot);
        break;
      case op_load_element: ok = emit(q_element, &record(o.slot)); break;
      case op_negate: ok = emit(q_negate); break;
      case op_not: ok = emit(q_not); break;
      case op_add:
      case op_subtract:
      case op_multiply:
      case op_divide:
      case op_remainder:
      case op_equal:
      case op_unequal:
      case op_at_most:
      case op_at_least:
      case op_above:
      case op_below: ok = emit(q_binary + (o.code - op_add)); break;
      case op_add_k:
      case op_subtract_k:
      case op_multiply_k:
      case op_divide_k:
      case op_remainder_k:
      case op_equal_k:
      case op_unequal_k:
      case op_at_most_k:
      case op_at_least_k:
      case op_above_k:
      case op_below_k: ok = emit(q_binary_k + (o.code - op_add_k), nullptr, 0, o.k); break;
      case op_names:
        if (scalar(o.slot) && scalar(o.cls)) {
          ok = emit(q_scalars, nullptr, o.size - op_add);
          if (ok) scalar_into(o.slot, false), scalar_into(o.cls, true);
        } else {
          ok = push_name(o.slot) && push_name(o.cls) && emit(q_binary + (o.size - op_add));
        }
        break;
      case op_name_k:
        if (scalar(o.slot)) {
          ok = emit(q_scalar_k, nullptr, o.size - op_add, o.k);
          if (ok) scalar_into(o.slot, false);
        } else {
          ok = push_name(o.slot) && emit(q_binary_k + (o.size - op_add), nullptr, 0, o.k);
        }
        break;
      case op_element_name:
        if (scalar(o.cls)) {
          ok = emit(q_element_scalar, &record(o.slot));
          if (ok) scalar_into(o.cls, false);
        } else {
          ok = push_name(o.cls) && emit(q_element, &record(o.slot));
        }
        break;
      case op_element_names:
        if (scalar(o.cls) && scalar(o.size)) {
          ok = emit(q_element_scalars, &record(o.slot), static_cast<int>(o.k) - op_add);
          if (ok) scalar_into(o.cls, false), scalar_into(o.size, true);
        } else {
          ok = push_name(o.cls) && push_name(o.size) && emit(q_binary + (static_cast<int>(o.k) - op_add)) &&
               emit(q_element, &record(o.slot));
        }
        break;
      case op_element_name_k:
        if (scalar(o.cls)) {
          ok = emit(q_element_scalar_k, &record(o.slot), o.size - op_add, o.k);
          if (ok) scalar_into(o.cls, false);
        } else {
          ok = push_name(o.cls) && emit(q_binary_k + (o.size - op_add), nullptr, 0, o.k) &&
               emit(q_element, &record(o.slot));
        }
        break;
      case op_ref: {
        // A scalar's storage, written through its location as an
        // assignment writes it; an array name as a target is left to the
        // operations.
        const var& r = record(o.slot);
        if (target || r.cls != 0) return 0;
        target = true;
        ok = emit(q_target_scalar);
        if (ok) out[used - 1].a = r.value, out[used - 1].size = r.size;
        break;
      }
      case op_ref_element:
        if (target) return 0;
        target = true;
        // The index just read from a scalar: one step.
        if (used > 0 && out[used - 1].code == q_scalar) {
          quick_step& q = out[used - 1];
          q.code = q_target_element_scalar;
          q.array = &record(o.slot);
          break;
        }
        ok = emit(q_target_element, &record(o.slot));
        break;
      case op_box:
        if (!last || target) return 0;
        ok = emit(q_value);
        break;
      case op_assign_entry:
        if (!last || !target) return 0;
        ok = emit(q_store);
        break;
      default: return 0;  // an actual entry, an assignment within, the value stack's operations
    }
    if (!ok) return 0;
  }
  if (used == 0) return 0;
  if (out[used - 1].code == q_value || out[used - 1].code == q_store) return used;
  // A name or an element as the whole expression: its datum.
  if (target && (c[n - 1].code == op_ref || c[n - 1].code == op_ref_element) && emit(q_target_value)) return used;
  return 0;
}
}  // namespace

#define QUICK_EACH_OPERATION(X) X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10)
static_assert(quick_operations == 11);

bool quick_run(const quick_step* q, word& result) {
  word v[max_own];
  int vp = -1;
  word target = 0;
  int tsize = 0;
  for (;; ++q) {
    switch (q->code) {
      case q_const: v[++vp] = q->k; break;
      case q_scalar: v[++vp] = scalar_datum(q->a, q->size); break;
      case q_array_value: v[++vp] = q->array->value; break;
      case q_scalars: ++vp, v[vp] = operate(q->op, scalar_datum(q->a, q->size), scalar_datum(q->b, q->bsize)); break;
      case q_scalar_k: ++vp, v[vp] = operate(q->op, scalar_datum(q->a, q->size), q->k); break;
      case q_element:
        if (!element_direct(*q->array, v[vp], v[vp])) return false;
        break;
      case q_element_scalar:
        ++vp;
        if (!element_direct(*q->array, scalar_datum(q->a, q->size), v[vp])) return false;
        break;
      case q_element_scalars:
        ++vp;
        if (!element_direct(*q->array, operate(q->op, scalar_datum(q->a, q->size), scalar_datum(q->b, q->bsize)),
                            v[vp]))
          return false;
        break;
      case q_element_scalar_k:
        ++vp;
        if (!element_direct(*q->array, operate(q->op, scalar_datum(q->a, q->size), q->k), v[vp])) return false;
        break;
      case q_negate: v[vp] = wrap(-int64_t{v[vp]}); break;
      case q_not: v[vp] = v[vp] == 0; break;
      case q_target_scalar:
        target = q->a;
        tsize = q->size;
        break;
      case q_target_element:
        target = element_at(*q->array, v[vp--]);
        if (target == 0) return false;
        tsize = q->array->size;
        break;
      case q_target_element_scalar:
        target = element_at(*q->array, scalar_datum(q->a, q->size));
        if (target == 0) return false;
        tsize = q->array->size;
        break;
      case q_value: result = v[vp]; return true;
      case q_target_value: return load_direct(target, 0, tsize, result);
      case q_store:
        if (!store_safe(target)) return false;
        result = v[vp];
        store(target, result, tsize);
        return true;
#define QUICK_BINARY(n) \
  case q_binary + (n): --vp, v[vp] = operate(n, v[vp], v[vp + 1]); break;
#define QUICK_BINARY_K(n) \
  case q_binary_k + (n): v[vp] = operate(n, v[vp], q->k); break;
#define QUICK_BINARY_SCALAR(n) \
  case q_binary_scalar + (n): v[vp] = operate(n, v[vp], scalar_datum(q->a, q->size)); break;
      QUICK_EACH_OPERATION(QUICK_BINARY)
      QUICK_EACH_OPERATION(QUICK_BINARY_K)
      QUICK_EACH_OPERATION(QUICK_BINARY_SCALAR)
#undef QUICK_BINARY
#undef QUICK_BINARY_K
#undef QUICK_BINARY_SCALAR
      default: return false;
    }
  }
}
#undef QUICK_EACH_OPERATION

quick expression_quick(int node, quick_step* room, int& left) {

  const expression& e = dec.nodes[static_cast<size_t>(node)];
  const op* c = &dec.code[static_cast<size_t>(e.first_op)];
  const name_slot* names = &dec.names[static_cast<size_t>(e.first_slot)];
  const auto record = [names](const op& o) -> const var& { return vm.varb[names[o.slot].record]; };
  // A scalar's storage, read or written where the expression reads or
  // writes it; false for an array name.
  const auto scalar = [&record](const op& o, word& at, uint8_t& size) {
    const var& r = record(o);
    at = r.value;
    size = r.size;
    return r.cls == 0;
  };
  quick q{};
  q.node = node;
  q.form = quick_general;
  switch (e.shape_run) {
    case run_name_k:
      if (scalar(c[0], q.a, q.size)) {
        q.form = quick_name_k;
        q.op = static_cast<uint8_t>(c[1].code - op_add_k);
        q.k = c[1].k;
      }
      break;
    case run_element:
      if (scalar(c[0], q.a, q.size)) {
        q.form = quick_element;
        q.array = &record(c[1]);
      }
      break;
    case run_name_gets_name_k:
      if (scalar(c[0], q.t, q.tsize) && store_safe(q.t) && scalar(c[1], q.a, q.size)) {
        q.form = quick_name_gets_k;
        q.op = static_cast<uint8_t>(c[2].code - op_add_k);
        q.k = c[2].k;
      }
      break;
    case run_name_gets_names:
      if (scalar(c[0], q.t, q.tsize) && store_safe(q.t) && scalar(c[1], q.a, q.size) && scalar(c[2], q.b, q.bsize)) {
        q.form = quick_name_gets_names;
        q.op = static_cast<uint8_t>(c[3].code - op_add);
      }
      break;
    case run_element_gets_k:
      if (scalar(c[0], q.a, q.size)) {
        q.form = quick_element_gets_k;
        q.array = &record(c[1]);
        q.k = c[2].k;
      }
      break;
    case run_name_gets_k:
      if (scalar(c[0], q.t, q.tsize) && store_safe(q.t)) {
        q.form = quick_gets_k;
        q.k = c[1].k;
      }
      break;
    default: break;
  }
  if (q.form == quick_general) {
    if (const int n = quick_translate(c, e.ops, names, room, left)) {
      q.form = quick_steps;
      q.steps = room;
      left -= n;
    }
  }
  return q;
}

void expression_finish(int node) {
  const expression& e = dec.nodes[static_cast<size_t>(node)];
  vm.cursor = e.end;
  vm.fname = e.fname;
  vm.lname = e.lname;
}

bool expression_with_calls(int node) {
  expression& e = dec.nodes[static_cast<size_t>(node)];
  const pos start = e.start;
  // What `decoded_asgn` would find at `start`: this node, usable now.
  const piece* p = usable(piece_expression, start);
  if (!p || p->ref != node || vm.cursor != start) return false;
  return stacked_asgn(e, start);
}

bool expression_stores(int node) {
  const expression& e = dec.nodes[static_cast<size_t>(node)];
  for (int i = 0; i < e.ops; ++i) {
    const opcode c = dec.code[static_cast<size_t>(e.first_op + i)].code;
    if (c == op_assign || c == op_assign_entry) return true;
  }
  return false;
}

pos expression_end(int node) { return dec.nodes[static_cast<size_t>(node)].end; }

bool decoded_asgn() {
  if (reference_run) return false;
  const pos start = vm.cursor;
  const piece* p = usable(piece_expression, start);
  if (!p) {
    if (!inbuf(start)) return false;
    decode(start);
    p = usable(piece_expression, start);
  }
  if (!p || p->ref < 0) return false;
  expression& e = dec.nodes[static_cast<size_t>(p->ref)];
  if (e.calls) return stacked_asgn(e, start);
  if (!names_found(e)) return false;
  use_piece([] { asgn_text(); },
            [&e] {
              if (checking_build && !names_found(e)) disagree("names of an expression", e.start);
              run(e);
            },
            "an expression", start);
  return true;
}
