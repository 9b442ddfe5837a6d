// The decoded form: expressions decoded into value-stack operations and
// the landings of scans, keyed by the text position where they begin,
// kept in fixed pools and forgotten when a byte they were read from
// changes.
#include "decode.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "analyze.h"
#include "scan.h"
#include "stack.h"
#include "symbol.h"
#include "utility.h"

#ifdef MORVIK_SHADOW
constexpr bool shadow = true;
#else
constexpr bool shadow = false;
#endif

bool checking() { return shadow; }

bool reference_run;
pos decoded_hi = -1;
bool logging_writes;

namespace {
// ---- what is kept ----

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
};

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
  // Where the record lay: the frame's role in the lookup (0 the current
  // frame, 1 the global frame, 2 the library frame) and its place there.
  int role;
  int offset;
};

enum node_state : uint8_t { usable, text_only };

// One decoded expression: its operations and names, where scanning it
// leaves `cursor`, `fname` and `lname`, the last byte it reads, and the
// nesting and the value stack entries its evaluation needs.
struct expression {
  pos start;
  node_state state;
  int first_op, ops;
  int first_slot, slots;
  pos end, fname, lname, reach;
  int nesting;      // levels of the recursive descent below `asgn`
  int entries;      // value stack entries the text's evaluation takes
  // The names' records hold while `names_epoch` and `curglobal` are as
  // they were when they were looked up; the lookups left the caches of
  // up to three frames at these records.
  uint64_t epoch;
  int global;
  int caches;
  int cache_frame[3], cache_record[3];
  // The same records are found in frames of the same shapes, searched in
  // the same roles, at the same places; the caches are left at these.
  bool shaped;
  bool searched_global, searched_library;
  int shape[3];
  int cache_role[3], cache_offset[3];
};

constexpr int max_expressions = 8192;
constexpr int max_ops = 65536;
constexpr int max_slots = 16384;
constexpr int max_names = 64;      // name slots of one expression
constexpr int max_length = 256;    // operations of one expression
constexpr int max_nesting = 64;    // levels of the descent in one expression
constexpr int max_own = 32;        // each of its own stacks
constexpr int granule_shift = 4;   // bytes 16 at a time in the coverage
constexpr int granules = (prof.buffer_size >> granule_shift) + 1;

// Where an expression begins: the generation it was decoded in and its
// node, or nothing when the generation is another.
struct expression_at {
  uint32_t generation;
  int node;
};

struct landing_at {
  uint32_t generation;
  pos to;
  pos reach;        // the last byte the scan read
  int nesting;
};

// Where a function's parameter declarations begin: the generation they
// were read in and their list in the pool.
struct params_entry {
  uint32_t generation;
  int list;
  int count;
  pos end;
};

constexpr int max_param_records = 4096;

struct decoded_state {
  // A piece belongs to the current generation or is forgotten.
  uint32_t generation = 1;
  std::array<expression, max_expressions> nodes;
  std::array<op, max_ops> code;
  std::array<name_slot, max_slots> names;
  int nodes_used = 0, ops_used = 0, slots_used = 0;
  std::array<expression_at, prof.buffer_size> expressions;
  std::array<std::array<landing_at, prof.buffer_size>, land_kinds> landings;
  std::array<params_entry, prof.buffer_size> params;
  std::array<parameter, max_param_records> param_pool;
  int params_used = 0;
  // Granules (16 bytes) some piece was read from.
  std::array<uint8_t, (granules + 7) / 8> covered;
};

decoded_state dec;

void cover(pos from, pos to) {
  for (pos g = from >> granule_shift; g <= to >> granule_shift; ++g)
    dec.covered[static_cast<size_t>(g >> 3)] |= static_cast<uint8_t>(1u << (g & 7));
  if (to > decoded_hi) decoded_hi = to;
}

bool is_covered(pos g) { return dec.covered[static_cast<size_t>(g >> 3)] & (1u << (g & 7)); }
}  // namespace

void decoded_forget() {
  if (++dec.generation == 0) {
    // After 2^32 generations the oldest tags could match again.
    for (auto& e : dec.expressions) e.generation = 0;
    for (auto& k : dec.landings)
      for (auto& l : k) l.generation = 0;
    for (auto& a : dec.params) a.generation = 0;
    dec.generation = 1;
  }
  dec.covered.fill(0);
  decoded_hi = -1;
  dec.nodes_used = dec.ops_used = dec.slots_used = 0;
  dec.params_used = 0;
}

