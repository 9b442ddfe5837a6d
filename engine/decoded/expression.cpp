// Decoded expressions: an expression without calls read once into
// operations on two small stacks of its own, its names bound to records
// for as long as nothing can change what they denote.
#include <array>
#include <bit>

#include "../analyze.h"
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
};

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
  int record;
  // Where the record lay: the frame's role in the lookup and its place
  // there.
  frame_role role;
  int offset;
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
};

struct expression {
  pos start;
  combined shape_run;
  int first_op, ops;
  int first_slot, slots;
  pos end, fname, lname, reach;
  int nesting;      // levels of the recursive descent below `asgn`
  int entries;      // value stack entries the text's evaluation takes
  // The names' records hold while `names_epoch` and `curglobal` are as
  // they were when they were looked up; the lookups left the caches of
  // up to three frames at these records.
  // They also hold while the current frame keeps `frame_stamp`: no
  // frame a lookup searches then gained or lost a record.
  uint64_t epoch;
  uint64_t frame_stamp;
  int global;
  int caches;
  int cache_frame[3], cache_record[3];
  // The same records are found in frames of the same shapes, searched in
  // the same roles, at the same places; the caches are left at these.
  bool shaped;
  bool searched_global, searched_library;
  int shape[3];     // by role
  frame_role cache_role[3];
  int cache_offset[3];
  // A call opens a fresh frame of the same shape for each call of one
  // function: the names found in the current frame then lie at the same
  // places from its first record on (`bound_first` when they were bound;
  // `current_slots` the slots found there), and those found in the global
  // and library frames are the same records while those frames keep
  // their stamps.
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

// The pools, allocated with the process; a full pool forgets everything.
struct pools {
  std::array<expression, max_expressions> nodes;
  std::array<op, max_ops> code;
  std::array<name_slot, max_slots> names;
  int nodes_used = 0, ops_used = 0, slots_used = 0;
};

pools dec;
}  // namespace

void expressions_forget() { dec.nodes_used = dec.ops_used = dec.slots_used = 0; }

// ---- decoding an expression ----
//
// The decoder reads the text as the evaluator does (analyze: `asgn` down
// to `factor`, and the scanner's `next`, `lit`, `symname`, `match_const`),
// position for position, and writes down what the evaluation would do.
// It changes nothing: names are resolved without touching the frames'
// caches, and a text it does not decode is left to the evaluator.

