// The value stack: 31 typed entries on which expressions are evaluated.
#pragma once

#include "state.h"

// Pushes one entry; on a full stack records error 16 and stores nothing.
void push(int cls, char lvalue, int size, word value);

// Pushes the plain int n; returns n.
word pushint(word n);

// Removes the top entry and returns its `value` field as it is (for an
// lvalue, its location). On an empty stack records error 15, returns 0.
word pop();

// The datum of entry e: the value of an actual entry, or what its
// location holds (a char byte read as the profile reads a char).
word datum(const entry& e);

// Removes the top entry and returns its datum; error 15 when empty.
word toptoi();

// Assignment: stores the top value through the location below it, and
// leaves the value as a plain int. Errors 15 and 14.
void eq();

// Pushes a copy of the top entry. Errors 15 and 16.
void dupe();