void decoded_changed(pos p, int64_t n) {
  if (n <= 0 || p > decoded_hi) return;
  if (p < 0) p = 0;
  const int64_t last = int64_t{p} + n - 1 < decoded_hi ? int64_t{p} + n - 1 : decoded_hi;
  for (pos g = p >> granule_shift; g <= static_cast<pos>(last >> granule_shift); ++g) {
    if (is_covered(g)) {
      decoded_forget();
      return;
    }
  }
}

// ---- frame shapes ----

namespace {
// One step of the shapes' tree: the shape of a frame with one record more.
struct shape_step {
  int from;       // -1: a free slot
  uint64_t key;
  int cls;
  int to;
};

constexpr int max_shapes = 8192;   // a power of two
std::array<shape_step, max_shapes> shapes = [] {
  std::array<shape_step, max_shapes> s{};
  for (auto& x : s) x.from = -1;
  return s;
}();
int shapes_used;
}  // namespace

void shapes_forget() {
  for (auto& s : shapes) s.from = -1;
  shapes_used = 0;
}

int shape_after(int shape, uint64_t key, int cls) {
  if (shape < 0) return -1;
  uint64_t h = (key ^ (uint64_t(shape) * 0x9e3779b97f4a7c15u) ^ uint64_t(cls)) * 0xff51afd7ed558ccdu;
  for (size_t i = (h >> 40) & (max_shapes - 1);; i = (i + 1) & (max_shapes - 1)) {
    shape_step& s = shapes[i];
    if (s.from == shape && s.key == key && s.cls == cls) return s.to;
    if (s.from >= 0) continue;
    // Three quarters full: further shapes are not kept.
    if (shapes_used >= max_shapes / 4 * 3) return -1;
    s = shape_step{shape, key, cls, ++shapes_used};
    return s.to;
  }
}

// ---- landings ----

pos landing(landing_kind k, pos from, int* nesting) {
  if (reference_run || !inbuf(from)) return nopos;
  const landing_at& l = dec.landings[k][static_cast<size_t>(from)];
  // A text that now ends before the bytes the scan read is scanned again.
  if (l.generation != dec.generation || l.reach > vm.progend || vm.depth + l.nesting > max_depth) return nopos;
  if (nesting) *nesting = l.nesting;
  return l.to;
}

namespace {
[[noreturn]] void disagree(const char* what, pos at) {
  std::fprintf(stderr, "decoded form and text disagree: %s at position %d\n", what, static_cast<int>(at));
  std::abort();
}
}  // namespace

void landed(landing_kind k, pos from, pos known, pos reach, int nesting, bool clean) {
  if (reference_run) return;
  if (known != nopos) {
    if (!clean || known != vm.cursor) disagree("landing", from);
    return;
  }
  if (!clean) return;
  // A scan that read past the text's end depends on what lies behind it.
  if (!inbuf(from) || reach > vm.progend || reach < from) return;
  cover(from, reach);
  dec.landings[k][static_cast<size_t>(from)] = landing_at{dec.generation, vm.cursor, reach, nesting};
}

// ---- parameter lists ----

const parameter* params_known(pos where, int& count, pos& end) {
  if (reference_run || !inbuf(where)) return nullptr;
  const params_entry& a = dec.params[static_cast<size_t>(where)];
  // The scan read up to 4 bytes past its end; a text that now ends
  // before them is scanned again.
  if (a.generation != dec.generation || int64_t{a.end} + 4 > vm.progend) return nullptr;
  count = a.count;
  end = a.end;
  return &dec.param_pool[static_cast<size_t>(a.list)];
}

void params_read(pos where, const parameter* list, int count, pos end) {
  if (reference_run || !inbuf(where) || count < 0 || count > max_params) return;
  const int64_t reach = int64_t{end} + 4;
  // A scan that read past the text's end depends on what lies behind it.
  if (end < where || reach > vm.progend || dec.params_used + count > max_param_records) return;
  const int first = dec.params_used;
  dec.params_used += count;
  for (int i = 0; i < count; ++i) dec.param_pool[static_cast<size_t>(first + i)] = list[i];
  cover(where, static_cast<pos>(reach));
  dec.params[static_cast<size_t>(where)] = params_entry{dec.generation, first, count, end};
}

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
  if (c != '=' && c != '!' && c != '<' && c != '>') return;
  const bool then_eq = at(p + 1) == '=';
  opcode code;
  if (c == '=' && then_eq)
    code = op_equal;
  else if (c == '!' && then_eq)
    code = op_unequal;
  else if (c == '<')
    code = then_eq ? op_at_most : op_below;
  else if (c == '>')
    code = then_eq ? op_at_least : op_above;
  else
    return;
  p += then_eq ? 2 : 1;
  // The left operand is read before the right one is evaluated.
  read();
  --entries;
  expr();
  read();
  emit(code, 0);
  push(-1);
}

