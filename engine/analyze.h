// The expression evaluator and the statement executor, both working
// straight from the program text at `cursor`.
#pragma once

// The expression levels, highest first; each evaluates its part of the
// expression at `cursor` and leaves one entry on the value stack.
void asgn();    // assignment "=", right to left: a whole expression
void asgn_text();  // `asgn` from the text, never from a decoded form of it
void reln();    // one comparison "==", "!=", "<=", ">=", ">", "<"
void expr();    // "+" and "-", left to right
void term();    // "*", "/" and "%", left to right
void factor();  // "(" ")", prefix "++" "--" "-" "+" "!", constants, names, calls

// Executes the statement at `cursor`; returns at once while `err` is set.
void st();

// Moves `cursor` past the statement at `cursor` without executing it.
void skipst();

// Declares the variable whose declarator begins at `cursor`: type 'C' or
// 'I'; `value` is 0 for a declaration, a parameter's argument otherwise.
void var_alloc(int type, int value);
