// The value stack: 31 typed entries on which expressions are evaluated.
// While a nested run is in progress the entries below `bottom` are its
// caller's: the stack counts as empty when `top` is below `bottom`, so no
// pop, conversion or assignment of the nested text reaches them.
#pragma once

#include "state.h"
#include "utility.h"

// Pushes one entry; on a full stack records error 16 and stores nothing.
inline void push(int cls, char lvalue, int size, word value) {
  if (vm.top >= prof.stack_entries - 1) {
    error(errcode::overflow);
    return;
  }
  vm.stackb[++vm.top] = entry{static_cast<uint8_t>(cls), lvalue, static_cast<uint8_t>(size), value};
}

// Pushes the plain int n; returns n.
inline word pushint(word n) {
  push(0, 'A', prof.int_width, n);
  return n;
}

// Removes the top entry and returns its `value` field as it is (for an
// lvalue, its location). On an empty stack records error 15, returns 0.
word pop();

// The datum of entry e: the value of an actual entry, or what its
// location holds (a char byte read as the profile reads a char).
word datum(const entry& e);

// Removes the top entry and returns its datum; error 15 when empty.
inline word toptoi() {
  if (vm.top < vm.bottom) return error(errcode::underflow);
  const entry& e = vm.stackb[vm.top];
  word v = e.lvalue == 'L' ? datum(e) : e.value;
  --vm.top;
  return v;
}

// Assignment: stores the top value through the location below it, and
// leaves the value as a plain int. Errors 15 and 14.
void eq();

// Pushes a copy of the top entry. Errors 15 and 16.
void dupe();