void decoder::expr() {
  term();
  while (failed == outcome::ok) {
    const int c = next();
    if (c != '+' && c != '-') return;
    ++p;
    term();
    read();
    read();
    emit(c == '+' ? op_add : op_subtract, -1);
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
    factor();
    read();
    emit(c == '*' ? op_multiply : c == '/' ? op_divide : op_remainder, 0);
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
      default: --values; break;
    }
    if (values > max_own || kept > max_own) return false;
  }
  return true;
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
  e.state = usable;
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
  e.shaped = false;
  e.caches = 0;
  // What reads past the text's end depends on the storage behind it.
  if (d.failed == outcome::ok && (d.reach > vm.progend || d.npending != 1 || !fits(e.first_op, e.ops)))
    d.failed = outcome::never;
  if (d.failed != outcome::ok) {
    dec.ops_used = d.first_op;
    dec.slots_used = d.first_slot;
    e.state = text_only;
    e.ops = e.slots = 0;
    if (d.failed == outcome::later) return -1;
  } else {
    cover(start, d.reach);
  }
  dec.expressions[static_cast<size_t>(start)] = expression_at{dec.generation, n};
  return n;
}

// ---- running a decoded expression ----

entry plain(word v) { return entry{0, 'A', static_cast<uint8_t>(prof.int_width), v}; }

// The datum at a location as `datum` reads it, the common cases (a byte,
// an int whose bytes lie in the buffer) without a call.
inline word load(word loc, int cls, int size) {
  if (loc > 0) {
    const pos p = pos_of(loc);
    if (cls == 0 && size == 1) return chr(peek(p));
    if (const uint8_t* b = bytes(p, prof.int_width)) {
      uint32_t v = 0;
      for (int i = prof.int_width - 1; i >= 0; --i) v = (v << 8) | b[i];
      return wrap(static_cast<int64_t>(v));
    }
  }
  return datum(entry{static_cast<uint8_t>(cls), 'L', static_cast<uint8_t>(size), loc});
}

word value_of(const entry& e) { return e.lvalue == 'L' ? load(e.value, e.cls, e.size) : e.value; }

word compare(opcode c, word a, word b) {
  switch (c) {
    case op_equal: return a == b;
    case op_unequal: return a != b;
    case op_at_most: return a <= b;
    case op_at_least: return a >= b;
    case op_above: return a > b;
    default: return a < b;
  }
}

// Quotient and remainder as the evaluator computes them.
word quotient(word a, word b) { return b == 0 ? -1 : wrap(int64_t{a} / b); }
word remainder(word a, word b) { return b == 0 ? a : wrap(int64_t{a} % b); }

// Looks the expression's names up in the order the text names them, as
// the evaluator looks them up; false when one is missing or is not what
// the expression was decoded for. The records and the caches the lookups
// left are kept for as long as no name can change.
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
    s.role = in == vm.curfun ? 0 : in == vm.curglobal ? 1 : 2;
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
  e.searched_global = vm.curglobal >= 0 && vm.curglobal < cur;
  e.searched_library = cur > 0 && vm.curglobal != 0;
  e.shape[0] = cur >= 0 ? vm.funb[cur].shape : -1;
  e.shape[1] = e.searched_global ? vm.funb[vm.curglobal].shape : 0;
  e.shape[2] = e.searched_library ? vm.funb[0].shape : 0;
  e.shaped = e.shape[0] >= 0 && e.shape[1] >= 0 && e.shape[2] >= 0;
  return true;
}

// The frame that plays a role in a lookup now.
int frame_of(int role) { return role == 0 ? vm.curfun : role == 1 ? vm.curglobal : 0; }

// True when the frames a lookup searches now have the shapes they had
// when the expression's names were bound, in the same roles.
bool same_shapes(const expression& e) {
  const int cur = vm.curfun;
  if (!e.shaped || cur < 0 || vm.funb[cur].shape != e.shape[0]) return false;
  const bool global = vm.curglobal >= 0 && vm.curglobal < cur;
  const bool library = cur > 0 && vm.curglobal != 0;
  return global == e.searched_global && library == e.searched_library &&
         (!global || vm.funb[vm.curglobal].shape == e.shape[1]) && (!library || vm.funb[0].shape == e.shape[2]);
}