namespace {
enum class outcome { ok, never, later };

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
  int nest = 0, nesting = 0;
  int entries = 0, entries_max = 0;   // the text's value stack
  int first_op, first_slot;
  operand pending[max_own * 2];
  int npending = 0;
  outcome failed = outcome::ok;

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
  void push(int op) {
    if (npending >= max_own * 2) return fail(outcome::never);
    pending[npending++] = operand{op};
  }
  // A reader takes the operand on top as a value.
  void read() {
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
    if (failed != outcome::ok || dec.ops_used != first + 1 || dec.code[static_cast<size_t>(first)].code != op_const)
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
};

// An assignment chain is decoded only at the top: every store then comes
// after the last byte is read.
void decoder::asgn(bool chain) {
  reln();
  if (failed != outcome::ok || next() != '=') return;
  if (!chain) return fail(outcome::never);
  ++p;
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
  expr();
  if (failed != outcome::ok) return;
  const int c = next();
  if (!begins_relation(c)) return;
  const int rel = relation_written(c, at(p + 1));
  if (rel < 0) return;
  const auto code = static_cast<opcode>(op_equal + rel);
  p += relation_length(rel);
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
  term();
  while (failed == outcome::ok) {
    const int c = next();
    if (c != '+' && c != '-') return;
    ++p;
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
}

void decoder::term() {
  factor();
  while (failed == outcome::ok) {
    const int c = next();
    if (c != '*' && c != '%' && (c != '/' || at(p + 1) == '*')) return;
    ++p;
    read();
    --entries;
    const int first = dec.ops_used;
    factor();
    read();
    const opcode code = c == '*' ? op_multiply : c == '/' ? op_divide : op_remainder;
    if (!fold(first, code)) emit(code, 0);
    push(-1);
  }
}

void decoder::factor() {
  down();
  if (failed != outcome::ok) return up();
  const int c = next();
  switch (c) {
    case '(':
      ++p;
      asgn(false);
      if (failed == outcome::ok && next() != ')') fail(outcome::never);
      ++p;
      break;
    case '+':
      if (at(p + 1) == '+') return fail(outcome::never);
      ++p;
      factor();
      break;
    case '-':
      if (at(p + 1) == '-') return fail(outcome::never);
      ++p;
      factor();
      read();
      emit(op_negate, 0);
      push(-1);
      break;
    case '!':
      ++p;
      factor();
      read();
      emit(op_not, 0);
      push(-1);
      break;
    default:
      if (in_class(c, cc_name_start))
        name();
      else
        constant(c);
  }
  up();
}

void decoder::constant(int c) {
  if (in_class(c, cc_digit)) {
    fname = p;
    uint32_t v = 0;
    while (in_class(at(p), cc_digit)) v = v * 10u + static_cast<uint32_t>(at(p++) - '0');
    lname = p - 1;
    return push(emit(op_entry, 1, wrap(static_cast<int64_t>(v)), 0, 0, prof.int_width));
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
    p = q + 1;
    return push(emit(op_entry, 1, addr_of(fname), 0, 1, 1));
  }
  if (c == '\'') {
    pos q = p + 1;
    while (q <= vm.progend && at(q) != '\'') ++q;
    if (q > vm.progend) return fail(outcome::never);
    fname = p + 1;
    lname = q - 1;
    p = q + 1;
    return push(emit(op_entry, 1, chr(at(fname)), 0, 0, 1));
  }
  fail(outcome::never);
}

void decoder::name() {
  const pos first = p;
  while (in_class(at(p), cc_name)) ++p;
  fname = first;
  lname = p - 1;
  // A machine call or a function call runs more than an expression.
  if (at(fname) == 'M' && at(lname) == 'C') return fail(outcome::never);
  const uint64_t key = name_key(fname, lname);
  const int ri = resolve(key);
  if (ri < 0 || vm.varb[ri].cls == fun_class) return fail(outcome::never);
  const int slot = dec.slots_used - first_slot;
  if (slot >= max_names || dec.slots_used >= max_slots) return fail(outcome::never);
  name_slot& s = dec.names[static_cast<size_t>(dec.slots_used++)];
  s.key = key;
  s.indexed = false;
  if (next() != '(') return push(emit(op_ref, 1, 0, slot));
  if (vm.varb[ri].cls == 0) return fail(outcome::never);
  s.indexed = true;
  ++p;
  asgn(false);
  if (failed != outcome::ok) return;
  if (next() != ')') return fail(outcome::never);
  ++p;
  // the index is read (one entry less), the element pushed (one more)
  read();
  push(emit(op_ref_element, 0, 0, slot));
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
  const auto with_k = [](opcode x) { return x >= op_add_k && x <= op_below_k; };
  const auto binary = [](opcode x) { return x >= op_add && x <= op_below; };
  if (n == 3 && c[0].code == op_load && with_k(c[1].code) && c[2].code == op_box) return run_name_k;
  if (n == 3 && c[0].code == op_load && c[1].code == op_load_element && c[2].code == op_box) return run_element;
  if (n == 4 && c[0].code == op_ref && c[1].code == op_load && with_k(c[2].code) && c[3].code == op_assign_entry)
    return run_name_gets_name_k;
  if (n == 5 && c[0].code == op_ref && c[1].code == op_load && c[2].code == op_load && binary(c[3].code) &&
      c[4].code == op_assign_entry)
    return run_name_gets_names;
  if (n == 4 && c[0].code == op_load && c[1].code == op_ref_element && c[2].code == op_const &&
      c[3].code == op_assign_entry)
    return run_element_gets_k;
  return run_ops;
}

// Decodes the expression at position `start` into a new node.
int decode(pos start) {
  if (dec.nodes_used >= max_expressions || dec.ops_used > max_ops - 1024 || dec.slots_used > max_slots - 256)
    decoded_forget();
  const int n = dec.nodes_used++;
  expression& e = dec.nodes[static_cast<size_t>(n)];
  decoder d;
  d.p = start;
  d.reach = start;
  d.first_op = dec.ops_used;
  d.first_slot = dec.slots_used;
  d.asgn(true);
  // The result stays an entry.
  if (d.failed == outcome::ok) d.keep();
  e.start = start;
  e.first_op = d.first_op;
  e.ops = dec.ops_used - d.first_op;
  e.first_slot = d.first_slot;
  e.slots = dec.slots_used - d.first_slot;
  e.end = d.p;
  e.fname = d.fname;
  e.lname = d.lname;
  e.reach = d.reach;
  e.nesting = d.nesting;
  e.entries = d.entries_max;
  // Nothing is bound yet.
  e.epoch = 0;
  e.frame_stamp = 0;
  e.shaped = false;
  e.caches = 0;
  // What reads past the text's end depends on the storage behind it.
  if (d.failed == outcome::ok && (d.reach > vm.progend || d.npending != 1 || !fits(e.first_op, e.ops)))
    d.failed = outcome::never;
  if (d.failed == outcome::ok) {
    e.shape_run = combine(&dec.code[static_cast<size_t>(e.first_op)], e.ops);
    keep(piece_expression, start, piece{0, e.reach, n, static_cast<int16_t>(e.nesting), static_cast<int16_t>(e.entries)});
    return n;
  }
  dec.ops_used = d.first_op;
  dec.slots_used = d.first_slot;
  --dec.nodes_used;
  // An expression that is never decoded is left to the text from now on;
  // it reads nothing a write could make decodable but the names' classes,
  // which are taken as they are now.
  if (d.failed == outcome::never) keep(piece_expression, start, piece{0, start, -1, 0, 0}, false);
  return -1;
}

// ---- running a decoded expression ----

entry plain(word v) { return entry{0, 'A', static_cast<uint8_t>(prof.int_width), v}; }

word value_of(const entry& e) { return e.lvalue == 'L' ? load(e.value, e.cls, e.size) : e.value; }

// Looks the expression's names up in the order the text names them, as
// the evaluator looks them up; false when one is missing or is not what
// the expression was decoded for. The records and the caches the lookups
// left are kept for as long as no name can change.
// Notes the current frame's first record, which slots were found in it,
// and the stamps of the global and library frames when they are searched.
void note_frames(expression& e) {
  const int cur = vm.curfun;
  e.bound_first = cur >= 0 ? vm.funb[cur].first : 0;
  e.current_slots = 0;
  for (int i = 0; i < e.slots; ++i)
    if (dec.names[static_cast<size_t>(e.first_slot + i)].role == role_current) e.current_slots |= uint64_t{1} << i;
  e.global_stamp = e.searched_global ? vm.funb[vm.curglobal].stamp : 0;
  e.library_stamp = e.searched_library ? vm.funb[0].stamp : 0;
}

bool bind(expression& e) {
  e.epoch = 0;
  e.shaped = false;
  e.caches = 0;
  for (int i = 0; i < e.slots; ++i) {
    name_slot& s = dec.names[static_cast<size_t>(e.first_slot + i)];
    int in;
    const int ri = lookup_key(s.key, in);
    if (ri < 0) return false;
    const uint8_t cls = vm.varb[ri].cls;
    if (cls == fun_class || (s.indexed && cls != 1)) return false;
    s.record = ri;
    s.role = role_of(in);
    s.offset = ri - vm.funb[in].first;
    int c = 0;
    while (c < e.caches && e.cache_frame[c] != in) ++c;
    if (c == e.caches) e.cache_frame[e.caches++] = in;
    e.cache_record[c] = ri;
    e.cache_role[c] = s.role;
    e.cache_offset[c] = s.offset;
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

// The names' records: from the lookups made before when nothing has
// changed since, or found again at the same places of frames of the same
// shapes; the frames' caches are then left as the lookups leave them.
bool names_again(expression& e);

[[gnu::always_inline]] inline bool names(expression& e) {
  if (e.epoch == vm.names_epoch && e.global == vm.curglobal) {
    for (int c = 0; c < e.caches; ++c) vm.funb[e.cache_frame[c]].cache = e.cache_record[c];
    return true;
  }
  return names_again(e);
}

bool names_again(expression& e) {
  // A frame gains records only while it is the current one, so while the
  // current frame keeps its stamp the frames below it that a lookup
  // searches keep theirs too: the calls made since, each of which opened
  // and closed frames above it, changed nothing the names denote.
  const int cur = vm.curfun;
  if (cur < 0) return bind(e);
  const frame& f = vm.funb[cur];
  if (e.epoch != 0 && e.global == vm.curglobal && e.frame_stamp == f.stamp) {
    for (int c = 0; c < e.caches; ++c) vm.funb[e.cache_frame[c]].cache = e.cache_record[c];
    e.epoch = vm.names_epoch;
    return true;
  }
  // Another frame of the same shape in the current role (the next call of
  // the same function), the global and library frames unchanged: only the
  // names found in the current frame move, all by the same distance.
  if (e.shaped && f.shape == e.shape[role_current] && e.global == vm.curglobal &&
      searches_global() == e.searched_global && searches_library() == e.searched_library &&
      (!e.searched_global || vm.funb[vm.curglobal].stamp == e.global_stamp) &&
      (!e.searched_library || vm.funb[0].stamp == e.library_stamp)) {
    const int shift = f.first - e.bound_first;
    name_slot* names = &dec.names[static_cast<size_t>(e.first_slot)];
    for (uint64_t m = e.current_slots; m != 0; m &= m - 1) names[std::countr_zero(m)].record += shift;
    for (int c = 0; c < e.caches; ++c) {
      if (e.cache_role[c] == role_current) {
        e.cache_frame[c] = cur;
        e.cache_record[c] += shift;
      }
      vm.funb[e.cache_frame[c]].cache = e.cache_record[c];
    }
    e.bound_first = f.first;
    e.epoch = vm.names_epoch;
    e.frame_stamp = f.stamp;
    return true;
  }
  if (!same_shapes(e)) return bind(e);
  // Each role's frame and its first record, found once.
  int frame[3], first[3];
  for (int r = role_current; r <= role_library; ++r) {
    frame[r] = frame_in_role(static_cast<frame_role>(r));
    first[r] = frame[r] >= 0 ? vm.funb[frame[r]].first : 0;
  }
  for (int i = 0; i < e.slots; ++i) {
    name_slot& s = dec.names[static_cast<size_t>(e.first_slot + i)];
    s.record = first[s.role] + s.offset;
  }
  for (int c = 0; c < e.caches; ++c) {
    e.cache_frame[c] = frame[e.cache_role[c]];
    e.cache_record[c] = first[e.cache_role[c]] + e.cache_offset[c];
    vm.funb[e.cache_frame[c]].cache = e.cache_record[c];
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
[[gnu::always_inline]] inline word binary(opcode c, word a, word b) {
  switch (c) {
    case op_add: return wrap(int64_t{a} + b);
    case op_subtract: return wrap(int64_t{a} - b);
    case op_multiply: return wrap(int64_t{a} * b);
    case op_divide: return quotient(a, b);
    case op_remainder: return remainder(a, b);
    default: return relate(static_cast<relation>(c - op_equal), a, b);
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
entry evaluate_combined(const expression& e, const op* c, const name_slot* names) {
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
    default: {
      const var& r = record(c[1]);
      const word a = element(r, name_value(record(c[0])), c[1].at);
      const entry target = a == 0 ? plain(0) : entry{0, 'L', r.size, a};
      return finished(e, assigned(target, c[2].k, c[3].at));
    }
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
    }
  }
  vm.cursor = e.end;
  vm.fname = e.fname;
  vm.lname = e.lname;
  return s[0];
}

entry evaluate(const expression& e) {
  const op* code = &dec.code[static_cast<size_t>(e.first_op)];
  const name_slot* names = &dec.names[static_cast<size_t>(e.first_slot)];
  if (e.shape_run != run_ops) return evaluate_combined(e, code, names);
  return evaluate_ops(e, code, names);
}

// `evaluate`, its entry pushed on the value stack.
void run(const expression& e) { vm.stackb[++vm.top] = evaluate(e); }
}  // namespace


int expression_at(pos start) {
  const piece* p = usable(piece_expression, start);
  return p ? p->ref : -1;
}

bool expression_value(int node, word& v) {
  expression& e = dec.nodes[static_cast<size_t>(node)];
  if (!names(e)) return false;
  // The entry is taken at once as `toptoi` takes it: it need not pass
  // through the value stack, which has room for it.
  const entry r = evaluate(e);
  v = r.lvalue == 'L' ? load(r.value, r.cls, r.size) : r.value;
  return true;
}

bool expression_stores(int node) {
  const expression& e = dec.nodes[static_cast<size_t>(node)];
  for (int i = 0; i < e.ops; ++i) {
    const opcode c = dec.code[static_cast<size_t>(e.first_op + i)].code;
    if (c == op_assign || c == op_assign_entry) return true;
  }
  return false;
}

int expression_nesting(int node) { return dec.nodes[static_cast<size_t>(node)].nesting; }
int expression_entries(int node) { return dec.nodes[static_cast<size_t>(node)].entries; }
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
  if (checking_build) {
    // The names must be found as decoded; the text then runs from the
    // state before they were looked up.
    save_state();
    const bool found = names(e);
    restore_state();
    if (!found) return false;
  } else if (!names(e)) {
    return false;
  }
  use_piece([] { asgn_text(); },
            [&e] {
              if (checking_build && !names(e)) disagree("names of an expression", e.start);
              run(e);
            },
            "an expression", start);
  return true;
}
