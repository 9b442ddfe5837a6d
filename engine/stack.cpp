// The value stack: typed entries for expression evaluation, and the
// reading and writing of data through locations.
#include "stack.h"

#include "utility.h"

namespace {
bool full() { return vm.top >= prof.stack_entries - 1; }
bool empty() { return vm.top < vm.bottom; }

// The variable record whose `value` field a negative location names.
var* field_of(word loc) {
  int i = -loc - 1;
  return i >= 0 && i < prof.var_records ? &vm.varb[i] : nullptr;
}

// Reads through a location: one char byte, or an int.
word load(word loc, bool byte) {
  if (loc < 0) {
    var* v = field_of(loc);
    return v ? v->value : 0;
  }
  return byte ? chr(peek(pos_of(loc))) : peekint(pos_of(loc));
}

}  // namespace

void store(word loc, word v, int size) {
  if (loc < 0) {
    if (var* f = field_of(loc)) f->value = v;
    return;
  }
  pokeint(pos_of(loc), v, size);
}

word pop() {
  if (empty()) return error(errcode::underflow);
  return vm.stackb[vm.top--].value;
}

word datum(const entry& e) {
  if (e.lvalue != 'L') return e.value;
  return load(e.value, e.cls == 0 && e.size == 1);
}

void eq() {
  word v = toptoi();
  if (empty()) {
    error(errcode::underflow);
    return;
  }
  const entry& target = vm.stackb[vm.top];
  if (target.lvalue != 'L') {
    error(errcode::not_lvalue);
    return;
  }
  store(target.value, v, target.cls != 0 ? prof.int_width : target.size);
  --vm.top;
  pushint(v);
}

void dupe() {
  if (empty()) {
    error(errcode::underflow);
    return;
  }
  if (full()) {
    error(errcode::overflow);
    return;
  }
  vm.stackb[vm.top + 1] = vm.stackb[vm.top];
  ++vm.top;
}