// The names' records: from the lookups made before when nothing has
// changed since, or found again at the same places of frames of the same
// shapes; the frames' caches are then left as the lookups leave them.
bool names(expression& e) {
  if (e.epoch == vm.names_epoch && e.global == vm.curglobal) {
    for (int c = 0; c < e.caches; ++c) vm.funb[e.cache_frame[c]].cache = e.cache_record[c];
    return true;
  }
  if (!same_shapes(e)) return bind(e);
  for (int i = 0; i < e.slots; ++i) {
    name_slot& s = dec.names[static_cast<size_t>(e.first_slot + i)];
    s.record = vm.funb[frame_of(s.role)].first + s.offset;
  }
  for (int c = 0; c < e.caches; ++c) {
    e.cache_frame[c] = frame_of(e.cache_role[c]);
    e.cache_record[c] = vm.funb[e.cache_frame[c]].first + e.cache_offset[c];
    vm.funb[e.cache_frame[c]].cache = e.cache_record[c];
  }
  e.epoch = vm.names_epoch;
  e.global = vm.curglobal;
  return true;
}

// The location of an element as the evaluator's `element` finds it, or 0
// after recording error 6 at `at`.
word element(const var& r, word index, pos at) {
  if (!(r.len >= 2 && (index < 0 || index >= r.len))) {
    const word a = wrap(int64_t{r.value} + int64_t{index} * r.size);
    if (inbuf(pos_of(a), r.size)) return a;
  }
  vm.cursor = at;
  error(errcode::range);
  return 0;
}

// Stores v through the target entry as `eq` does; false, after recording
// error 14 at `at`, when the target is no lvalue.
bool assign(const entry& target, word v, pos at) {
  if (target.lvalue != 'L') {
    vm.cursor = at;
    error(errcode::not_lvalue);
    return false;
  }
  store(target.value, v, target.cls != 0 ? prof.int_width : target.size);
  return true;
}

void run(const expression& e) {
  word v[max_own];
  entry s[max_own];
  int vp = -1, sp = -1;
  const op* code = &dec.code[static_cast<size_t>(e.first_op)];
  const name_slot* names = &dec.names[static_cast<size_t>(e.first_slot)];
  for (int i = 0; i < e.ops; ++i) {
    const op& o = code[i];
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
      case op_below: --vp, v[vp] = compare(o.code, v[vp], v[vp + 1]); break;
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
      case op_assign_entry: {
        const word x = v[vp--];
        if (assign(s[sp], x, o.at)) s[sp] = plain(x);
        break;
      }
    }
  }
  vm.stackb[++vm.top] = s[0];
  vm.cursor = e.end;
  vm.fname = e.fname;
  vm.lname = e.lname;
}
}  // namespace

// ---- the checking build ----

