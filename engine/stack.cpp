// The value stack: typed entries for expression evaluation, and the
// reading and writing of data through locations.
#include "stack.h"

#include "rules.h"
#include "utility.h"

namespace {
bool full() { return vm.top >= prof.stack_entries - 1; }
bool empty() { return vm.top < vm.bottom; }

// The variable record whose `value` field a negative location names.
var* field_of(word loc) {
  int i = -loc - 1;
  return i >= 0 && i < prof.var_records ? &vm.varb[i] : nullptr;
}

}  // namespace

word load_slow(word loc, bool byte) {
  if (loc < 0) {
    var* v = field_of(loc);
    return v ? v->value : 0;
  }
  return byte ? chr(peek(pos_of(loc))) : peekint(pos_of(loc));
}

word pop() {
  if (empty()) return error(errcode::underflow);
  return vm.stackb[vm.top--].value;
}

word datum(const entry& e) {
  if (e.lvalue != 'L') return e.value;
  return load(e.value, e.cls, e.size);
}

void eq() {
  word v = toptoi();
  if (empty()) {
    error(errcode::underflow);
    return;
  }
  if (!store_through(vm.stackb[vm.top], v)) {
    error(errcode::not_lvalue);
    return;
  }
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