namespace {
// Everything an expression can change but the program buffer: the state
// and the tables. The buffer's bytes are logged as they are written.
struct snapshot {
  state vm;
  entry stack[prof.stack_entries];
  var vars[prof.var_records];
  frame frames[prof.frame_records];
};

snapshot before, after_text;

// The records in use: an expression enters no record and opens no scope.
size_t vars_used(const state& s) { return sizeof(var) * static_cast<size_t>(s.nxtvar); }
size_t frames_used(const state& s) { return sizeof(frame) * static_cast<size_t>(s.curfun + 1); }

void take(snapshot& s) {
  s.vm = vm;
  std::memcpy(s.stack, mem.stack, sizeof s.stack);
  std::memcpy(s.vars, mem.vars, vars_used(vm));
  std::memcpy(s.frames, mem.frames, frames_used(vm));
}

void give_back(const snapshot& s) {
  vm = s.vm;
  std::memcpy(mem.stack, s.stack, sizeof s.stack);
  std::memcpy(mem.vars, s.vars, vars_used(vm));
  std::memcpy(mem.frames, s.frames, frames_used(vm));
}

// The bytes written while logging: where, what they held before, and (for
// the text's run) what they hold after it.
struct written {
  pos at;
  uint8_t old, now;
};
constexpr int max_written = 65536;
std::array<written, max_written> by_text, by_decoded;
int text_writes, decoded_writes;
std::array<written, max_written>* log_to;
int* log_count;

void log_into(std::array<written, max_written>& log, int& count) {
  count = 0;
  log_to = &log;
  log_count = &count;
  logging_writes = true;
}

// The bytes the text's run wrote go back to what they held before it,
// last write first; what they held after it is kept for the comparison.
void undo_text() {
  for (int i = 0; i < text_writes; ++i) by_text[static_cast<size_t>(i)].now = mem.buffer[by_text[static_cast<size_t>(i)].at];
  for (int i = text_writes - 1; i >= 0; --i) mem.buffer[by_text[static_cast<size_t>(i)].at] = by_text[static_cast<size_t>(i)].old;
}

// True when every byte either run wrote holds what the text's run left.
bool same_bytes() {
  for (int i = 0; i < text_writes; ++i)
    if (mem.buffer[by_text[static_cast<size_t>(i)].at] != by_text[static_cast<size_t>(i)].now) return false;
  for (int i = 0; i < decoded_writes; ++i) {
    const written& w = by_decoded[static_cast<size_t>(i)];
    bool text_wrote = false;
    for (int k = 0; k < text_writes && !text_wrote; ++k) text_wrote = by_text[static_cast<size_t>(k)].at == w.at;
    // The first write of a byte logged what it held before both runs.
    if (!text_wrote) {
      int first = 0;
      while (by_decoded[static_cast<size_t>(first)].at != w.at) ++first;
      if (mem.buffer[w.at] != by_decoded[static_cast<size_t>(first)].old) return false;
    }
  }
  return true;
}

bool same_entry(const entry& a, const entry& b) {
  return a.cls == b.cls && a.lvalue == b.lvalue && a.size == b.size && a.value == b.value;
}

// The state now against `s`, the value stack up to its top.
const char* differs(const snapshot& s) {
  if (!same_bytes()) return "program buffer";
  if (vm.top != s.vm.top) return "value stack height";
  for (int i = 0; i <= vm.top; ++i)
    if (!same_entry(mem.stack[i], s.stack[i])) return "value stack entry";
  // Both runs start from the same records and write only their fields,
  // never the padding between them.
  if (vm.nxtvar != s.vm.nxtvar || std::memcmp(mem.vars, s.vars, vars_used(vm)) != 0) return "variable record";
  if (vm.curfun != s.vm.curfun || std::memcmp(mem.frames, s.frames, frames_used(vm)) != 0) return "frame record";
  const state& t = s.vm;
  if (vm.cursor != t.cursor || vm.fname != t.fname || vm.lname != t.lname) return "scan position";
  if (vm.err != t.err || vm.errat != t.errat) return "error";
  if (vm.prused != t.prused || vm.progend != t.progend || vm.leave != t.leave || vm.brake != t.brake ||
      vm.applvl != t.applvl || vm.depth != t.depth || vm.bottom != t.bottom || vm.nxtvar != t.nxtvar ||
      vm.curfun != t.curfun || vm.curglobal != t.curglobal || vm.failed_opens != t.failed_opens ||
      vm.names_epoch != t.names_epoch)
    return "run state";
  return nullptr;
}

// Runs `text` with its error report held back and undoes what it did,
// then `piece` from the same state, and ends the process, naming `what`
// at `at`, when the two leave anything different.
template <class Text, class Piece>
void compare_runs(Text text, Piece piece, const char* what, pos at) {
  take(before);
  reference_run = true;
  log_into(by_text, text_writes);
  text();
  logging_writes = false;
  reference_run = false;
  take(after_text);
  undo_text();
  give_back(before);
  log_into(by_decoded, decoded_writes);
  piece();
  logging_writes = false;
  if (const char* d = differs(after_text)) {
    std::fprintf(stderr, "decoded form and text disagree: %s of %s at position %d\n", d, what, static_cast<int>(at));
    std::abort();
  }
}

// Runs the expression by the text, then from the same state decoded, its
// names found as they were decoded.
void run_both(expression& e) {
  compare_runs(asgn_text, [&e] {
    if (!names(e)) disagree("names of an expression", e.start);
    run(e);
  }, "an expression", e.start);
}
}  // namespace

void run_compared(void (*text)(), void (*piece)(), const char* what, pos at) {
  compare_runs(text, piece, what, at);
}

void log_write(pos p) {
  if (*log_count >= max_written) disagree("more writes than the log holds", p);
  (*log_to)[static_cast<size_t>((*log_count)++)] = written{p, mem.buffer[p], 0};
}

bool decoded_asgn() {
  if (reference_run) return false;
  const pos start = vm.cursor;
  if (!inbuf(start)) return false;
  const expression_at& at = dec.expressions[static_cast<size_t>(start)];
  const int n = at.generation == dec.generation ? at.node : decode(start);
  if (n < 0) return false;
  expression& e = dec.nodes[static_cast<size_t>(n)];
  if (e.state != usable || e.reach > vm.progend || vm.depth + e.nesting > max_depth ||
      vm.top + e.entries > prof.stack_entries - 1)
    return false;
  if (shadow) {
    // The names must be found as decoded; the text then runs from the
    // state before they were looked up.
    take(before);
    const bool found = names(e);
    give_back(before);
    if (!found) return false;
    run_both(e);
    return true;
  }
  if (!names(e)) return false;
  run(e);
  return true;
}
